#pragma once
// The path rules shared by the scan roots, the file-information trees, the
// namespace, the tree view and the path box: splitting off the first item,
// telling drive, share and host roots, comparing, adding the separator. They
// work on texts alone; the only outside fact they use is the list of mount roots.
//
// Two styles, one set of rules:
// - posix (what the program uses): separator '/', a folder path ends with '/'.
//   A drive root is a mount root ("/", "/home/"); the first item of an absolute
//   path is the longest mount root that is a prefix of it at an item boundary
//   ("/home/x" and "/home" are on "/home/", "/homework/x" on "/"). A network
//   path is "//host/share/..." (exactly two leading slashes: three or more mean
//   "/" as the kernel reads them). Equality ignores one trailing '/' but not
//   letter case. "/" is a drive root whatever the mount table says.
//   f_path_is_drive needs the trailing '/' ("/home/" yes, "/home" no, as "C:" is
//   no drive on Windows). The rest that f_pathchk_firstitem leaves never starts
//   with '/', so it splits on as a relative path.
// - windows: backslash, "X:\" drive roots, "\\host\share\", equality after
//   lower-casing with the locale; the tests hold the rules to their Windows form.
//
// Threads: every function may be called from the main thread and the scan
// thread. The one report, the internal error of f_pathchk_firstitem, is only
// shown on the main thread (the message boxes are main-thread only); elsewhere
// the item is returned without it.

#include <QString>
#include <QStringList>

#include <functional>

enum class c_path_style : unsigned char {
    posix,
    windows,
};

// The separator of the style: '/' or '\\'.
QChar f_path_sep(c_path_style style = c_path_style::posix);

// Installs where the posix style takes its mount roots from; an empty function
// puts back the default, which answers {"/"}. The provider is called on the
// main thread and on the scan thread, for every absolute path that is split, so
// it must be thread-safe and cheap (hand out a snapshot). Roots are absolute
// folder paths; a missing trailing '/' is added, anything not starting with '/'
// is ignored. Installing is safe while other threads split paths.
void f_path_set_mount_roots(std::function<QStringList()> provider);

// The provider's roots as the rules use them: each with its trailing '/', "/"
// always among them.
QStringList f_path_mount_roots();

// Appends the separator unless the text ends with one; an empty text becomes the
// separator alone.
void f_path_addsep(QString& path, c_path_style style = c_path_style::posix);

// Equal when both are equal with a separator added to each (posix: as they
// stand; windows: lower-cased with the default locale).
bool f_path_equal(const QString& a, const QString& b, c_path_style style = c_path_style::posix);

// windows: three characters, the second ':' and the third '\\'.
// posix: "/" or a mount root, with its trailing '/'.
bool f_path_is_drive(const QString& text, c_path_style style = c_path_style::posix);

// A host root "//host/" or a share root "//host/share", with or without the
// final separator.
bool f_path_is_share(const QString& text, c_path_style style = c_path_style::posix);

// "//host" or "//host/".
bool f_path_is_host(const QString& text, c_path_style style = c_path_style::posix);

// The text up to and including its n-th separator; the whole text when it has
// fewer (or n < 1).
QString f_path_prefix_n(const QString& text, int n, c_path_style style = c_path_style::posix);

// Takes the first item off the path and returns it: a drive root ("/home/",
// "C:\\"), a network root with its final separator ("//srv/pub/"), or the first
// name of a relative path without separators. An empty path gives an empty item.
// A network item that is no share root shows the internal error
// "f_pathchk_firstitem <rest>" and is returned all the same.
QString f_pathchk_firstitem(QString& path, c_path_style style = c_path_style::posix);

// The first item; the path stays as it is.
QString f_path_first(const QString& path, c_path_style style = c_path_style::posix);

// The host root "//host/" when the first item of the path is a share root, else
// an empty text.
QString f_path_host(const QString& path, c_path_style style = c_path_style::posix);

// The first item of the path is a drive root or passes f_path_is_share.
bool f_path_is_full(const QString& path, c_path_style style = c_path_style::posix);
