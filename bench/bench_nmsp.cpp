// Enumerating one folder of many files into namespace nodes (names, find data,
// attributes, type texts and icon indices): 10,000 and 100,000 files, the best
// of three runs each, so the growth can be read from the two figures. Besides
// the wall time it gives the processor time of the whole process (every
// thread), the figure to compare on a machine that is busy with other work.
//
// Each folder is enumerated twice over: listed from the disk (its drive's tree
// has not read it), then from the file information once the folder has been
// scanned (the way a folder the background scan has read is shown).
//
//   dravimo_bench_nmsp [DIR]   (DIR: where the folders are made; default /tmp)
//
// DRAVIMO_BENCH_ENTRIES=N,M,... sets the folder sizes instead (for the growth
// between 100,000 and 1,000,000 files).

#include "bench/f_bench_folder.h"
#include "platform/c_shfolder.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double cpu_now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void remove_folder(const std::string& dir)
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// The folder sizes: DRAVIMO_BENCH_ENTRIES, else 10,000 and 100,000.
std::vector<int> folder_sizes()
{
    std::vector<int> out;
    const QByteArray env = qgetenv("DRAVIMO_BENCH_ENTRIES");
    for (const QByteArray& part : env.split(',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n > 0)
            out.push_back(n);
    }
    if (out.empty())
        out = {10000, 100000};
    return out;
}

// Reads the folder into its drive's tree, and nothing else of the drive.
bool scan_folder(c_nmsp* node)
{
    c_finf_main* t = node->m_tree();
    if (!t || cur_flthread)
        return false;
    c_main_queue host;
    cur_flthread = new c_flthread(t, {}, t->m_path_rel(node->m_folder_path() + u'/'), &host, true);
    host.m_pump_until([] { return cur_flthread == nullptr; });
    c_finf* f = node->m_folder_finf();
    if (!f)
        std::fprintf(stderr, "no file information for the folder\n");
    else if (f->m_state() != c_finf::st_complete)
        std::fprintf(stderr, "folder state %d\n", f->m_state());
    return f && f->m_state() == c_finf::st_complete;
}

struct c_timing {
    double wall = 1e9;
    double cpu = 1e9;
    bool ok = true;
};

// The best of three enumerations of the node's children, each after the
// namespace forgot them.
c_timing time_enum(c_nmsp* node)
{
    c_timing out;
    for (int run = 0; run < 3; ++run) {
        f_nmspmain_free(node->m_path());
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpu_now();
        bool ok = node->m_readsub_once();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out.cpu = std::min(out.cpu, cpu_now() - c0);
        out.ok = out.ok && ok;
        out.wall = std::min(out.wall, s);
    }
    return out;
}

int typed_children(c_nmsp* node)
{
    int count = 0;
    for (c_nmsp* c = node->m_child(); c; c = c->m_next())
        count += (!c->type_name.isEmpty() || c->icon_small >= 0) ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string base = argc > 1 ? argv[1] : "/tmp";
    base += "/dravimo-bench-nmsp-" + std::to_string(::getpid());
    if (::mkdir(base.c_str(), 0755) != 0) {
        std::perror(base.c_str());
        return 2;
    }
    f_finfmain_init();
    f_nmspmain_create();
    c_nmsp_main* tree = f_nmspmain();
    tree->m_init_readsub();
    c_nmsp* comp = tree->m_find_special(c_nmsp::special_computer);
    const std::vector<int> sizes = folder_sizes();
    std::vector<double> per_file(sizes.size(), 0), per_file_tree(sizes.size(), 0);
    int status = 0;
    // Every folder is made before the first scan: a scanned parent lists no
    // folder made after it.
    for (std::size_t k = 0; k < sizes.size() && status != 2; ++k) {
        std::string dir = base + "/n" + std::to_string(k) + "_" + std::to_string(sizes[k]);
        if (!f_bench_folder(dir, sizes[k], false)) {
            std::perror(dir.c_str());
            status = 2;
        }
    }
    for (std::size_t k = 0; k < sizes.size() && status != 2; ++k) {
        std::string dir = base + "/n" + std::to_string(k) + "_" + std::to_string(sizes[k]);
        int result = 0;
        c_pidl* list = comp && comp->m_set_shf() ? comp->shf->m_parse(QString::fromStdString(dir), &result) : nullptr;
        c_nmsp* node = list ? comp->m_addchildren(list) : nullptr;
        f_pidl_free(list);
        if (!node) {
            std::fprintf(stderr, "no node for %s (result %x)\n", dir.c_str(), result);
            status = 2;
            break;
        }
        // The window gives up on a listing whose drive stays silent for the
        // bounded wait; a listing that keeps answering is waited for.
        const c_timing listed = time_enum(node);
        per_file[k] = listed.ok ? listed.wall / sizes[k] : -1;
        if (listed.ok)
            std::printf("bench-nmsp from=listing files=%d nodes=%d seconds=%.4f us_per_file=%.3f cpu_seconds=%.4f\n",
                        sizes[k], typed_children(node), listed.wall, per_file[k] * 1e6, listed.cpu);
        else
            std::printf("bench-nmsp from=listing files=%d failed=yes (the listing gave up)\n", sizes[k]);

        if (!scan_folder(node)) {
            std::fprintf(stderr, "could not scan %s\n", dir.c_str());
            status = 2;
            break;
        }
        const c_timing from_tree = time_enum(node);
        if (!from_tree.ok)
            status = 1;
        per_file_tree[k] = from_tree.wall / sizes[k];
        std::printf("bench-nmsp from=tree files=%d nodes=%d seconds=%.4f us_per_file=%.3f cpu_seconds=%.4f\n",
                    sizes[k], typed_children(node), from_tree.wall, per_file_tree[k] * 1e6, from_tree.cpu);
        // The folder's nodes go before the next folder.
        f_nmspmain_free(node->m_path());
    }
    if (status == 0 && sizes.size() >= 2) {
        const std::size_t a = 0, b = sizes.size() - 1;
        // The target is set for 100,000 files: the folder nearest that size.
        std::size_t near = 0;
        for (std::size_t k = 1; k < sizes.size(); ++k)
            if (std::abs(sizes[k] - 100000) < std::abs(sizes[near] - 100000))
                near = k;
        const double at100k = per_file_tree[near] * 100000;
        char listing[32] = "-";
        if (per_file[a] > 0 && per_file[b] > 0)
            std::snprintf(listing, sizeof listing, "%.2f", per_file[b] / per_file[a]);
        std::printf("bench-nmsp-summary files=%d,%d growth_per_file_listing=%s growth_per_file_tree=%.2f "
                    "tree_per_100k_s=%.4f target_tree_100k_under_0.05s=%s\n",
                    sizes[a], sizes[b], listing, per_file_tree[b] / per_file_tree[a], at100k,
                    at100k < 0.05 ? "PASS" : "MISS");
    }
    f_nmspmain_close();
    f_finfmain_free();
    remove_folder(base);
    return status;
}
