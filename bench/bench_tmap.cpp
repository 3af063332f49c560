// The treemap of a subtree of about a million entries (the shape of the `big`
// tree of run_bench.sh: 1,000,000 files in 40,000 folders 1 to 8 levels deep,
// files spread unevenly, sizes mostly small with a tail to 8 GiB), built in
// memory so that only the treemap is measured. Timed, best of three:
//   layout    the squarified layout of the whole subtree (c_tmap_layout)
//   render    drawing that layout into an image (f_tmap_render)
//   picture   both, as the worker does them for one picture
//   pane      in the pane, from asking for the folder to the picture shown
// and, while the pane works, the longest the event loop went without turning:
// a timer ticks every 2 ms and the largest gap between ticks is kept (printed
// beside the largest gap of 300 ms with nothing to do, what the machine's own
// load costs).
// Targets: picture and pane below 0.5 s, the longest gap below 50 ms.
//
//   dravimo_bench_tmap [WIDTHxHEIGHT]   (default 1000x300, about the pane of a
//                                        1280x800 window)

#include "scan/c_finf.h"
#include "tests/support/c_mem_tree.h"
#include "ui/treemap/c_tmap_layout.h"
#include "ui/treemap/c_tmap_pane.h"
#include "ui/treemap/f_tmap_render.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int folders = 40000;
constexpr int files = 1000000;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double best_of_3(const std::function<void()>& f)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = seconds_since(t0);
        if (std::getenv("DRAVIMO_BENCH_VERBOSE"))
            std::fprintf(stderr, "  run %d: %.4f s\n", run, s);
        best = std::min(best, s);
    }
    return best;
}

// The same tree for the same seed on any machine.
void build(c_mem_tree& t)
{
    std::mt19937_64 rng(1);
    auto uniform = [&rng] { return double(rng() >> 11) / double(1ull << 53); };
    // Depths 1..8, most at 3 to 5.
    const double depth_weights[] = {0.04, 0.08, 0.22, 0.28, 0.22, 0.09, 0.04, 0.03};
    std::discrete_distribution<int> depth_of(std::begin(depth_weights), std::end(depth_weights));
    std::vector<std::vector<c_finf*>> by_depth(9);
    by_depth[0].push_back(t.root);
    std::vector<c_finf*> all;
    for (int i = 0; i < folders; ++i) {
        int d = depth_of(rng) + 1;
        while (by_depth[d - 1].empty())
            --d;
        const auto& parents = by_depth[d - 1];
        c_finf* parent = parents[rng() % parents.size()];
        c_finf* f = t.m_dir(parent, "dir" + std::to_string(i));
        by_depth[d].push_back(f);
        all.push_back(f);
    }
    static const char* const endings[] = {".txt", ".png", ".jpg", ".so.1", ".c", ".h", ".pdf", ".zip",
                                          ".tar.gz", ".mkv", ".json", ".mo", ".py", "", ".o", ".ttf"};
    // Files spread unevenly: a few folders get thousands, most a handful,
    // about one in ten none of its own (a power law over a shuffled order).
    std::shuffle(all.begin(), all.end(), rng);
    const std::size_t with_files = all.size() * 9 / 10;
    for (int i = 0; i < files; ++i) {
        const auto k = static_cast<std::size_t>(std::pow(uniform(), 2.5) * double(with_files));
        c_finf* parent = all[std::min(k, with_files - 1)];
        const double u = uniform();
        qint64 size;
        if (u < 0.9)
            size = static_cast<qint64>(uniform() * 16384);
        else if (u < 0.999)
            size = static_cast<qint64>(16384 * std::pow(6400.0, uniform())); // to 100 MiB
        else
            size = static_cast<qint64>(uniform() * 8.0 * 1024 * 1024 * 1024);
        t.m_file(parent, "file" + std::to_string(i) + endings[i % 16], size);
    }
    t.m_complete();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int w = 1000, h = 300;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
        std::fprintf(stderr, "usage: dravimo_bench_tmap [WIDTHxHEIGHT]\n");
        return 2;
    }
    const auto b0 = std::chrono::steady_clock::now();
    c_mem_tree t;
    build(t);
    const int entries = t.root->m_count_files() + t.root->m_count_folders();
    std::fprintf(stderr, "tree of %d entries built in %.1f s\n", entries, seconds_since(b0));

    c_tmap_params params;
    c_tmap_look look;
    params.header = QFontMetrics(look.font).height() + 1;
    c_tmap_layout layout;
    std::size_t items = 0;
    const double t_layout = best_of_3([&] {
        layout.m_build(t.root, w, h, params);
        items = layout.m_items().size();
    });
    const double t_render = best_of_3([&] { (void)f_tmap_render(layout, look); });
    const double t_picture = best_of_3([&] {
        c_tmap_layout l;
        l.m_build(t.root, w, h, params);
        (void)f_tmap_render(l, look);
    });

    // The pane in the event loop, with a timer that notices every stall.
    QWidget window;
    auto* pane = new c_tmap_pane(&window, nullptr);
    pane->setGeometry(0, 0, w, h);
    window.resize(w, h);
    window.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    qint64 last_tick = -1;
    qint64 longest_gap = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last_tick >= 0)
            longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
    });
    // What the machine itself costs: the same ticks with nothing to do.
    clock.start();
    last_tick = -1;
    ticker.start();
    while (clock.nsecsElapsed() < 300'000'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ticker.stop();
    const double idle_gap_ms = double(longest_gap) / 1e6;
    longest_gap = 0;

    double t_pane = 1e9;
    qint64 longest_call = 0;
    for (int run = 0; run < 3; ++run) {
        pane->m_detach();
        bool drawn = false;
        QMetaObject::Connection c = QObject::connect(pane, &c_tmap_pane::drawn, [&] { drawn = true; });
        clock.start();
        last_tick = -1;
        ticker.start();
        QApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        const qint64 call0 = clock.nsecsElapsed();
        pane->m_set_folder(t.root);
        longest_call = std::max(longest_call, clock.nsecsElapsed() - call0);
        while (!drawn)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        t_pane = std::min(t_pane, seconds_since(t0));
        // A few ticks more, so that painting the picture counts too.
        const qint64 until = clock.nsecsElapsed() + 50'000'000;
        while (clock.nsecsElapsed() < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        QObject::disconnect(c);
    }
    pane->m_detach();

    const double gap_ms = double(longest_gap) / 1e6;
    const double call_ms = double(longest_call) / 1e6;
    std::printf("bench-tmap entries=%d size=%dx%d items=%zu\n", entries, w, h, items);
    std::printf("bench-tmap case=layout seconds=%.4f\n", t_layout);
    std::printf("bench-tmap case=render seconds=%.4f\n", t_render);
    std::printf("bench-tmap case=picture seconds=%.4f\n", t_picture);
    std::printf("bench-tmap case=pane seconds=%.4f\n", t_pane);
    std::printf("bench-tmap case=event_loop longest_gap_ms=%.1f longest_request_ms=%.2f idle_longest_gap_ms=%.1f\n",
                gap_ms, call_ms, idle_gap_ms);
    const bool fast = t_picture < 0.5 && t_pane < 0.5;
    const bool smooth = gap_ms < 50.0;
    std::printf("bench-tmap-summary entries=%d target_under_0_5s=%s target_loop_gap_under_50ms=%s\n", entries,
                fast ? "PASS" : "MISS", smooth ? "PASS" : "MISS");
    return 0;
}
