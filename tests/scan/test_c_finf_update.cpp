// Folders that changed on disk, listed again and reconciled in place: after
// each kind of change the tree equals a fresh scan of the same folder, node by
// node, and only the changed folders (and what is new below them) were listed.

#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Counts the main thread's side of each update.
class c_update_host final : public c_main_queue {
public:
    void m_folders_updated(c_finf_main*, const QStringList& folders) override { updated += folders; }
    QStringList updated;
};

struct c_scanned {
    explicit c_scanned(const std::string& dir) : tree(QString::fromStdString(dir) + u'/', nullptr)
    {
        tree.m_root_create();
        run(new c_flthread(&tree, {}, QString(), &host));
    }
    void run(c_flthread* th)
    {
        cur_flthread = th;
        host.m_pump_until([] { return cur_flthread == nullptr; });
    }
    // Lists the folders below the root again; returns how many listings it took.
    long update(const std::vector<std::string>& rels)
    {
        QStringList full;
        for (const std::string& r : rels)
            full.append(tree.path + QString::fromStdString(r));
        const long before = f_finf_listings();
        run(c_flthread::f_update(&tree, full, {}, &host));
        return f_finf_listings() - before;
    }
    c_finf_main tree;
    c_update_host host;
};

// The tree below a node as text: one line per entry, in name order, with what
// a view shows of it.
void describe(const c_finf* n, const std::string& at, std::string& out)
{
    std::map<std::string, const c_finf*> kids;
    for (const c_finf* c = n->m_child(); c; c = c->m_next())
        kids.emplace(std::string(c->m_name_bytes()), c);
    for (const auto& [name, c] : kids) {
        const std::string path = at + "/" + name;
        out += path + (c->m_dirchk() ? " dir" : " file") + " state=" + std::to_string(c->m_state())
               + " size=" + std::to_string(c->m_size_real()) + " cl=" + std::to_string(c->m_size_cluster());
        if (c->m_dirchk())
            out += " files=" + std::to_string(c->m_count_files()) + " folders=" + std::to_string(c->m_count_folders());
        out += '\n';
        describe(c, path, out);
    }
}

std::string picture(const c_finf_main& t)
{
    const c_finf* r = t.m_top();
    std::string out = "root state=" + std::to_string(r->m_state()) + " size=" + std::to_string(r->m_size_real())
                      + " files=" + std::to_string(r->m_count_files()) + " folders="
                      + std::to_string(r->m_count_folders()) + '\n';
    describe(r, "", out);
    return out;
}

void resize(const std::string& path, off_t size)
{
    ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

} // namespace

TEST(update, each_change_gives_the_figures_of_a_fresh_scan_and_lists_only_what_changed)
{
    c_tempdir d;
    for (const char* p : {"t", "t/a", "t/a/sub", "t/b", "t/c"})
        d.mkdir(p);
    d.write("t/a/f1", 100);
    d.write("t/a/sub/g", 50);
    d.write("t/b/h", 10);
    const std::string t = d / "t";
    c_scanned live(t);
    ASSERT_EQ(live.tree.m_top()->m_state(), c_finf::st_complete);

    namespace fs = std::filesystem;
    struct step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> folders; // where the change happened
        long listings;                    // folders listed to follow it
    } steps[] = {
        {"a file created", [&] { d.write("t/a/new", 7); }, {"a"}, 1},
        {"a file grown", [&] { resize(t + "/a/f1", 5000); }, {"a"}, 1},
        {"a file truncated", [&] { resize(t + "/b/h", 0); }, {"b"}, 1},
        {"a file renamed across folders", [&] { fs::rename(t + "/a/new", t + "/c/new"); }, {"a", "c"}, 2},
        {"a file deleted", [&] { fs::remove(t + "/b/h"); }, {"b"}, 1},
        {"a folder created with contents",
         [&] {
             d.mkdir("t/c/dir");
             d.write("t/c/dir/x", 5);
             d.mkdir("t/c/dir/y");
             d.write("t/c/dir/y/z", 6);
         },
         {"c"}, 3},
        // Arrived elsewhere, the folder is new there and read whole.
        {"a folder moved away", [&] { fs::rename(t + "/a/sub", t + "/b/sub2"); }, {"a", "b"}, 3},
        {"a folder replaced by a file",
         [&] {
             fs::remove_all(t + "/c/dir");
             d.write("t/c/dir", 9);
         },
         {"c"}, 1},
        {"nothing changed where the event said", [] {}, {"a"}, 1},
        {"an event for a folder already gone", [] {}, {"c/dir/y"}, 0},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        live.host.updated.clear();
        const long listed = live.update(s.folders);
        EXPECT_EQ(listed, s.listings);
        c_scanned fresh(t);
        EXPECT_EQ(picture(live.tree), picture(fresh.tree));
        EXPECT_TRUE(live.tree.m_graveyard_empty()) << "what was taken out is freed once the scan is over";
    }
}

TEST(update, changes_asked_for_while_a_scan_reads_are_taken_on_the_way_or_at_its_end)
{
    // A scan slowed down reads the tree while changes are asked for: whatever
    // the order, the tree ends as a fresh scan of the folder.
    c_tempdir d;
    d.mkdir("t");
    for (int i = 0; i < 40; ++i) {
        const std::string dir = "t/d" + std::to_string(i);
        d.mkdir(dir);
        for (int j = 0; j < 20; ++j)
            d.write(dir + "/f" + std::to_string(j), static_cast<std::size_t>(i + j));
    }
    const std::string t = d / "t";
    c_finf_main tree(QString::fromStdString(t) + u'/', nullptr);
    tree.m_root_create();
    c_update_host host;
    cur_flthread = new c_flthread(&tree, {}, QString(), &host);
    QStringList refused; // asked for after the scan took its last look
    for (int i = 0; i < 40; i += 3) {
        const std::string dir = "d" + std::to_string(i);
        d.write("t/" + dir + "/added", 1000);
        const QString path = tree.path + QString::fromStdString(dir);
        if (!cur_flthread || !cur_flthread->m_request_update({path}))
            refused.append(path);
        host.m_pump(5);
    }
    host.m_pump_until([] { return cur_flthread == nullptr; });
    if (!refused.isEmpty()) {
        cur_flthread = c_flthread::f_update(&tree, refused, {}, &host);
        host.m_pump_until([] { return cur_flthread == nullptr; });
    }
    c_scanned fresh(t);
    EXPECT_EQ(picture(tree), picture(fresh.tree));
}
