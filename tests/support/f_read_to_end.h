#pragma once
// Reading for the tests of the namespace, the panes and the window: a scan run
// to its end with its main-thread calls handled here, and a drive's namespace
// node with its children listed.

#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"
#include "shell/c_nmsp_main.h"

#include <gtest/gtest.h>

// Reads the whole tree on a scan thread and returns when the scan has ended.
inline void f_scan_to_end(c_finf_main* tree)
{
    c_main_queue host;
    cur_flthread = new c_flthread(tree, {}, QString(), &host);
    host.m_pump_until([] { return cur_flthread == nullptr; });
}

// The namespace node of a drive root (with its '/'), its children listed; the
// namespace is made, and the computer's children read, first.
inline c_nmsp* f_drive_node(const QString& root)
{
    if (!f_nmspmain())
        f_nmspmain_create();
    f_nmspmain()->m_init_readsub();
    c_nmsp* n = f_nmspmain()->m_find_nmsp(root);
    EXPECT_NE(n, nullptr) << root.toStdString();
    if (n) {
        EXPECT_TRUE(n->m_readsub_once());
    }
    return n;
}
