// The file grid on a folder of 100,000 files (sizes spread so that the size
// order differs from the name order), on an imagined drive in a temporary
// folder that is read completely first. Timed, best of three each:
//   show      the folder shown again in namespace order: rows built in the
//             order the namespace remembers for its children, every cell text
//             filled (m_set_main, then the refresh that fills the figures of
//             the finished folder)
//   by_name, by_size, by_date, by_type
//             a click on that header: rows rebuilt, sorted, filled
//   refresh   a forced refresh: sorted again, every text filled again
//   paint     one paint of the visible rows
//   key_down  one press of the down arrow (selection, status, scroll), the
//             average of 300 presses from the first row
//   key_page  one press of Page Down, the average of 100
// Target: showing, sorting and refreshing within 0.5 s per million rows (0.05 s
// at least), a paint and a key press below 0.05 s (a key repeats 30 times a
// second). Printed apart: show_first, the folder's first showing after the
// scan (the grid showed the drive before), which also sorts the children
// into namespace order.
//
// DRAVIMO_BENCH_CLOCK=cpu times with the main thread's processor time instead
// of the wall clock (for comparing versions on a busy machine).
// DRAVIMO_BENCH_VERIFY=1 also checks, untimed, that the rows shown in
// namespace order are in the order of a stable sort by the pairwise
// comparison, and that every row found the file information of its own name.
//
//   dravimo_bench_fgrd [DIR]   (DIR: where the folder is made; default /tmp)
// DRAVIMO_BENCH_ENTRIES=N makes the folder N files large instead.
// DRAVIMO_BENCH_KEEP=1 makes the folder under DIR/dravimo-bench-fgrd-N (N the
// number of files) and leaves it there, and a later run with the same DIR and
// N reads it again instead of making it: making a million files takes far
// longer than the figures.

#include "bench/f_bench_folder.h"
#include "core/c_options.h"
#include "core/f_path.h"
#include "scan/c_finf.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "shell/c_nmsp_main.h"
#include "tests/platform/c_fake_mount_source.h"
#include "ui/grid/c_fgrd.h"
#include "ui/grid/c_fgrd_host.h"

#include <QApplication>
#include <QKeyEvent>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// A node's name bytes, to compare with a namespace node's.
QByteArray f_bytes(std::string_view b) { return QByteArray(b.data(), static_cast<qsizetype>(b.size())); }

int entries = 100000;

// Seconds on the wall clock, or with DRAVIMO_BENCH_CLOCK=cpu the main
// thread's processor time: on a machine that other work keeps busy, the
// latter still tells one version of the grid from another.
double now_s()
{
    static const bool cpu = qgetenv("DRAVIMO_BENCH_CLOCK") == "cpu";
    timespec ts{};
    ::clock_gettime(cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct c_quiet_host final : c_fgrd_host {
    void m_scr_update_fread(bool, c_nmsp*) override {}
    void m_status_folder(c_nmsp*, qint64, qint64, qint64) override {}
    void m_status_set2(const QString&, const QString&) override {}
    void m_grid_popup(const QPoint&) override {}
    void m_listpane_dblclick(c_nmsp*) override {}
};

double best_of_3(const std::function<void()>& f)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double t0 = now_s();
        f();
        const double s = (now_s() - t0);
        if (std::getenv("DRAVIMO_BENCH_VERBOSE"))
            std::fprintf(stderr, "run %d: %.4f s\n", run, s);
        best = std::min(best, s);
    }
    return best;
}

// The rows against the slow references: the order of std::stable_sort by
// c_nmsp_main::m_compare over the folder's children in listing order, and
// each row's file-information node named with the row's raw name.
bool verify_rows(c_nmsp* folder, const c_fgrd_data_list& rows)
{
    std::vector<c_nmsp*> want;
    for (c_nmsp* c = folder->m_child(); c; c = c->m_next())
        want.push_back(c);
    std::stable_sort(want.begin(), want.end(), [](c_nmsp* a, c_nmsp* b) { return c_nmsp_main::m_compare(a, b) < 0; });
    bool ok = want.size() == rows.size();
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        c_nmsp* n = rows[i]->item;
        c_finf* f = n->m_finf();
        ok = n == want[i] && f && f_bytes(f->m_name_bytes()) == n->m_raw_name();
        if (!ok)
            std::fprintf(stderr, "row %zu differs from the reference\n", i + 1);
    }
    std::fprintf(stderr, "verify: %s\n", ok ? "rows as the reference" : "MISMATCH");
    return ok;
}

