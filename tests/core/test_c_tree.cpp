/*
 * Checks how a linked tree is built, walked, cleared and destroyed, by having its nodes write each
 * clear and each destruction into a shared log that is compared as a string. An event is two
 * characters, 'c' or 'd' and then the node's name, so "d1da" means that node 1 went before node a.
 * The link tests compare the pre-order walk with an expected string instead. Two tests use a
 * million nodes to catch recursion and slow appending, and the last one reads the chain while
 * another thread extends it.
 */
#include "core/c_tree.h"
#include "tests/support/c_msg_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A node that records the order in which nodes are cleared and destroyed.
struct t_node;
struct t_log {
    std::string events;
};

struct t_node : c_tree<t_node> {
    t_node(t_log* l, char n) : log(l), name(n) {}
    void m_clear()
    {
        log->events += 'c';
        log->events += name;
        c_tree::m_clear();
    }
    static void f_dispose(t_node* n)
    {
        // The log entry comes before the delete, since both the name and the log pointer are read
        // from the node.
        n->log->events += 'd';
        n->log->events += n->name;
        delete n;
    }
    t_log* log;
    char name;
};

struct t_tree : c_tree_main<t_node> {
    // Without a log from the caller, `log` refers to the tree's own one; a test that reads events
    // after the tree is gone must pass a log that outlives it.
    explicit t_tree(t_log* l = nullptr) : log(l ? *l : own) {}
    // The nodes log into `own`, which goes before the base destructor runs.
    ~t_tree() override { m_destroy_all(); }
    t_node* add(char name, t_node* ref, int pos) { return m_link(new t_node(&log, name), ref, pos); }
    t_log own;
    t_log& log;
};

std::string names(const std::vector<t_node*>& v)
{
    std::string s;
    for (auto* n : v)
        s += n->name;
    return s;
}

std::string preorder(const t_tree& t)
{
    std::string s;
    for (t_node* n = t.m_top(); n; n = n->m_next_all())
        s += n->name;
    return s;
}

} // namespace

TEST(c_tree, empty_tree_has_no_top_and_destroys_nothing)
{
    t_log log;
    {
        t_tree t(&log);
        EXPECT_EQ(t.m_top(), nullptr);
    }
    EXPECT_EQ(log.events, "");
}

// Position 1 puts a node first among the reference's children, 2 puts it last, and 3 puts it right
// after the reference as a sibling. Under r, b is followed by a in front, d at the end and c after
// b, which gives a, b, c, d.
TEST(c_tree, link_positions)
{
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    EXPECT_EQ(r->m_lastchild(), nullptr);
    t_node* b = t.add('b', r, 2);
    EXPECT_EQ(r->m_child(), b) << "position 2 under a leaf makes the only child";
    EXPECT_EQ(r->m_lastchild(), b);
    t_node* a = t.add('a', r, 1);
    EXPECT_EQ(r->m_child(), a) << "position 1 comes before the old first child";
    t_node* d = t.add('d', r, 2);
    t.add('c', b, 3);
    EXPECT_EQ(r->m_lastchild(), d);
    t_node* s = t.add('s', r, 3);
    EXPECT_EQ(s->m_parent(), nullptr) << "after a top-level node is top level";
    EXPECT_EQ(r->m_next(), s);
    t_node* q = t.add('q', nullptr, 2);
    EXPECT_EQ(t.m_top(), q) << "no reference: first of the top level";
    EXPECT_EQ(preorder(t), "qrabcds");
    for (t_node* n : {a, b, d})
        EXPECT_EQ(n->m_parent(), r);
}

TEST(c_tree, walks_and_levels)
{
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    t_node* a = t.add('a', r, 2);
    t_node* a1 = t.add('1', a, 2);
    t_node* a2 = t.add('2', a1, 3);
    t_node* b = t.add('b', a, 3);
    EXPECT_EQ(r->m_level(), 1);
    EXPECT_EQ(a2->m_level(), 3);
    EXPECT_EQ(a2->m_next_all(), b) << "a leaf without next sibling goes to the ancestor's sibling";
    EXPECT_EQ(a->m_next_skip(), b);
    EXPECT_EQ(b->m_next_all(), nullptr) << "last node in pre-order";
    EXPECT_EQ(r->m_next_skip(), nullptr);
}

TEST(c_tree, path_to)
{
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    t_node* a = t.add('a', r, 2);
    t_node* g = t.add('g', a, 2);
    t_node* x = t.add('x', r, 2);
    // The list starts with an unrelated node, so the empty result below also shows that old
    // content is dropped rather than appended to.
    std::vector<t_node*> list{x};
    c_msg_recorder rec;

    t_node::m_path_to(g, g, list);
    EXPECT_TRUE(list.empty()) << "the node itself as stop gives nothing";
    // The stop node is left out and the path runs downwards: from g up to r gives "ag".
    t_node::m_path_to(r, g, list);
    EXPECT_EQ(names(list), "ag");
    EXPECT_TRUE(rec.texts.isEmpty());

    t_node::m_path_to(x, g, list);
    EXPECT_EQ(names(list), "rag") << "a stop that is no ancestor gives the whole chain";
    ASSERT_EQ(rec.texts.size(), 1);
    EXPECT_EQ(rec.texts[0], QString::fromUtf8("内部エラー: func=m_path_to code1=0 code2= 0"));
}

