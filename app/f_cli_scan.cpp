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

#include <sys/stat.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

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

    // A message starts on a line of its own, not behind the progress text.
    void m_scan_msg(int id, const c_msgarg& v1, const c_msgarg& v2) override
    {
        if (tty_)
            std::fputs("\r\033[K", err_);
        c_main_queue::m_scan_msg(id, v1, v2);
    }

private:
    FILE* err_;
    bool tty_;
};

} // namespace

int f_cli_scan(const QString& path, const QString& csv_file, FILE* out, FILE* err)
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
    if (node && node->m_parent() && (node->attr & c_finf::attr_reparse))
        node = nullptr;
    if (node && node->m_state() == c_finf::st_complete) {
        status = 0;
        const int files = node->m_count_files();
        const int folders = node->m_count_folders();
        const qint64 bytes = node->m_size_real();
        const QString count_text = f_status_counts(files, folders);
        const QString size_text = f_status_size(bytes, tree->m_dinf()->valid ? tree->m_dinf()->m_free_bytes() : -1);
        std::fprintf(out, "%s\n%s\n", count_text.toUtf8().constData(), size_text.toUtf8().constData());
        std::fprintf(out, "files=%d folders=%d bytes=%lld cluster_bytes=%lld\n", files, folders,
                     static_cast<long long>(bytes), static_cast<long long>(node->m_size_cluster()));
        std::fflush(out);
        // The export's failure message has gone to standard error already.
        if (!csv_file.isEmpty()) {
            c_save_text writer;
            if (!writer.m_save(csv_file, node))
                status = 1;
        }
    }
    f_finfmain_free();
    return status;
}
