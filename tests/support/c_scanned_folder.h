#pragma once
// A file-information tree rooted at a fixture folder, read completely on a scan
// thread. The folder is no mount point, so its drive details are never valid
// and m_read_all would not start: the scan is started the way it would start it.

#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "scan/c_main_queue.h"

#include <QString>

#include <string>

struct c_scanned_folder {
    explicit c_scanned_folder(const std::string& dir)
        : tree(QString::fromStdString(dir) + u'/', nullptr)
    {
        tree.m_root_create();
        cur_flthread = new c_flthread(&tree, nullptr, QString(), &host);
        host.m_pump_until([] { return cur_flthread == nullptr; });
    }
    c_finf* top() const { return tree.m_top(); }
    c_finf* node(const std::string& rel) const { return tree.m_find_node(tree.path + QString::fromStdString(rel)); }

    c_finf_main tree;
    c_main_queue host;
};
