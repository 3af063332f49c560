/*
 * Turns a help context into a file URL with an anchor and hands it to a replaceable opener. An
 * empty URL stands for a missing file, so f_help_show can skip the opener and still tell its two
 * failures apart.
 */
#include "settings/f_help_show.h"

#include "core/f_msg.h"
#include "settings/f_data_file.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

bool open_default(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

c_help_opener& opener()
{
    static c_help_opener o = open_default;
    return o;
}

} // namespace

QUrl f_help_url(int context)
{
    const QString file = f_data_file(QStringLiteral("dravimo-help.html"));
    if (!QFileInfo(file).isFile())
        return {};
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    url.setFragment(QStringLiteral("context-%1").arg(context));
    return url;
}

bool f_help_show(int context)
{
    const QUrl url = f_help_url(context);
    if (!url.isEmpty() && opener()(url))
        return true;
    // The empty URL carries no path, so the file is looked up again for the message.
    const QString file = QFileInfo(f_data_file(QStringLiteral("dravimo-help.html"))).absoluteFilePath();
    f_msgbox(QString::fromUtf8("ヘルプを開けませんでした（%1）。ヘルプファイル: %2")
                 .arg(url.isEmpty() ? QString::fromUtf8("ファイルがありません")
                                    : QString::fromUtf8("ブラウザーが起動しませんでした"),
                      file));
    return false;
}

c_help_opener f_help_opener_set(c_help_opener o)
{
    c_help_opener previous = opener();
    // An empty function is never stored, since calling it would throw.
    opener() = o ? std::move(o) : c_help_opener(open_default);
    return previous;
}
