#pragma once
// Every file-information tree of the program, one per scanned root (a drive root
// or a network share), in the order they were made; the list owns them. It
// also owns the saved scans opened in the window (m_loaded), which are no
// scanned roots: they are never made, scanned or dropped here, and only
// their own parsing paths find them.
//
// Main thread only. Trees are reset or freed only while no scan works on them.

#include "scan/c_loaded_scans.h"

#include <QString>

#include <memory>
#include <vector>

class c_finf_main;
class c_nmsp;

class c_finfmain_list {
public:
    c_finfmain_list() = default;
    ~c_finfmain_list();
    c_finfmain_list(const c_finfmain_list&) = delete;
    c_finfmain_list& operator=(const c_finfmain_list&) = delete;

    // The tree of a root path (a trailing '/' is added); made, with its root
    // node, when `create` is set and there is none. The root of a saved
    // scan's parsing path gives that scan's tree, or null: none is made.
    c_finf_main* m_get(const QString& root, bool create, c_nmsp* nmsp);
    // Marks a changed folder for re-reading; an empty path drops every
    // scanned tree (the saved scans stay).
    void m_reset_path(const QString& path);
    // The next tree to scan in the background: not failed, root not done, and
    // its kind switched on in the options.
    c_finf_main* m_next_unread() const;
    void m_free_all();

    int m_count() const { return static_cast<int>(trees_.size()); }
    c_finf_main* m_at(int i) const { return trees_[static_cast<std::size_t>(i)].get(); }

    c_loaded_scans& m_loaded() { return loaded_; }
    const c_loaded_scans& m_loaded() const { return loaded_; }

private:
    std::vector<std::unique_ptr<c_finf_main>> trees_;
    c_loaded_scans loaded_;
};

// The one list of the program; null before f_finfmain_init and after f_finfmain_free.
extern c_finfmain_list* finfmain_list;
void f_finfmain_init();
void f_finfmain_free();
void f_finfmain_reset(const QString& path);
