#include "app/f_cli_scan.h"

#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "core/f_text.h"
#include "export/c_save_text.h"
#include "platform/c_mounttab.h"
#include "scan/c_dinf.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "scan/f_scan_path.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Progress on a terminal: one line rewritten in place, cut to the terminal's width.
class c_cli_host final : public c_main_queue {
public:
    explicit c_cli_host(FILE* err) : err_(err), tty_(::isatty(::fileno(err)) != 0) {}

    void m_progress(const QString& text) override
    {
        if (!tty_)
            return;
        struct winsize ws {};
        int width = ::ioctl(::fileno(err_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
        QString shown = f_term_escape(text);
        if (shown.size() > width)
            shown = QStringLiteral("…") + shown.right(width - 1);
        std::fprintf(err_, "\r\033[K%s", shown.toUtf8().constData());
        std::fflush(err_);
    }

    bool m_shows_progress() const override { return tty_; }

    // A message starts on a line of its own, not behind the progress text.
    void m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2) override
    {
        if (tty_)
            std::fputs("\r\033[K", err_);
        said_ = true;
        c_main_queue::m_scan_msg(id, v1, v2);
    }

    // The scan has told the user something already.
    bool m_said() const { return said_; }

private:
    FILE* err_;
    bool tty_;
    bool said_ = false;
};

// The scan reads the drive from its root down to the folder asked for, and a
// folder it may not read fails without a word. A command that ends with nothing
// must say why: the first folder on the way that failed, and the system's
// reason, found by trying to open it again.
void report_unread(const c_finf_main* tree, const QString& folder)
{
    const c_finf* n = tree->m_top();
    QStringList items = tree->m_path_rel(folder).split(u'/', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        if (!n || n->m_state() == c_finf::st_failed)
            break;
        const c_finf* next = n->m_find_child(item);
        if (!next)
            break;
        n = next;
    }
    const QString where = n && n->m_state() == c_finf::st_failed ? n->m_fullpath() : folder;
    const int fd = ::open(f_scan_local_path(where).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        f_msg(11059, where);
        return;
    }
    f_msg(11059, QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

void f_cli_print_summary(FILE* out, const c_finf* node, std::int64_t free_bytes)
{
    const int files = node->m_count_files();
    const int folders = node->m_count_folders();
    const qint64 bytes = node->m_size_real();
    const QString count_text = f_status_counts(files, folders);
    const QString size_text = f_status_size(bytes, free_bytes);
    std::fprintf(out, "%s\n%s\n", count_text.toUtf8().constData(), size_text.toUtf8().constData());
    std::fprintf(out, "files=%d folders=%d bytes=%lld cluster_bytes=%lld\n", files, folders,
                 static_cast<long long>(bytes), static_cast<long long>(node->m_size_cluster()));
    std::fflush(out);
}

int f_cli_scan(const QString& path, const QString& csv_file, FILE* out, FILE* err)
{
    if (csv_file.isEmpty())
        return f_cli_scan_then(path, nullptr, out, err);
    return f_cli_scan_then(
        path,
        [&](const c_finf* node) {
            c_save_text writer;
            return writer.m_save(csv_file, node);
        },
        out, err);
}

int f_cli_scan_then(const QString& path, const std::function<bool(const c_finf*)>& write, FILE* out, FILE* err)
{
    if (path.isEmpty())
        return 2;
    // The folder's real path from its bytes: a name that is not UTF-8 must
    // reach the kernel as it is (QFileInfo would lose it).
    QString folder;
    {
        struct stat st;
        const QByteArray raw = f_name_encode(path);
        char* real = ::realpath(raw.constData(), nullptr);
        if (real && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode))
            folder = f_name_decode(QByteArray(real));
        std::free(real);
    }
    if (folder.isEmpty()) {
        f_msg(11059, path);
        return 1;
    }
    f_path_addsep(folder);
    QString root = f_mounttab()->m_drive_root(folder);
    if (root.isEmpty())
        root = QStringLiteral("/");

    f_finfmain_init();
    c_finf_main* tree = finfmain_list->m_get(root, true, nullptr);
    c_cli_host host(err);
    c_flthread* th = tree->m_read_all(folder, nullptr, &host, true);
    if (!th) {
        f_finfmain_free();
        return 1;
    }
    cur_flthread = th;
    host.m_pump_until([] { return cur_flthread == nullptr; });

    int status = 1;
    c_finf* node = tree->m_find_node(folder);
    // A mount point or link that the scan does not enter is complete with
    // nothing in it: that is no figure for the folder asked for (the scan has
    // said why on standard error).
    if (node && node->m_parent() && (node->m_attr() & c_finf::attr_reparse))
        node = nullptr;
    if (node && node->m_state() == c_finf::st_complete) {
        status = 0;
        f_cli_print_summary(out, node, tree->m_dinf()->valid ? tree->m_dinf()->m_free_bytes() : -1);
        // The writer's failure message has gone to standard error already.
        if (write && !write(node))
            status = 1;
    } else if (!host.m_said()) {
        report_unread(tree, folder);
    }
    f_finfmain_free();
    return status;
}
