/*
 * Cuts path texts into a first item and a rest, and classifies and compares them as plain strings.
 * Splitting goes through take_first, which shortens the caller's string and reports the item's
 * kind; f_pathchk_firstitem and f_path_is_full then hold a network item against f_path_is_share.
 * The posix branch needs the mount roots, so f_path_mount_roots may run on each split. The
 * installed provider is the only shared state.
 */
#include "core/f_path.h"

#include "core/f_msg.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

using c_roots_provider = std::function<QStringList()>;

// Guards only the pointer. A reader copies the shared_ptr under it, so a provider replaced during
// a call lives until that call returns.
std::mutex provider_mutex;
std::shared_ptr<const c_roots_provider> provider_ptr; // null: the default, {"/"}

enum class c_item_kind { none, drive, network, relative };

bool is_main_thread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to compare with, so the caller counts as
    // the main one.
    return !app || QThread::currentThread() == app->thread();
}

void drop_leading_seps(QString& path, QChar sep)
{
    qsizetype k = 0;
    while (k < path.size() && path[k] == sep)
        ++k;
    if (k > 0)
        path.remove(0, k);
}

// The longest mount root that the absolute path starts with at an item
// boundary; the path without its trailing '/' counts as the root itself.
QString longest_root(const QString& path)
{
    QString best = QStringLiteral("/");
    for (const QString& root : f_path_mount_roots()) {
        if (root.size() <= best.size())
            continue;
        // Roots end with '/', so startsWith can only match at an item boundary. The length test
        // keeps "/hom" from matching "/home/" through the second half.
        if (path.startsWith(root) || (path.size() == root.size() - 1 && root.startsWith(path)))
            best = root;
    }
    return best;
}

// The item of a network path: up to and including the fourth separator (the
// whole path with fewer), the path losing as many characters; then the final
// separator.
QString take_network(QString& path, c_path_style style)
{
    // "//srv/pub/a" gives "//srv/pub/" and leaves "a"; "//srv/pub" is taken whole and gains the
    // separator it lacked.
    QString item = f_path_prefix_n(path, 4, style);
    path.remove(0, item.size());
    f_path_addsep(item, style);
    return item;
}

QString take_first(QString& path, c_path_style style, c_item_kind& kind)
{
    const QChar sep = f_path_sep(style);
    const qsizetype n = path.size();
    kind = c_item_kind::none;
    if (n == 0)
        return QString();
    QString item;
    if (style == c_path_style::windows) {
        if (n > 2 && path[1] == u':' && path[2] == sep) {
            kind = c_item_kind::drive;
            item = path.left(3);
            path.remove(0, 3);
            return item;
        }
        // A third separator is let through here, unlike in the posix branch; f_path_is_share later
        // rejects such an item.
        if (n > 3 && path[0] == sep && path[1] == sep) {
            kind = c_item_kind::network;
            return take_network(path, style);
        }
        drop_leading_seps(path, sep);
    } else {
        if (n > 3 && path[0] == sep && path[1] == sep && path[2] != sep) {
            kind = c_item_kind::network;
            item = take_network(path, style);
            // "//srv/pub//a" must leave "a": a rest of "/a" would split next as an absolute path
            // on "/".
            drop_leading_seps(path, sep);
            return item;
        }
        if (path[0] == sep) {
            kind = c_item_kind::drive;
            // Three slashes end up here too: "///home/x" gives "/" and leaves "home/x".
            item = longest_root(path);
            path.remove(0, item.size()); // the whole path when it is the root without its '/'
            drop_leading_seps(path, sep);
            return item;
        }
    }
    // Reached in the windows style when the text was nothing but one to three separators; kind
    // stays none.
    if (path.isEmpty())
        return QString();
    kind = c_item_kind::relative;
    const qsizetype at = path.indexOf(sep);
    if (at < 0) {
        item = path;
        path.clear();
    } else {
        item = path.left(at);
        path.remove(0, at + 1);
        if (style == c_path_style::posix)
            drop_leading_seps(path, sep);
    }
    return item;
}

} // namespace

QChar f_path_sep(c_path_style style)
{
    return style == c_path_style::windows ? QChar(u'\\') : QChar(u'/');
}

void f_path_set_mount_roots(std::function<QStringList()> provider)
{
    std::shared_ptr<const c_roots_provider> p;
    // An empty function leaves p null, which selects the default; calling it would throw.
    if (provider)
        p = std::make_shared<const c_roots_provider>(std::move(provider));
    std::lock_guard lock(provider_mutex);
    provider_ptr = std::move(p);
}

