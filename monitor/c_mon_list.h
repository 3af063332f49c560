#pragma once
// Every folder watcher of the program, in the order they were made; the list
// owns them, and destroying it ends and waits for every watcher thread.
// Main thread only.

#include "monitor/c_mon.h"

#include <memory>
#include <vector>

class c_mon_host;

class c_mon_list {
public:
    explicit c_mon_list(c_mon_host* host) : host_(host) {}
    ~c_mon_list();
    c_mon_list(const c_mon_list&) = delete;
    c_mon_list& operator=(const c_mon_list&) = delete;

    // Resumes the watcher of exactly this path (letter case counts), or starts one.
    void m_watch(const QString& root);
    // Asks every watcher to end and wakes it.
    void m_stop_all();

    int m_count() const { return static_cast<int>(mons_.size()); }
    c_mon* m_at(int i) const { return mons_[static_cast<std::size_t>(i)].get(); }

private:
    c_mon_host* host_;
    std::vector<std::unique_ptr<c_mon>> mons_;
};
