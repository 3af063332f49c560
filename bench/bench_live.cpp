// Live figures on a big drive, in the window as the user has it: the drive is
// read once, then a file is made in its deepest folder and the time until the
// window's file information holds it is taken (the watcher, the 2 s wait for
// the changes to settle, the listing of the changed folder and the sums up to
// the root). Three rounds:
//   quiet     nothing else happens on the drive; target 3 s
//   busy      a second process makes 1,000 files a second in another folder
//             of the drive all the while; target 6 s
//   refresh   for comparison, the whole drive read again (F5 on it)
// Each round prints the folders listed (the scan's listings) and the CPU time
// this process spent (the writer is another process): a change must cost work
// in proportion to the folders that changed, not to the drive.
//
//   dravimo_bench_live DIR
//
// DIR should be a drive of its own (a mount point: run_live.sh mounts a tmpfs
// in a private mount namespace and makes the tree in it), or the scan reads the
// whole drive it lies on. The bench writes only below DIR: the files it makes
// (".dravimo-live-*", ".dravimo-churn") are removed at the end.
// DRAVIMO_BENCH_DEBUG=1 prints what the window waits for, twice a second.

#include "app/TMainForm.h"
#include "app/f_platform_init.h"
#include "core/c_options.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/f_scan_path.h"

#include <QApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

double cpu_seconds()
{
    struct rusage u;
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until done() or the time is up; false on time up.
template <class P> bool run_until(P done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool idle(TMainForm& form)
{
    return !cur_flthread && !form.tmrScrUpd.isActive() && form.update_list.isEmpty() && !form.tmrUpdate.isActive()
           && !form.tmrRefresh.isActive();
}

c_finf_main* tree_of(const std::string& dir)
{
    return finfmain_list ? finfmain_list->m_get(f_scan_root_of(QString::fromStdString(dir)), false, nullptr)
                         : nullptr;
}

// The deepest folder below dir (symbolic links not followed).
std::string deepest_folder(const std::string& dir)
{
    std::string best = dir;
    int best_depth = -1;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_directory(ec) && !it->is_symlink(ec) && it.depth() > best_depth) {
            best_depth = it.depth();
            best = it->path().string();
        }
    }
    return best;
}

// A child process that makes `per_second` empty files in `folder` until killed.
pid_t start_writer(const std::string& folder, int per_second)
{
    ::mkdir(folder.c_str(), 0755);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const auto step = std::chrono::microseconds(1000000 / per_second);
    auto next = std::chrono::steady_clock::now();
    for (long i = 0;; ++i) {
        const std::string p = folder + "/f" + std::to_string(i);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        next += step;
        std::this_thread::sleep_until(next);
    }
}

struct round_result {
    bool shown = false;
    double latency_s = 0;
    long listings = 0;
    double cpu_s = 0;
};

// Makes one file in `folder` and waits until the window's tree holds it.
round_result one_change(TMainForm& form, const std::string& dir, const std::string& folder, int n, int wait_ms)
{
    round_result r;
    const std::string file = folder + "/.dravimo-live-" + std::to_string(n);
    const QString path = QString::fromStdString(file);
    const long listed = f_finf_listings();
    const double cpu = cpu_seconds();
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)::write(fd, "live", 4);
            ::close(fd);
        }
    }
    QElapsedTimer t;
    t.start();
    QElapsedTimer said;
    said.start();
    const bool debug = std::getenv("DRAVIMO_BENCH_DEBUG") != nullptr;
    r.shown = run_until(
        [&] {
            if (debug && said.elapsed() > 500) {
                said.restart();
                std::fprintf(stderr, "  t=%lld changes_waiting=%lld refresh=[%s] scan=%s\n",
                             static_cast<long long>(t.elapsed()), static_cast<long long>(form.update_list.size()),
                             form.refresh_list.join(u',').toUtf8().constData(),
                             cur_flthread ? cur_flthread->m_target().toUtf8().constData() : "-");
            }
            c_finf_main* tree = tree_of(dir);
            return !cur_flthread && tree && tree->m_find_node(path);
        },
        wait_ms);
    r.latency_s = static_cast<double>(t.elapsed()) / 1000.0;
    r.listings = f_finf_listings() - listed;
    r.cpu_s = cpu_seconds() - cpu;
    return r;
}

void print(const char* name, const round_result& r, double target)
{
    std::printf("%-8s shown=%s latency_s=%.2f listings=%ld cpu_s=%.3f target_s=%.0f %s\n", name,
                r.shown ? "yes" : "no", r.latency_s, r.listings, r.cpu_s, target,
                r.shown && r.latency_s <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravimo_bench_live DIR\n");
        return 2;
    }
    const std::string dir = fs::canonical(argv[1]).string();
    f_platform_init();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    opt::f_reset_defaults();
    opt::ShowAboutAtStartup = false;
    opt::StopAutoUpdate = false;

    const std::string deep = deepest_folder(dir);
    std::printf("drive=%s changed_folder=%s\n", dir.c_str(), deep.c_str());

    QElapsedTimer t;
    t.start();
    double cpu = cpu_seconds();
    TMainForm form(QString::fromStdString(dir));
    form.show();
    const bool scanned = run_until(
        [&] {
            c_finf_main* tree = tree_of(dir);
            return tree && tree->m_root_done();
        },
        600000);
    if (!scanned) {
        std::fprintf(stderr, "bench_live: the drive was not read within 10 minutes\n");
        return 1;
    }
    std::printf("scan     drive_root=%s listings=%ld wall_s=%.2f cpu_s=%.2f\n",
                tree_of(dir)->path.toUtf8().constData(), f_finf_listings(), static_cast<double>(t.elapsed()) / 1000.0,
                cpu_seconds() - cpu);
    std::fflush(stdout);
    // Whatever else the window reads goes first; the watcher starts once the
    // drive is read, and gets its first moments.
    run_until([&] { return idle(form); }, 600000);
    run_until([] { return false; }, 1500);

    int failed = 0;
    const round_result quiet = one_change(form, dir, deep, 1, 20000);
    print("quiet", quiet, 3);
    failed += !quiet.shown;
    run_until([&] { return idle(form); }, 20000);

    const std::string churn = dir + "/.dravimo-churn";
    const pid_t writer = start_writer(churn, 1000);
    run_until([] { return false; }, 3000);
    const round_result busy = one_change(form, dir, deep, 2, 30000);
    print("busy", busy, 6);
    failed += !busy.shown;
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    run_until([&] { return idle(form); }, 30000);

    // The whole drive again, for comparison (until it is read: other drives
    // the window reads afterwards are not counted).
    const long listed = f_finf_listings();
    cpu = cpu_seconds();
    t.restart();
    form.m_refresh_req(QString::fromStdString(dir), true);
    run_until(
        [&] {
            c_finf_main* tree = tree_of(dir);
            return tree && tree->m_root_done() && form.refresh_list.isEmpty();
        },
        600000);
    std::printf("refresh  wall_s=%.2f listings=%ld cpu_s=%.2f\n", static_cast<double>(t.elapsed()) / 1000.0,
                f_finf_listings() - listed, cpu_seconds() - cpu);

    std::error_code ec;
    fs::remove(deep + "/.dravimo-live-1", ec);
    fs::remove(deep + "/.dravimo-live-2", ec);
    fs::remove_all(churn, ec);
    form.close();
    return failed ? 1 : 0;
}
