#pragma once
// The intrusive tree under the file-information trees and the namespace tree.
//
// A node carries its own links (next sibling, first child, parent); there is no
// link record, no child count and no back link to the previous sibling. The tree
// owner holds the top-level chain. Children stay in the order they were linked.
//
// The two trees built on it differ a lot in size: a file-information tree may hold
// tens of millions of nodes, so the container adds no virtual table and no owner
// field to a node. It is a template over the concrete node type (Node derives from
// c_tree<Node>); the node type supplies
//   - `static void f_dispose(Node*)`, which destroys one node whose children are
//     already gone or handed on (it decides where the memory goes back to),
// and answers `m_owner()` in its own way. A node type may hide m_clear with its
// own, which calls this one; the nodes of a destroyed subtree only see
// f_dispose (children before their parent), so destroying a chain a million
// levels deep takes no stack.
//
// Where the links are kept is the node type's choice (the second parameter):
// plain pointers by default; a node type with millions of instances may keep
// them smaller, or keep the child link only where children can be. The policy
// class is a base of c_tree and supplies, for its node type,
//   m_link_next / m_link_set_next, m_link_child / m_link_set_child (atomic, with
//   the memory order given), m_link_parent / m_link_set_parent (plain).
//
// Threads: one thread at a time writes a tree (links, clears); other threads may
// read `next` and `child` while it appends. Both are atomic: a node is complete
// (its own links and data set) before a release store makes it reachable, and
// readers load with acquire. `parent` never changes after linking, so it is a plain
// field. Clearing is not safe against readers: whoever clears must know that no
// other thread is inside that subtree.

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/f_msg.h"

template <class Node>
class c_tree_main;

// Links as pointers in the node.
template <class Node>
class c_tree_ptr_links {
protected:
    ~c_tree_ptr_links() = default;

    Node* m_link_next(std::memory_order o) const { return next_.load(o); }
    void m_link_set_next(Node* n, std::memory_order o) { next_.store(n, o); }
    Node* m_link_child(std::memory_order o) const { return child_.load(o); }
    void m_link_set_child(Node* n, std::memory_order o) { child_.store(n, o); }
    Node* m_link_parent() const { return parent_; }
    void m_link_set_parent(Node* p) { parent_ = p; }

private:
    std::atomic<Node*> next_{nullptr};
    std::atomic<Node*> child_{nullptr};
    Node* parent_ = nullptr;
};

template <class Node, class Links = c_tree_ptr_links<Node>>
class c_tree : public Links {
public:
    using tree_type = c_tree;

    // Position codes of c_tree_main::m_link.
    enum : int { link_first_child = 1, link_last_child = 2, link_after = 3 };

    c_tree() = default;
    c_tree(const c_tree&) = delete;
    c_tree& operator=(const c_tree&) = delete;

    Node* m_next() const { return this->m_link_next(std::memory_order_acquire); }
    Node* m_child() const { return this->m_link_child(std::memory_order_acquire); }
    Node* m_parent() const { return this->m_link_parent(); }

    // Last node of the child chain; walks the chain.
    Node* m_lastchild() const
    {
        Node* c = m_child();
        if (!c)
            return nullptr;
        while (Node* n = c->m_next())
            c = n;
        return c;
    }

    // Next node in pre-order that is not inside this node's subtree.
    Node* m_next_skip() const
    {
        const c_tree* t = this;
        while (t) {
            if (Node* n = t->m_next())
                return n;
            t = t->m_parent();
        }
        return nullptr;
    }

    // Pre-order successor.
    Node* m_next_all() const
    {
        if (Node* c = m_child())
            return c;
        return m_next_skip();
    }

    // 1 for a top-level node.
    int m_level() const
    {
        int level = 1;
        for (const Node* p = m_parent(); p; p = p->m_parent())
            ++level;
        return level;
    }

    // Fills `list` with the chain from just below `stop` down to `node`. When `stop`
    // is not an ancestor the chain runs from the top level and an internal error is
    // shown: a caller asked for a path that does not exist.
    static void m_path_to(const Node* stop, Node* node, std::vector<Node*>& list)
    {
        list.clear();
        Node* cur = node;
        while (cur && cur != stop) {
            list.push_back(cur);
            cur = cur->m_parent();
        }
        std::reverse(list.begin(), list.end());
        if (!cur)
            f_interr("m_path_to", 0, 0);
    }

    // Destroys every child with its subtree; the node itself stays linked.
    void m_clear() { m_clear_children(); }

    // Destroys the children for which `drop(child)` is true, each with its
    // subtree, and keeps the others linked in their order. Returns how many
    // went. Whoever calls it must know that no other thread reads this node's
    // children.
    template <class Pred>
    int m_clear_if(Pred drop)
    {
        int dropped = 0;
        Node* keep_first = nullptr;
        Node* keep_last = nullptr;
        Node* c = this->m_link_child(std::memory_order_relaxed);
        while (c) {
            c_tree* t = c;
            Node* next = t->m_link_next(std::memory_order_relaxed);
            t->m_link_set_next(nullptr, std::memory_order_relaxed);
            if (drop(c)) {
                f_destroy_chain(c);
                ++dropped;
            } else {
                if (keep_last)
                    static_cast<c_tree*>(keep_last)->m_link_set_next(c, std::memory_order_release);
                else
                    keep_first = c;
                keep_last = c;
            }
            c = next;
        }
        this->m_link_set_child(keep_first, std::memory_order_release);
        return dropped;
    }

