// Saved scans in the window: a file read by the ncdu reader becomes one more
// drive of the computer, read-only, reached through its own parsing path
// (platform/c_loaded_source.h), so nothing of it is ever looked up on this
// machine's disks.

#include "app/TMainForm.h"

#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "export/c_ncdu_reader.h"
#include "platform/c_loaded_source.h"
#include "scan/c_finf_main.h"
#include "scan/c_finfmain_list.h"
#include "shell/c_nmsp.h"
#include "shell/c_nmsp_main.h"
#include "shell/f_shell.h"
#include "ui/grid/c_fgrd.h"
#include "ui/tree/c_ftrv.h"

#include <QFileDialog>

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

void TMainForm::m_open_scan_ask()
{
    if (terminating_)
        return;
    const QString first = f_dir_or_documents(open_dir_);
    QString file;
    if (open_dialog) {
        file = open_dialog(first);
    } else {
        QFileDialog dlg(this);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDirectory(first);
        dlg.setNameFilters({s("スキャン結果 (*.json)"), s("すべてのファイル (*)")});
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return;
        file = dlg.selectedFiles().constFirst();
        open_dir_ = dlg.directory().absolutePath();
    }
    if (file.isEmpty() || terminating_)
        return;
    m_open_scan(file);
}

bool TMainForm::m_open_scan(const QString& file)
{
    if (!finfmain_list || !ftrv || terminating_ || file.isEmpty())
        return false;
    c_loaded_scans& scans = finfmain_list->m_loaded();
    int id = scans.m_find_file(file);
    if (!id) {
        c_waitcursor wait;
        c_ncdu_error error;
        std::unique_ptr<c_finf_main> tree = c_ncdu_reader::f_read_file(file, &error);
        if (!tree) {
            f_msgbox(error.m_text(file));
            return false;
        }
        id = scans.m_add(std::move(tree));
        if (!id)
            return false;
        m_computer_resync();
    }
    c_ftrv_item* item = m_loaded_item(f_loaded_root_path(id));
    if (!item)
        return false;
    ftrv->setCurrentItem(item);
    ftrv->m_timer_stop();
    ftrv->m_select_done();
    ftrv->m_scroll_to(item);
    ftrv->setFocus();
    m_enable_update();
    return true;
}

void TMainForm::m_computer_resync()
{
    c_nmsp_main* nm = f_nmspmain();
    c_nmsp* computer = nm ? nm->m_find_special(c_nmsp::special_computer) : nullptr;
    // Not listed yet: its first listing will show the new drive.
    if (!computer || !computer->readsub_done)
        return;
    // A drive unmounted since the computer was listed goes too.
    m_resync_node(computer);
}

c_ftrv_item* TMainForm::m_loaded_item(const QString& path)
{
    QString root;
    QByteArray rel;
    if (!ftrv || !f_loaded_path_split(path, nullptr, &root, &rel) || ftrv->topLevelItemCount() == 0)
        return nullptr;
    // Desktop, the computer, the drive: the virtual levels, then the folders
    // of the saved scan by their names.
    auto child_where = [this](c_ftrv_item* parent, auto&& pred) -> c_ftrv_item* {
        ftrv->m_expand_node(parent);
        for (int i = 0; i < parent->childCount(); ++i) {
            c_nmsp* n = c_ftrv::f_nmsp(parent->child(i));
            if (n && pred(n))
                return c_ftrv::f_item(parent->child(i));
        }
        return nullptr;
    };
    c_ftrv_item* item = c_ftrv::f_item(ftrv->topLevelItem(0));
    item = child_where(item, [](c_nmsp* n) { return n->special == c_nmsp::special_computer; });
    if (!item)
        return nullptr;
    item = child_where(item, [&](c_nmsp* n) { return n->m_path() == root; });
    for (const QByteArray& name : rel.split('/')) {
        if (!item || name.isEmpty())
            continue;
        item = child_where(item, [&](c_nmsp* n) { return n->m_raw_name() == name; });
    }
    return item;
}