TEST(c_tree, clear_destroys_every_node_below_children_first)
{
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    t_node* a = t.add('a', r, 2);
    t.add('1', a, 2);
    t.add('b', a, 3);
    t.log.events.clear();
    r->m_clear();
    EXPECT_EQ(r->m_child(), nullptr);
    EXPECT_EQ(t.m_top(), r) << "the cleared node stays linked";
    // r's own m_clear ran (cr); below it every node is destroyed once, after
    // its children, with no hook of its own.
    EXPECT_EQ(t.log.events, "crd1dadb");
}

TEST(c_tree, clear_if_keeps_the_others_in_order)
{
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    t_node* last = t.add('a', r, 2);
    for (char c : std::string("XbYcZ"))
        last = t.add(c, last, 3);
    // The first child is a and its next sibling is X, so the children are a, X, b, Y, c, Z with 1
    // below X.
    t.add('1', r->m_child()->m_next(), 2); // below X
    t.log.events.clear();
    // The result counts the matching children X, Y and Z, not node 1, which is destroyed along
    // with X.
    EXPECT_EQ(r->m_clear_if([](t_node* n) { return n->name >= 'X' && n->name <= 'Z'; }), 3);
    EXPECT_EQ(preorder(t), "rabc");
    EXPECT_EQ(t.log.events, "d1dXdYdZ");
    // Z was the last child and is gone, so the last-child link has to move back to c.
    EXPECT_EQ(r->m_lastchild()->name, 'c');
    EXPECT_EQ(r->m_clear_if([](t_node*) { return true; }), 3);
    EXPECT_EQ(r->m_child(), nullptr);
}

TEST(c_tree, a_chain_a_million_deep_is_cleared_and_destroyed_without_recursion)
{
    // Recursing once per level would overflow the stack long before this.
    t_log log;
    {
        t_tree t(&log);
        t_node* r = t.add('r', nullptr, 0);
        t_node* n = r;
        for (int i = 0; i < 1000000; ++i)
            n = t.add('x', n, 2);
        t_node* mid = r->m_child();
        // The first child of r is one step down and the loop adds ten, so mid is the 11th node
        // below r and 1000000 - 11 = 999989 nodes hang under it.
        for (int i = 0; i < 10; ++i)
            mid = mid->m_child();
        log.events.clear();
        mid->m_clear();
        EXPECT_EQ(mid->m_child(), nullptr);
        EXPECT_EQ(log.events.size(), std::size_t(2 * (1000000 - 11)) + 2) << "every node below once, and mid's own hook";
        // A cleared node must take children again, and the tree then has a fresh deep chain to
        // destroy at the end of the scope.
        for (int i = 0; i < 1000; ++i)
            mid = t.add('y', mid, 2);
    }
    EXPECT_EQ(log.events.back(), 'r') << "the tree's destruction ends with the top node";
}

TEST(c_tree, destroying_the_tree_destroys_every_node_children_first)
{
    // Declared outside the inner scope because the events are read after the tree's destructor has
    // run.
    t_log log;
    {
        t_tree t(&log);
        t_node* r = t.add('r', nullptr, 0);
        t.add('a', r, 2);
        t.add('s', r, 3);
        log.events.clear();
    }
    // No hook runs for a node being destroyed; children go before their parent.
    EXPECT_EQ(log.events, "dadrds");
}

TEST(c_tree, appending_after_the_last_added_is_linear)
{
    // A million appends after the last node added: quadratic linking would not
    // finish; the chain keeps link order.
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    t_node* last = t.add('0', r, 2);
    for (int i = 1; i < 1000000; ++i)
        last = t.add('x', last, 3);
    int count = 0;
    for (t_node* c = r->m_child(); c; c = c->m_next())
        ++count;
    EXPECT_EQ(count, 1000000);
    EXPECT_EQ(r->m_child()->name, '0');
    // Each append after a sibling must also move the parent's last-child link, not just the chain.
    EXPECT_EQ(r->m_lastchild(), last);
}

TEST(c_tree, reader_sees_only_filled_nodes_while_a_writer_appends)
{
    // One writer appends while another thread walks the chain: each node it
    // reaches must be complete (its name set before it was published).
    t_tree t;
    t_node* r = t.add('r', nullptr, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        t_node* last = nullptr;
        for (int i = 0; i < 20000; ++i) {
            // Creating and linking a node writes nothing to the log string, so the two threads do
            // not race on it.
            auto* n = new t_node(&t.log, 'k');
            last = last ? t.m_link(n, last, 3) : t.m_link(n, r, 2);
        }
        // Paired with the acquire load in the reader's loop: once the reader sees true, it also
        // sees every node linked before the store.
        done.store(true, std::memory_order_release);
    });
    long seen = 0;
    bool bad = false;
    // The `seen == 0` part forces another walk if the writer finished before the reader met a
    // single node; otherwise the test could pass without having looked at any.
    while (!done.load(std::memory_order_acquire) || seen == 0) {
        seen = 0;
        for (t_node* c = r->m_child(); c; c = c->m_next()) {
            bad |= c->name != 'k' || c->m_parent() != r;
            ++seen;
        }
    }
    // The writer uses t and r by reference, so it must be finished before they go out of scope;
    // destroying a joinable thread would also end the program.
    writer.join();
    EXPECT_FALSE(bad);
}
