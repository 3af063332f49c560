// The treemap of subtrees of about a million entries, built in memory so that
// only the treemap is measured: `big`, the shape of run_bench.sh's big tree
// (1,000,000 files in 40,000 folders 1 to 8 levels deep, files spread
// unevenly, sizes mostly small with a tail to 8 GiB), and `flat`, 1,000,000
// files in one folder (every entry must be visited). Timed, best of three:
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

// Mostly below 16 KiB, one in ten up to 100 MiB, one in a thousand up to 8 GiB.
qint64 file_size(std::mt19937_64& rng)
{
    auto uniform = [&rng] { return double(rng() >> 11) / double(1ull << 53); };
    const double u = uniform();
    if (u < 0.9)
        return static_cast<qint64>(uniform() * 16384);
    if (u < 0.999)
        return static_cast<qint64>(16384 * std::pow(6400.0, uniform()));
    return static_cast<qint64>(uniform() * 8.0 * 1024 * 1024 * 1024);
}

// The same tree for the same seed on any machine. Its nodes are made in the
// order a scan makes them (one folder's entries together, folder after folder
// depth first), so siblings lie together in memory as they do after a scan.
void build(c_mem_tree& t)
{
    std::mt19937_64 rng(1);
    auto uniform = [&rng] { return double(rng() >> 11) / double(1ull << 53); };
    // The shape first: each folder's parent (0 is the root), depths 1..8 with
    // most at 3 to 5.
    const double depth_weights[] = {0.04, 0.08, 0.22, 0.28, 0.22, 0.09, 0.04, 0.03};
    std::discrete_distribution<int> depth_of(std::begin(depth_weights), std::end(depth_weights));
    std::vector<std::vector<int>> by_depth(9);
    by_depth[0].push_back(0);
    std::vector<std::vector<int>> subs(folders + 1);
    for (int i = 1; i <= folders; ++i) {
        int d = depth_of(rng) + 1;
        while (by_depth[d - 1].empty())
            --d;
        const auto& parents = by_depth[d - 1];
        subs[parents[rng() % parents.size()]].push_back(i);
        by_depth[d].push_back(i);
    }
    // Files spread unevenly: a few folders get thousands, most a handful,
    // about one in ten none of its own (a power law over a shuffled order).
    std::vector<int> order(folders);
    for (int i = 0; i < folders; ++i)
        order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    const std::size_t with_files = order.size() * 9 / 10;
    std::vector<int> file_count(folders + 1, 0);
    for (int i = 0; i < files; ++i) {
        const auto k = static_cast<std::size_t>(std::pow(uniform(), 2.5) * double(with_files));
        ++file_count[order[std::min(k, with_files - 1)]];
    }
    static const char* const endings[] = {".txt", ".png", ".jpg", ".so.1", ".c", ".h", ".pdf", ".zip",
                                          ".tar.gz", ".mkv", ".json", ".mo", ".py", "", ".o", ".ttf"};
    // Then the nodes, a folder's whole listing at a time, depth first.
    int file_no = 0;
    std::vector<std::pair<int, c_finf*>> stack{{0, t.root}};
    while (!stack.empty()) {
        const auto [index, node] = stack.back();
        stack.pop_back();
        std::vector<std::pair<int, c_finf*>> below;
        for (int sub : subs[index])
            below.push_back({sub, t.m_dir(node, "dir" + std::to_string(sub))});
        for (int i = 0; i < file_count[index]; ++i, ++file_no)
            t.m_file(node, "file" + std::to_string(file_no) + endings[file_no % 16], file_size(rng));
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    t.m_complete();
}

// A folder of a million files, the case where every entry is visited.
void build_flat(c_mem_tree& t)
{
    std::mt19937_64 rng(2);
    static const char* const endings[] = {".txt", ".png", ".so", ".c", ".mkv", ""};
    for (int i = 0; i < files; ++i)
        t.m_file(t.root, "file" + std::to_string(i) + endings[i % 6], file_size(rng));
    t.m_complete();
}

struct c_results {
    int entries = 0;
    std::size_t items = 0;
    double layout = 0, render = 0, picture = 0, pane = 0;
    double gap_ms = 0, call_ms = 0;
};

// The longest the event loop goes without turning, over what `work` waits for.
class c_loop_watch {
public:
    c_loop_watch()
    {
        ticker_.setInterval(2);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = -1;
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    qint64 now() const { return clock_.nsecsElapsed(); }
    void turn_for(qint64 ns)
    {
        const qint64 until = now() + ns;
        while (now() < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    double longest_ms() const { return double(longest_) / 1e6; }
    void reset() { longest_ = 0; }

private:
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    QTimer ticker_;
};

c_results measure(const c_finf* root, int w, int h, c_tmap_pane* pane, c_loop_watch& watch)
{
    c_results r;
    r.entries = root->m_count_files() + root->m_count_folders();
    c_tmap_params params;
    c_tmap_look look;
    look.font = pane->font();
    params.header = QFontMetrics(look.font).height() + 1;
    c_tmap_layout layout;
    r.layout = best_of_3([&] {
        layout.m_build(root, w, h, params);
        r.items = layout.m_items().size();
    });
    r.render = best_of_3([&] { (void)f_tmap_render(layout, look); });
    r.picture = best_of_3([&] {
        c_tmap_layout l;
        l.m_build(root, w, h, params);
        (void)f_tmap_render(l, look);
    });

    r.pane = 1e9;
    qint64 longest_call = 0;
    watch.reset();
    for (int run = 0; run < 3; ++run) {
        pane->m_detach();
        bool drawn = false;
        QMetaObject::Connection c = QObject::connect(pane, &c_tmap_pane::drawn, [&] { drawn = true; });
        watch.start();
        QApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        const qint64 call0 = watch.now();
        pane->m_set_folder(root);
        longest_call = std::max(longest_call, watch.now() - call0);
        while (!drawn)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        r.pane = std::min(r.pane, seconds_since(t0));
        // A few ticks more, so that painting the picture counts too.
        watch.turn_for(50'000'000);
        watch.stop();
        QObject::disconnect(c);
    }
    pane->m_detach();
    r.gap_ms = watch.longest_ms();
    r.call_ms = double(longest_call) / 1e6;
    return r;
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

    QWidget window;
    auto* pane = new c_tmap_pane(&window, nullptr);
    pane->setGeometry(0, 0, w, h);
    window.resize(w, h);
    window.show();
    QApplication::processEvents();

    // What the machine itself costs: the same ticks with nothing to do.
    c_loop_watch watch;
    watch.start();
    watch.turn_for(300'000'000);
    watch.stop();
    const double idle_gap_ms = watch.longest_ms();

    bool all_fast = true;
    bool all_smooth = true;
    for (const char* tree : {"big", "flat"}) {
        const auto b0 = std::chrono::steady_clock::now();
        c_mem_tree t;
        if (tree == std::string("big"))
            build(t);
        else
            build_flat(t);
        std::fprintf(stderr, "tree %s built in %.1f s\n", tree, seconds_since(b0));
        const c_results r = measure(t.root, w, h, pane, watch);
        std::printf("bench-tmap tree=%s entries=%d size=%dx%d items=%zu\n", tree, r.entries, w, h, r.items);
        std::printf("bench-tmap tree=%s case=layout seconds=%.4f\n", tree, r.layout);
        std::printf("bench-tmap tree=%s case=render seconds=%.4f\n", tree, r.render);
        std::printf("bench-tmap tree=%s case=picture seconds=%.4f\n", tree, r.picture);
        std::printf("bench-tmap tree=%s case=pane seconds=%.4f\n", tree, r.pane);
        std::printf("bench-tmap tree=%s case=event_loop longest_gap_ms=%.1f longest_request_ms=%.2f "
                    "idle_longest_gap_ms=%.1f\n",
                    tree, r.gap_ms, r.call_ms, idle_gap_ms);
        all_fast = all_fast && r.picture < 0.5 && r.pane < 0.5;
        all_smooth = all_smooth && r.gap_ms < 50.0;
    }
    std::printf("bench-tmap-summary target_under_0_5s=%s target_loop_gap_under_50ms=%s\n", all_fast ? "PASS" : "MISS",
                all_smooth ? "PASS" : "MISS");
    return 0;
}