QStringList f_path_mount_roots()
{
    std::shared_ptr<const c_roots_provider> p;
    {
        std::lock_guard lock(provider_mutex);
        p = provider_ptr;
    }
    QStringList roots{QStringLiteral("/")};
    if (!p)
        return roots;
    // Called outside the lock: a provider that is slow or itself splits paths
    // must not block or deadlock the other thread.
    for (QString r : (*p)()) {
        if (!r.startsWith(u'/'))
            continue;
        // Done before the duplicate test, so "/home" and "/home/" count as one root.
        f_path_addsep(r);
        if (!roots.contains(r))
            roots.append(r);
    }
    return roots;
}

void f_path_addsep(QString& path, c_path_style style)
{
    const QChar sep = f_path_sep(style);
    if (path.isEmpty() || path.back() != sep)
        path.append(sep);
}

bool f_path_equal(const QString& a, const QString& b, c_path_style style)
{
    const QChar sep = f_path_sep(style);
    // Equal with a separator added to each is equal with one trailing separator
    // taken off each.
    QStringView va(a), vb(b);
    // Only one separator comes off, so "/a//" differs from "/a", while "/" equals an empty text.
    if (!va.isEmpty() && va.back() == sep)
        va.chop(1);
    if (!vb.isEmpty() && vb.back() == sep)
        vb.chop(1);
    if (style == c_path_style::posix)
        return va == vb;
    const QLocale loc;
    return loc.toLower(va.toString()) == loc.toLower(vb.toString());
}

bool f_path_is_drive(const QString& text, c_path_style style)
{
    if (style == c_path_style::windows)
        return text.size() == 3 && text[1] == u':' && text[2] == u'\\';
    if (text.isEmpty() || text.back() != u'/' || text.front() != u'/')
        return false;
    return text.size() == 1 || f_path_mount_roots().contains(text);
}

bool f_path_is_share(const QString& s, c_path_style style)
{
    const QChar sep = f_path_sep(style);
    const qsizetype n = s.size();
    if (n < 5 || s[0] != sep || s[1] != sep || s[2] == sep)
        return false;
    // In "//srv/pub/" i is 5 and j is 9, the last index, so it passes; in "//srv/pub/a" text
    // follows j, so it fails. "//srv" has no third separator and is no share root.
    const qsizetype i = s.indexOf(sep, 3); // the third separator
    if (i < 0)
        return false;
    if (i == n - 1)
        return true; // host root
    if (s[i + 1] == sep)
        return false;
    const qsizetype j = s.indexOf(sep, i + 2);
    return j < 0 || j == n - 1;
}

bool f_path_is_host(const QString& s, c_path_style style)
{
    const QChar sep = f_path_sep(style);
    QString t = s;
    f_path_addsep(t, style);
    if (t.size() <= 3 || t[0] != sep || t[1] != sep || t[2] == sep)
        return false;
    return t.indexOf(sep, 2) == t.size() - 1;
}

QString f_path_prefix_n(const QString& text, int n, c_path_style style)
{
    const QChar sep = f_path_sep(style);
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The count rises only on a separator, and reaches 1 first, so n below 1 never matches.
        if (text[i] == sep && ++seen == n)
            return text.left(i + 1);
    }
    return text;
}

QString f_pathchk_firstitem(QString& path, c_path_style style)
{
    c_item_kind kind;
    QString item = take_first(path, style, kind);
    // "//srv//x" gets here: its item "//srv//" has an empty share name. The path is already cut,
    // so the message shows "x".
    if (kind == c_item_kind::network && !f_path_is_share(item, style) && is_main_thread())
        f_interr(QStringLiteral("f_pathchk_firstitem ") + path, 0, 0);
    return item;
}

QString f_path_first(const QString& path, c_path_style style)
{
    QString rest = path;
    return f_pathchk_firstitem(rest, style);
}

QString f_path_host(const QString& path, c_path_style style)
{
    QString item = f_path_first(path, style);
    f_path_addsep(item, style);
    if (!f_path_is_share(item, style))
        return QString();
    // The third separator closes the host: "//srv/pub/" gives "//srv/".
    return f_path_prefix_n(item, 3, style);
}

bool f_path_is_full(const QString& path, c_path_style style)
{
    QString rest = path;
    c_item_kind kind;
    QString item = take_first(rest, style, kind);
    // Uses take_first directly because the kind is needed; a malformed network item is not full on
    // any thread, though only the main one reports it.
    if (kind == c_item_kind::network && !f_path_is_share(item, style)) {
        if (is_main_thread())
            f_interr(QStringLiteral("f_pathchk_firstitem ") + rest, 0, 0);
        return false;
    }
    return kind == c_item_kind::drive || kind == c_item_kind::network;
}