void remove_folder(const std::string& dir)
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int n = qEnvironmentVariableIntValue("DRAVIMO_BENCH_ENTRIES"); n > 0)
        entries = n;
    const bool keep = !qEnvironmentVariableIsEmpty("DRAVIMO_BENCH_KEEP");
    std::string base = argc > 1 ? argv[1] : "/tmp";
    base += "/dravimo-bench-fgrd-" + std::to_string(keep ? entries : ::getpid());
    const std::string drv = base + "/drv";
    // A kept folder is complete once its marker is there.
    const std::string made = base + "/complete";
    const bool reuse = keep && ::access(made.c_str(), F_OK) == 0;
    if (!reuse) {
        if (keep)
            remove_folder(base);
        if (::mkdir(base.c_str(), 0755) != 0 || ::mkdir(drv.c_str(), 0755) != 0) {
            std::perror(base.c_str());
            return 2;
        }
        if (!f_bench_folder(drv + "/big", entries, true)) {
            std::perror((drv + "/big").c_str());
            remove_folder(base);
            return 2;
        }
        if (keep) {
            const int fd = ::open(made.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    int status = 0;

    // The folder's drive, as the only drive of the machine.
    c_fake_mount_source src;
    src.text = QByteArray::fromStdString("30 1 8:2 / " + drv + " rw - ext4 /dev/sda2 rw\n");
    src.removable["8:2"] = 0;
    const c_fsspace space{4096, 100000000, 50000000, 40000000};
    src.space[QString::fromStdString(drv)] = space;
    src.space[QString::fromStdString(drv) + u'/'] = space;
    c_mount_source_scope scope(&src);
    f_path_set_mount_roots([] {
        QStringList roots;
        for (const c_drive& d : f_mounttab()->m_drives())
            roots.append(d.path);
        return roots;
    });
    f_finfmain_init();
    f_nmspmain_create();
    f_nmspmain()->m_init_readsub();
    c_nmsp* root = f_nmspmain()->m_find_nmsp(QString::fromStdString(drv) + u'/');
    c_nmsp* big = nullptr;
    if (root && root->m_readsub_once()) {
        c_main_queue mq;
        cur_flthread = new c_flthread(root->finf_main, {}, QString(), &mq);
        mq.m_pump_until([] { return cur_flthread == nullptr; });
        big = root->m_find_child(QStringLiteral("big"));
    }
    if (!big || !big->m_readsub_once()) {
        std::fprintf(stderr, "no namespace node for %s/big\n", drv.c_str());
        status = 2;
    }

    if (status == 0) {
        c_quiet_host host;
        QWidget pane;
        pane.resize(900, 700);
        auto* grid = new c_fgrd(&pane, f_nmspmain(), &host);
        grid->m_layout(0, 0, 900, 700);
        pane.show();
        // The window shows its drive before a folder is picked: the header's
        // titles and fonts are loaded by then, and not part of a folder's showing.
        grid->m_set_main(root);
        grid->m_update(false);
        QApplication::processEvents();

        int size_col = -1;
        bool complete = false;
        // The first showing also finds each row's file-information node (kept
        // by the namespace node afterwards).
        rusage r0{}, r1{};
        ::getrusage(RUSAGE_THREAD, &r0);
        const double c0 = now_s();
        grid->m_set_main(big);
        const double c1 = now_s();
        grid->m_update(false);
        const double first = (now_s() - c0);
        ::getrusage(RUSAGE_THREAD, &r1);
        // The system's share is mostly fresh memory paid for page by page.
        auto secs = [](const timeval& a, const timeval& b) { return double(b.tv_sec - a.tv_sec) + 1e-6 * double(b.tv_usec - a.tv_usec); };
        if (std::getenv("DRAVIMO_BENCH_VERBOSE"))
            std::fprintf(stderr, "first: set_main %.4f s, refresh %.4f s; user %.3f s, system %.3f s, %ld page faults\n",
                         (c1 - c0), first - (c1 - c0), secs(r0.ru_utime, r1.ru_utime), secs(r0.ru_stime, r1.ru_stime),
                         r1.ru_minflt - r0.ru_minflt);
        const double show = best_of_3([&] {
            grid->m_sort_reset();
            const double t0 = now_s();
            grid->m_set_main(big);
            const double t1 = now_s();
            complete = grid->m_update(false);
            if (std::getenv("DRAVIMO_BENCH_VERBOSE"))
                std::fprintf(stderr, "  set_main %.4f s, refresh %.4f s\n",
                             (t1 - t0),
                             (now_s() - t1));
        });
        for (int i = 0; i < grid->m_colcount(); ++i)
            if (grid->m_colid(i) == fgrd_col::size)
                size_col = i;
        if (std::getenv("DRAVIMO_BENCH_VERIFY") && !verify_rows(big, grid->m_rows()))
            status = 1;
        const int rows = static_cast<int>(grid->m_rows().size());
        const bool filled = rows == entries && complete && size_col >= 0 &&
                            !grid->m_cell(size_col, rows).isEmpty();
        // A header click on each kind of column, each run from namespace
        // order, so every one sorts ascending.
        auto by_column = [&](std::int32_t colid) {
            int col = -1;
            for (int i = 0; i < grid->m_colcount(); ++i)
                if (grid->m_colid(i) == colid)
                    col = i;
            double best = col < 0 ? -1 : 1e9;
            for (int run = 0; col >= 0 && run < 3; ++run) {
                grid->m_sort_reset();
                grid->m_set_main(big);
                const double t0 = now_s();
                grid->m_section_click(col);
                best = std::min(best, (now_s() - t0));
            }
            return best;
        };
        const double by_name = by_column(fgrd_col::name);
        const double by_date = by_column(fgrd_col::update_date);
        const double by_type = by_column(fgrd_col::file_type);
        const double by_size = by_column(fgrd_col::size);
        const double refresh = best_of_3([&] { grid->m_update(true); });
        const double paint = best_of_3([&] { grid->viewport()->repaint(); });
        // Keys held down: each press moves the selection, writes the status
        // and scrolls; the repaint it asks for comes with the next event loop.
        auto press_avg = [&](Qt::Key key, int presses) {
            grid->m_select_all(false);
            grid->m_key_move(1, {});
            const double t0 = now_s();
            for (int i = 0; i < presses; ++i) {
                QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(grid, &ev);
                QApplication::processEvents();
            }
            return (now_s() - t0) / presses;
        };
        const double key_down = press_avg(Qt::Key_Down, 300);
        const double key_page = press_avg(Qt::Key_PageDown, 100);
        const bool sorted = grid->m_data(1) && grid->m_data(rows) &&
                            grid->m_data(1)->item->m_size() <= grid->m_data(rows)->item->m_size();
        if (!filled || !sorted) {
            std::fprintf(stderr, "grid not as expected: rows=%d complete=%d sorted=%d\n", rows, complete, sorted);
            status = 1;
        }
        // Showing and sorting: half a second for a million rows, 0.05 s for
        // 100,000; a key press far below either.
        const double target = std::max(0.05, 0.5 * entries / 1e6);
        const struct {
            const char* name;
            double s;
            bool timed;
        } results[] = {{"show", show, true},         {"by_name", by_name, true},   {"by_size", by_size, true},
                       {"by_date", by_date, true},   {"by_type", by_type, true},   {"refresh", refresh, true},
                       {"paint", paint, false},      {"key_down", key_down, false}, {"key_page", key_page, false}};
        bool all = true;
        std::printf("bench-fgrd entries=%d case=show_first seconds=%.4f\n", entries, first);
        for (const auto& r : results) {
            std::printf("bench-fgrd entries=%d case=%s seconds=%.4f\n", entries, r.name, r.s);
            all = all && r.s < (r.timed ? target : 0.05);
        }
        std::printf("bench-fgrd-summary entries=%d target_s=%.3f show_sort_refresh_under_target=%s first_show_under_1s=%s\n",
                    entries, target, all ? "PASS" : "MISS", first < 1.0 ? "PASS" : "MISS");
        delete grid;
    }
    f_nmspmain_close();
    f_finfmain_free();
    f_path_set_mount_roots({});
    if (!keep)
        remove_folder(base);
    return status;
}
