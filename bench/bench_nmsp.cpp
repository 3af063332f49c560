// Enumerating one folder of many files into namespace nodes (names, find data,
// attributes, type texts and icon indices): 10,000 and 100,000 files, the best
// of three runs each, so the growth can be read from the two figures. Besides
// the wall time it gives the processor time of the whole process (every
// thread), the figure to compare on a machine that is busy with other work.
//
//   dravimo_bench_nmsp [DIR]   (DIR: where the folders are made; default /tmp)

#include "bench/f_bench_folder.h"
#include "platform/c_shfolder.h"
#include "scan/c_finfmain_list.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    double per_file[2] = {0, 0};
    int status = 0;
    const int sizes[2] = {10000, 100000};
    for (int k = 0; k < 2; ++k) {
        std::string dir = base + "/n" + std::to_string(sizes[k]);
        if (!f_bench_folder(dir, sizes[k], false)) {
            std::perror(dir.c_str());
            status = 2;
            break;
        }
        int result = 0;
        c_pidl* list = comp && comp->m_set_shf() ? comp->shf->m_parse(QString::fromStdString(dir), &result) : nullptr;
        c_nmsp* node = list ? comp->m_addchildren(list) : nullptr;
        f_pidl_free(list);
        if (!node) {
            std::fprintf(stderr, "no node for %s (result %x)\n", dir.c_str(), result);
            status = 2;
            break;
        }
        double best = 1e9, best_cpu = 1e9;
        for (int run = 0; run < 3; ++run) {
            f_nmspmain_free(node->m_path());
            auto t0 = std::chrono::steady_clock::now();
            double c0 = cpu_now();
            bool ok = node->m_readsub_once();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best_cpu = std::min(best_cpu, cpu_now() - c0);
            if (!ok)
                status = 1;
            best = std::min(best, s);
        }
        int count = 0;
        for (c_nmsp* c = node->m_child(); c; c = c->m_next())
            count += (!c->type_name.isEmpty() || c->icon_small >= 0) ? 1 : 0;
        per_file[k] = best / sizes[k];
        std::printf("bench-nmsp files=%d nodes=%d seconds=%.4f us_per_file=%.3f cpu_seconds=%.4f\n", sizes[k], count,
                    best, per_file[k] * 1e6, best_cpu);
    }
    if (status == 0)
        std::printf("bench-nmsp-summary growth_per_file_100k_over_10k=%.2f target_100k_under_0.5s=%s\n",
                    per_file[1] / per_file[0], per_file[1] * 100000 < 0.5 ? "PASS" : "MISS");
    f_nmspmain_close();
    f_finfmain_free();
    remove_folder(base);
    return status;
}
