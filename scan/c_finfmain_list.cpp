#include "scan/c_finfmain_list.h"

#include "core/c_options.h"
#include "core/f_path.h"
#include "platform/c_mounttab.h"
#include "scan/c_dinf.h"
#include "scan/c_finf_main.h"
#include "scan/f_scan_path.h"

c_finfmain_list* finfmain_list = nullptr;

c_finfmain_list::~c_finfmain_list() { m_free_all(); }

c_finf_main* c_finfmain_list::m_get(const QString& root, bool create, c_nmsp* nmsp)
{
    // A saved scan is found by its own path only; none is ever made here.
    if (f_loaded_path_split(root, nullptr, nullptr, nullptr))
        return loaded_.m_tree_of(root);
    QString path = root;
    f_path_addsep(path);
    for (auto& t : trees_)
        if (f_path_equal(t->path, path))
            return t.get();
    if (!create)
        return nullptr;
    trees_.push_back(std::make_unique<c_finf_main>(path, nmsp));
    c_finf_main* tree = trees_.back().get();
    tree->m_root_create();
    return tree;
}

void c_finfmain_list::m_reset_path(const QString& path)
{
    if (path.isEmpty()) {
        m_free_all();
        return;
    }
    // The tree that holds the path, as the namespace finds it: a folder on a
    // mount inside the drive that is no drive of its own is in no tree.
    const QString root = f_scan_root_of(path);
    if (root.isEmpty())
        return;
    if (c_finf_main* tree = m_get(root, false, nullptr))
        tree->m_reset(path);
}

c_finf_main* c_finfmain_list::m_next_unread() const
{
    for (const auto& t : trees_) {
        if (t->failed || t->m_root_done())
            continue;
        bool on;
        if (!t->m_is_drive()) {
            on = opt::CheckNetworkSharedFolder;
        } else {
            switch (t->m_dinf()->type) {
            case drive_removable:
            case drive_cdrom: on = opt::CheckRemovableDrive; break;
            case drive_remote: on = opt::CheckNetworkDrive; break;
            default: on = opt::CheckLocalHardDrive; break;
            }
        }
        if (on)
            return t.get();
    }
    return nullptr;
}

void c_finfmain_list::m_free_all() { trees_.clear(); }

void f_finfmain_init()
{
    if (!finfmain_list)
        finfmain_list = new c_finfmain_list;
}

void f_finfmain_free()
{
    delete finfmain_list;
    finfmain_list = nullptr;
}

void f_finfmain_reset(const QString& path)
{
    if (finfmain_list)
        finfmain_list->m_reset_path(path);
}
