// The window's event loop while the background scan reads a big tree, as the
// user has it: the main window opens offscreen on DIR, which the scan of its
// drive reads first, and a timer that ticks every 2 ms keeps the longest gap
// between two ticks until DIR is read (the scan is then stopped: the rest of
// the drive is not this bench's business). Then DIR, read, is selected again
// from its parent, and the longest gap of that is kept too. Beside them, the
// longest gap of 300 ms with nothing to do: what the machine's own scheduling
// costs. Target: no gap of 100 ms or more.
//
//   dravimo_bench_stall DIR
//
// Run it with HOME and XDG_CONFIG_HOME in a folder of their own (run_bench.sh
// does): the window reads the home item's drive too, and keeps its settings.

#include "app/TMainForm.h"
#include "app/f_platform_init.h"
#include "core/c_options.h"
#include "core/f_path.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"
#include "ui/tree/c_ftrv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The longest the event loop goes without turning while it is watched.
class c_loop_watch {
public:
    c_loop_watch()
    {
        ticker_.setInterval(2);
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++ticks_;
        });
        clock_.start();
    }
    void start()
    {
        last_ = -1;
        longest_ = 0;
        ticks_ = 0;
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    double longest_ms() const { return double(longest_) / 1e6; }
    long ticks() const { return ticks_; }

private:
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    long ticks_ = 0;
    QTimer ticker_;
};

// Turns the event loop until done() or the time is up; false on time up.
template <class P> bool run_until(P done, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

c_finf* folder_node(const QString& dir)
{
    c_finf_main* tree = finfmain_list ? finfmain_list->m_get(f_scan_root_of(dir), false, nullptr) : nullptr;
    if (!tree)
        return nullptr;
    QString with_sep = dir;
    f_path_addsep(with_sep);
    return f_path_equal(with_sep, tree->path) ? tree->m_top() : tree->m_find_node(with_sep);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravimo_bench_stall DIR\n");
        return 2;
    }
    std::error_code ec;
    const std::string dir = std::filesystem::canonical(argv[1], ec).string();
    if (ec) {
        std::fprintf(stderr, "bench_stall: %s: %s\n", argv[1], ec.message().c_str());
        return 2;
    }
    f_platform_init();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    opt::f_reset_defaults();
    opt::ShowAboutAtStartup = false;
    const QString qdir = QString::fromStdString(dir);

    c_loop_watch watch;
    watch.start();
    run_until([] { return false; }, 300);
    const double idle_ms = watch.longest_ms();

    QElapsedTimer t;
    t.start();
    TMainForm form(qdir);
    form.show();
    const double startup_s = double(t.elapsed()) / 1000.0;
    watch.start();
    const bool read = run_until(
        [&] {
            const c_finf* f = folder_node(qdir);
            return f && f->m_done(true);
        },
        900000);
    const double scan_s = double(t.elapsed()) / 1000.0;
    const double scan_ms = watch.longest_ms();
    const long scan_ticks = watch.ticks();
    watch.stop();
    if (!read) {
        std::fprintf(stderr, "bench_stall: %s was not read within 15 minutes\n", dir.c_str());
        return 1;
    }
    const c_finf* f = folder_node(qdir);
    const long entries = long(f->m_count_files()) + f->m_count_folders();
    if (cur_flthread)
        cur_flthread->m_terminate();
    run_until([] { return cur_flthread == nullptr; }, 60000);
    run_until([] { return false; }, 500);

    // The folder, read, selected again: its parent first (which the window
    // may go on to read), then itself.
    const std::string parent = std::filesystem::path(dir).parent_path().string();
    double parent_ms = 0;
    if (form.ftrv) {
        watch.start();
        form.ftrv->m_select_path(QString::fromStdString(parent));
        run_until([] { return false; }, 300);
        parent_ms = watch.longest_ms();
        watch.start();
        form.ftrv->m_select_path(qdir);
    }
    run_until([] { return false; }, 500);
    const double reselect_ms = watch.longest_ms();
    watch.stop();

    std::printf("bench-stall case=startup seconds=%.2f\n", startup_s);
    std::printf("bench-stall case=scan entries=%ld seconds=%.2f ticks=%ld longest_gap_ms=%.1f\n", entries, scan_s,
                scan_ticks, scan_ms);
    std::printf("bench-stall case=select_parent longest_gap_ms=%.1f\n", parent_ms);
    std::printf("bench-stall case=reselect longest_gap_ms=%.1f\n", reselect_ms);
    std::printf("bench-stall case=idle longest_gap_ms=%.1f\n", idle_ms);
    const double worst = std::max({scan_ms, parent_ms, reselect_ms});
    std::printf("bench-stall-summary longest_gap_ms=%.1f target_gap_under_100ms=%s\n", worst,
                worst < 100.0 ? "PASS" : "MISS");
    form.close();
    return 0;
}
