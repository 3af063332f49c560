#include "monitor/c_mon_list.h"

c_mon_list::~c_mon_list()
{
    // Every watcher is asked first, so they all end within the same second.
    m_stop_all();
    mons_.clear();
}

void c_mon_list::m_watch(const QString& root)
{
    for (auto& m : mons_) {
        if (m->path == root) {
            m->m_resume();
            return;
        }
    }
    mons_.push_back(std::make_unique<c_mon>(root, host_));
}

void c_mon_list::m_stop_all()
{
    for (auto& m : mons_)
        m->m_terminate();
}