    // Takes `child` (whose previous sibling is `prev`, null for the first) out
    // of this node's chain without destroying it. The child keeps its own
    // links, so a reader standing on it goes on along the chain, and it stays
    // valid until whoever unlinked it has it destroyed (f_destroy_unlinked)
    // once no reader can be there any more. Only the thread that writes the
    // tree unlinks.
    void m_unlink_child(Node* prev, Node* child)
    {
        Node* next = static_cast<c_tree*>(child)->m_link_next(std::memory_order_relaxed);
        if (prev)
            static_cast<c_tree*>(prev)->m_link_set_next(next, std::memory_order_release);
        else
            this->m_link_set_child(next, std::memory_order_release);
    }

    // Destroys a node taken out by m_unlink_child, with its subtree.
    static void f_destroy_unlinked(Node* n)
    {
        static_cast<c_tree*>(n)->m_link_set_next(nullptr, std::memory_order_relaxed);
        f_destroy_chain(n);
    }

protected:
    ~c_tree() = default;

    void m_clear_children()
    {
        Node* c = this->m_link_child(std::memory_order_relaxed);
        this->m_link_set_child(nullptr, std::memory_order_release);
        f_destroy_chain(c);
    }

    // Destroys a sibling chain with every subtree below it, children before
    // their parent, in a loop rather than a recursion: it goes down to a node
    // without children, destroys it, and goes on with its next sibling or, at
    // the end of a chain, with the parent whose children are now all gone.
    static void f_destroy_chain(Node* first)
    {
        if (!first)
            return;
        const Node* stop = static_cast<c_tree*>(first)->m_link_parent();
        Node* n = first;
        while (n) {
            while (Node* k = static_cast<c_tree*>(n)->m_link_child(std::memory_order_relaxed))
                n = k;
            c_tree* t = n;
            Node* next = t->m_link_next(std::memory_order_relaxed);
            Node* up = t->m_link_parent();
            Node::f_dispose(n);
            if (next) {
                n = next;
            } else if (up != stop) {
                static_cast<c_tree*>(up)->m_link_set_child(nullptr, std::memory_order_relaxed);
                n = up;
            } else {
                n = nullptr;
            }
        }
    }

private:
    friend class c_tree_main<Node>;
};

template <class Node>
class c_tree_main {
public:
    c_tree_main() = default;
    c_tree_main(const c_tree_main&) = delete;
    c_tree_main& operator=(const c_tree_main&) = delete;

    // Destroys every top-level node with its subtree. A derived tree that releases
    // its nodes in bulk sets top to null first.
    virtual ~c_tree_main() { m_destroy_all(); }

    Node* m_top() const { return top_.load(std::memory_order_acquire); }

    // Links a fresh node into this tree and returns it. With a null reference node
    // the node becomes the first of the top level. Position 2 walks the reference
    // node's children; a caller appending many children in order links each after
    // the last one it added (position 3) and appends in O(1).
    Node* m_link(Node* node, Node* ref, int position)
    {
        using T = typename Node::tree_type;
        T* n = node;
        if (!ref) {
            n->m_link_set_parent(nullptr);
            n->m_link_set_next(top_.load(std::memory_order_relaxed), std::memory_order_relaxed);
            top_.store(node, std::memory_order_release);
            return node;
        }
        T* r = ref;
        switch (position) {
        case T::link_first_child:
            n->m_link_set_parent(ref);
            n->m_link_set_next(r->m_link_child(std::memory_order_relaxed), std::memory_order_relaxed);
            r->m_link_set_child(node, std::memory_order_release);
            break;
        case T::link_last_child: {
            n->m_link_set_parent(ref);
            n->m_link_set_next(nullptr, std::memory_order_relaxed);
            Node* last = r->m_lastchild();
            if (last)
                static_cast<T*>(last)->m_link_set_next(node, std::memory_order_release);
            else
                r->m_link_set_child(node, std::memory_order_release);
            break;
        }
        case T::link_after:
            n->m_link_set_parent(r->m_link_parent());
            n->m_link_set_next(r->m_link_next(std::memory_order_relaxed), std::memory_order_relaxed);
            r->m_link_set_next(node, std::memory_order_release);
            break;
        default:
            // Not a position: the node stays unlinked and is the caller's to free.
            f_interr("c_tree_main::m_link", position, 0);
            break;
        }
        return node;
    }

protected:
    // Destroys all nodes; top becomes null.
    void m_destroy_all()
    {
        Node* n = top_.load(std::memory_order_relaxed);
        top_.store(nullptr, std::memory_order_release);
        Node::tree_type::f_destroy_chain(n);
    }

    // For a derived tree that has released every node itself.
    void m_forget_nodes() { top_.store(nullptr, std::memory_order_release); }

private:
    std::atomic<Node*> top_{nullptr};
};
