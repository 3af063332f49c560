#pragma once
// A file-information tree built in memory (no disk, no scan), for the tests and
// benchmarks of what reads trees: folders and files added by hand, folders
// marked complete bottom-up with their sums as the scan would leave them.
//
// Threads: made and changed on one thread; readers follow c_finf's rules.

#include "platform/c_dirlist.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"

#include <string>
#include <unordered_map>
#include <vector>

class c_mem_tree {
public:
    // Rooted at a path that is no mount point: its drive details are never
    // read. The root is listed (not complete) until m_complete.
    explicit c_mem_tree(const QString& path = QStringLiteral("/nowhere/root/"))
        : tree(path, nullptr)
    {
        root = tree.m_root_create();
        root->m_set_state(c_finf::st_listed);
    }

    // Appends an entry after the last one added to that folder.
    c_finf* m_add(c_finf* parent, const std::string& name, std::uint32_t attr, qint64 size)
    {
        c_dirent_info e;
        e.name = name.c_str();
        e.name_len = name.size();
        e.attr = attr;
        e.size = size;
        auto it = last_.find(parent);
        c_finf* after = it != last_.end() ? it->second : parent->m_lastchild();
        c_finf* n = tree.m_node_add(parent, after, e);
        last_[parent] = n;
        return n;
    }
    // A folder, listed (its entries are there, not everything below is read).
    c_finf* m_dir(c_finf* parent, const std::string& name)
    {
        c_finf* d = m_add(parent, name, c_finf::attr_dir, 0);
        d->m_set_state(c_finf::st_listed);
        return d;
    }
    c_finf* m_file(c_finf* parent, const std::string& name, qint64 size) { return m_add(parent, name, 0, size); }

    // Marks a folder and every listed folder below it complete, with their sums,
    // bottom-up; failed and unread folders stay as they are. No recursion, so
    // deep chains are fine.
    static void m_complete(c_finf* top)
    {
        std::vector<c_finf*> order;
        std::vector<c_finf*> stack{top};
        while (!stack.empty()) {
            c_finf* n = stack.back();
            stack.pop_back();
            if (n->m_state() != c_finf::st_listed)
                continue;
            order.push_back(n);
            for (c_finf* c = n->m_child(); c; c = c->m_next())
                if (c->m_dirchk())
                    stack.push_back(c);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            (*it)->m_sum();
            (*it)->m_set_state(c_finf::st_complete);
        }
    }
    void m_complete() { m_complete(root); }

    c_finf_main tree;
    c_finf* root = nullptr;

private:
    std::unordered_map<c_finf*, c_finf*> last_;
};
