#include "app/TMainForm.h"
#include "app/c_msgbox_sink.h"
#include "app/f_cli_drives.h"
#include "app/f_cli_scan.h"
#include "app/f_platform_init.h"
#include "app/f_qt_translation.h"
#include "scan/c_flthread.h"
#include "settings/f_font_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void usage(FILE* f)
{
    std::fprintf(f,
                 "usage: dravimo [PATH]            open the window on PATH\n"
                 "       dravimo --scan PATH       scan PATH and print its summary\n"
                 "       dravimo --csv FILE PATH   scan PATH and write its file list as CSV\n"
                 "       dravimo --drives          list the drives\n");
}

} // namespace

int main(int argc, char** argv)
{
    f_platform_init();
    // Text-only commands run before any window system is asked for a display.
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-') {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        const QString cmd = args.value(1);
        if (cmd == QLatin1String("--drives") && args.size() == 2)
            return f_cli_drives(stdout);
        if (cmd == QLatin1String("--scan") && args.size() == 3)
            return f_cli_scan(args[2], QString(), stdout, stderr);
        if (cmd == QLatin1String("--csv") && args.size() == 4)
            return f_cli_scan(args[3], args[2], stdout, stderr);
        if (cmd == QLatin1String("--help")) {
            usage(stdout);
            return 0;
        }
        usage(stderr);
        return 2;
    }
    QApplication app(argc, argv);
    f_qt_translation_load();
    QApplication::setApplicationDisplayName(QString::fromUtf8("フォルダーサイズ調査ツール Dravimo"));
    QApplication::setDesktopFileName(QStringLiteral("dravimo"));
    f_font_setup();
    c_msgbox_sink boxes;
    f_msg_sink_set(&boxes);
    const QStringList args = app.arguments();
    if (args.size() > 2) {
        usage(stderr);
        return 2;
    }
    // A folder named on the command line is selected for this run.
    QString start;
    if (args.size() == 2)
        start = QDir(args[1]).absolutePath();
    int rc = 0;
    {
        auto* form = new TMainForm(start);
        form->show();
        rc = app.exec();
        // A scan that did not stop while the window closed still reads its tree
        // and will call back into the window: end the process without freeing
        // either (the settings were written when the window closed).
        if (cur_flthread) {
            std::fflush(nullptr);
            std::_Exit(rc);
        }
        delete form;
    }
    f_msg_sink_set(nullptr);
    return rc;
}
