#pragma once
// Two file-information trees compared entry by entry: what the views show of
// each (kind, state, sizes, cluster sizes, counts, and as asked the last write
// time to the second and the attribute bits), children matched by name. The
// answer lists the differences; empty means the trees show the same.

#include "platform/c_dirlist.h"
#include "scan/c_finf.h"

#include <algorithm>
#include <string>
#include <vector>

struct c_compare_what {
    bool times = true;
    // Attribute bits compared (folder, reparse, hidden, read-only by default).
    std::uint32_t attr_mask = attr_directory | attr_reparse | attr_hidden | attr_readonly;
};

inline std::string f_tree_differences(const c_finf* a, const c_finf* b, const c_compare_what& what = {})
{
    std::string out;
    struct pair {
        const c_finf* a;
        const c_finf* b;
        std::string path;
    };
    std::vector<pair> todo{{a, b, "."}};
    const auto sorted = [](const c_finf* n) {
        std::vector<const c_finf*> v;
        for (const c_finf* c = n->m_child(); c; c = c->m_next())
            v.push_back(c);
        std::stable_sort(v.begin(), v.end(),
                         [](const c_finf* x, const c_finf* y) { return x->m_name_bytes() < y->m_name_bytes(); });
        return v;
    };
    while (!todo.empty() && out.size() < 4000) {
        const pair p = todo.back();
        todo.pop_back();
        const auto diff = [&](const char* what_differs, long long x, long long y) {
            if (x != y)
                out += p.path + ": " + what_differs + " " + std::to_string(x) + " vs " + std::to_string(y) + "\n";
        };
        diff("folder", p.a->m_dirchk(), p.b->m_dirchk());
        diff("state", p.a->m_state(), p.b->m_state());
        diff("size", p.a->m_size_real(), p.b->m_size_real());
        diff("cluster size", p.a->m_size_cluster(), p.b->m_size_cluster());
        diff("files", p.a->m_count_files(), p.b->m_count_files());
        diff("folders", p.a->m_count_folders(), p.b->m_count_folders());
        if (p.a->m_parent() && p.b->m_parent()) {
            diff("attributes", p.a->m_attr() & what.attr_mask, p.b->m_attr() & what.attr_mask);
            if (what.times)
                diff("last write (s)", p.a->m_t_write() / 1000, p.b->m_t_write() / 1000);
        }
        const auto ka = sorted(p.a), kb = sorted(p.b);
        diff("children", static_cast<long long>(ka.size()), static_cast<long long>(kb.size()));
        for (std::size_t i = 0; i < ka.size() && i < kb.size(); ++i) {
            const std::string name(ka[i]->m_name_bytes());
            if (ka[i]->m_name_bytes() != kb[i]->m_name_bytes()) {
                out += p.path + ": name " + name + " vs " + std::string(kb[i]->m_name_bytes()) + "\n";
                continue;
            }
            todo.push_back({ka[i], kb[i], p.path + "/" + name});
        }
    }
    return out;
}
