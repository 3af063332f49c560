#include "app/TMainForm.h"
#include "app/c_application.h"
#include "app/c_msgbox_sink.h"
#include "app/f_cli_drives.h"
#include "app/f_cli_ncdu.h"
#include "app/f_cli_scan.h"
#include "app/f_platform_init.h"
#include "app/f_qt_translation.h"
#include "core/f_name.h"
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
                 "       dravimo --export FILE PATH\n"
                 "                                 scan PATH and save the scan in ncdu's JSON format\n"
                 "       dravimo --open FILE       open a saved scan (ncdu, gdu or dravimo) in the\n"
                 "                                 window; without a display, print its summary\n"
                 "       dravimo --drives          list the drives\n");
}

// Without a display Qt's window system gives up by aborting: the user gets a
// line that says what the program can do without one instead.
void no_display(const char* why)
{
    std::fprintf(stderr,
                 "dravimo: no display to open the window on (%s); without one, use "
                 "dravimo --scan PATH, dravimo --csv FILE PATH or dravimo --drives\n",
                 why);
    std::fflush(stderr);
    std::_Exit(2);
}

bool has_platform_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    return false;
}

QtMessageHandler qt_handler = nullptr;

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The platform plugin that cannot reach the display ends the program with
    // a fatal message; everything else goes where Qt would send it.
    if (type == QtFatalMsg && (text.contains(QLatin1String("platform plugin")) || text.contains(QLatin1String("display"))))
        no_display(qPrintable(text.section(u'\n', 0, 0)));
    if (qt_handler)
        qt_handler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The arguments as the program got them: a path's bytes that are not UTF-8
// are kept (core/f_name.h), where QCoreApplication::arguments() would lose them.
QStringList raw_arguments(int argc, char** argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out.append(f_name_decode(QByteArray(argv[i])));
    return out;
}

// An empty path names no folder: a usage error, said as such.
int empty_path()
{
    std::fprintf(stderr, "dravimo: the path is empty\n");
    usage(stderr);
    return 2;
}

// A display to open the window on, as the platform plugin will look for it.
bool has_display(int argc, char** argv)
{
    return has_platform_option(argc, argv) || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
           || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    f_platform_init();
    // With a display, a saved scan opens in the window; without one its
    // summary is printed.
    const bool open_in_window =
        argc >= 3 && std::strcmp(argv[1], "--open") == 0 && argv[2][0] != '\0' && has_display(argc, argv);
    // Text-only commands run before any window system is asked for a display.
    if (!open_in_window && argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-') {
        QCoreApplication app(argc, argv);
        const QStringList args = raw_arguments(argc, argv);
        const QString cmd = args.value(1);
        if (cmd == QLatin1String("--drives") && args.size() == 2)
            return f_cli_drives(stdout);
        if (cmd == QLatin1String("--scan") && args.size() == 3)
            return args[2].isEmpty() ? empty_path() : f_cli_scan(args[2], QString(), stdout, stderr);
        if (cmd == QLatin1String("--csv") && args.size() == 4)
            return args[2].isEmpty() || args[3].isEmpty() ? empty_path() : f_cli_scan(args[3], args[2], stdout, stderr);
        if (cmd == QLatin1String("--export") && args.size() == 4)
            return args[2].isEmpty() || args[3].isEmpty() ? empty_path() : f_cli_export(args[2], args[3], stdout, stderr);
        if (cmd == QLatin1String("--open") && args.size() == 3)
            return args[2].isEmpty() ? empty_path() : f_cli_open(args[2], stdout);
        if (cmd == QLatin1String("--help")) {
            usage(stdout);
            return 0;
        }
        usage(stderr);
        return 2;
    }
    if (argc == 2 && argv[1][0] == '\0')
        return empty_path();
    if (!has_display(argc, argv))
        no_display("DISPLAY and WAYLAND_DISPLAY are not set");
    qt_handler = qInstallMessageHandler(on_qt_message);
    c_application app(argc, argv);
    f_qt_translation_load();
    qInstallMessageHandler(qt_handler);
    // The title is the main window's and the boxes'; it is not made Qt's
    // display name, which Qt would append to every dialog's title.
    const QString title = QString::fromUtf8("フォルダーサイズ調査ツール Dravimo");
    QApplication::setDesktopFileName(QStringLiteral("dravimo"));
    f_font_setup();
    c_msgbox_sink boxes(title);
    f_msg_sink_set(&boxes);
    // Qt has taken its own options out of argv by now.
    QStringList args = raw_arguments(argc, argv);
    QString open_file;
    if (open_in_window && args.size() == 3 && args[1] == QLatin1String("--open")) {
        open_file = args[2];
        args = QStringList{args[0]};
    }
    if (args.size() > 2) {
        usage(stderr);
        return 2;
    }
    // A folder named on the command line is selected for this run.
    QString start;
    if (args.size() == 2) {
        start = args[1];
        if (!start.startsWith(u'/'))
            start = f_name_decode(QDir::currentPath().toUtf8()) + u'/' + start;
        start = QDir::cleanPath(start);
    }
    int rc = 0;
    {
        auto* form = new TMainForm(start);
        form->show();
        // After the first showing, which fills the tree.
        if (!open_file.isEmpty())
            form->m_open_scan(open_file);
        rc = app.exec();
        // A scan that did not stop while the window closed still reads its tree
        // and will call back into the window: end the process without freeing
        // either (the settings were written when the window closed).
        if (form->m_threads_stuck()) {
            std::fflush(nullptr);
            std::_Exit(rc);
        }
        delete form;
    }
    f_msg_sink_set(nullptr);
    return rc;
}
