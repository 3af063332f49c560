#include "scan/c_finf_main.h"

#include "core/c_options.h"
#include "core/f_msg.h"
#include "core/f_name.h"
#include "core/f_path.h"
#include "platform/c_dirlist.h"
#include "scan/c_dinf.h"
#include "scan/c_flthread.h"
#include "scan/c_scan_host.h"

#include <cstring>
#include <new>
#include <thread>

c_finf_main::c_finf_main(const QString& root_path, c_nmsp* nmsp_node)
    : path(root_path),
      nmsp(nmsp_node),
      wait_time(std::chrono::steady_clock::now()),
      arena_(this),
      dinf_(std::make_unique<c_dinf>(root_path))
{
}

namespace {

std::atomic<std::uint64_t> generation{1};

} // namespace

std::uint64_t c_finf_main::f_generation() { return generation.load(std::memory_order_acquire); }

void c_finf_main::f_generation_bump() { generation.fetch_add(1, std::memory_order_acq_rel); }
c_finf_main::c_finf_main(const QString& root_path, const QString& file, loaded_tag)
    : path(root_path),
      nmsp(nullptr),
      wait_time(std::chrono::steady_clock::now()),
      loaded(true),
      loaded_from(file),
      arena_(this),
      dinf_(std::make_unique<c_dinf>())
{
}

c_finf_main::~c_finf_main()
{
    f_generation_bump();
    // The unlinked nodes live in the arena like the rest.
    graveyard_.clear();
    // Every node lives in the arena and owns nothing outside it: the whole tree
    // goes back to the system at once instead of node by node.
    m_forget_nodes();
    arena_.m_release_all();
}

c_finf* c_finf_main::m_make(bool with_dir, std::string_view name)
{
    if (name.size() > 0xFFFF)
        return nullptr;
    void* mem = arena_.m_alloc(c_finf::f_record_size(with_dir, name.size()));
    if (!mem)
        return nullptr;
    auto* n = new (mem) c_finf(with_dir, name.size());
    if (with_dir)
        new (n->m_dir()) c_finf::dir_part();
    if (name.size() >= 255) {
        const auto len = static_cast<std::uint16_t>(name.size());
        std::memcpy(n->m_name_area(), &len, sizeof len);
    }
    std::memcpy(n->m_name_ptr(), name.data(), name.size());
    return n;
}

c_finf* c_finf_main::m_root_create()
{
    if (m_top())
        f_interr(QStringLiteral("c_finf_main::m_root_create()"), 0, 0);
    QByteArray name = f_name_encode(path);
    c_finf* root = m_make(true, std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
    if (!root)
        return nullptr;
    return m_link(root, nullptr, 0);
}

c_finf* c_finf_main::m_node_new(c_finf* ref, int position)
{
    c_finf* n = m_make(true, {});
    if (!n)
        return nullptr;
    return m_link(n, ref, position);
}

c_finf* c_finf_main::m_node_add(c_finf* parent, c_finf* after, const c_dirent_info& e)
{
    c_finf* n = m_make((e.attr & c_finf::attr_dir) != 0, std::string_view(e.name, e.name_len));
    if (!n)
        return nullptr;
    n->m_fill(e);
    return after ? m_link(n, after, c_finf::link_after) : m_link(n, parent, c_finf::link_first_child);
}

qint64 c_finf_main::m_far_get(const c_finf* n, int which) const
{
    std::lock_guard<std::mutex> lock(far_mutex_);
    auto it = far_.find(f_far_key(n, which));
    // Gone: the time was being written back to a near one.
    return it == far_.end() ? time_none : it->second;
}

void c_finf_main::m_far_set(const c_finf* n, int which, qint64 ms)
{
    std::lock_guard<std::mutex> lock(far_mutex_);
    far_[f_far_key(n, which)] = ms;
}

void c_finf_main::m_far_drop(const c_finf* n, int which)
{
    std::lock_guard<std::mutex> lock(far_mutex_);
    for (int w = which < 0 ? 0 : which; w <= (which < 0 ? 2 : which); ++w)
        far_.erase(f_far_key(n, w));
}

QString c_finf_main::m_path_rel(const QString& fullpath) const
{
    if (loaded && !loaded_root.isEmpty()) {
        if (fullpath.startsWith(loaded_root))
            return fullpath.mid(loaded_root.size());
        if (f_path_equal(fullpath, loaded_root))
            return QString();
    }
    const qsizetype len = path.size();
    if (fullpath.size() >= len && f_path_equal(fullpath.left(len), path))
        return fullpath.mid(len);
    // The root path without its trailing separator names the root too.
    if (f_path_equal(fullpath, path))
        return QString();
    f_interr(QStringLiteral("c_finf_main::m_path_rel"), 0, 0);
    return QString();
}

c_finf* c_finf_main::m_find_node(const QString& fullpath) const
{
    // The rest is relative to the root, so its items are its names; walking them
    // in place keeps a lookup in a deep tree linear in the path's length.
    const QString rest = m_path_rel(fullpath);
    c_finf* cur = m_top();
    for (QStringView item : QStringView(rest).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (!cur)
            break;
        const QByteArray raw = f_name_encode(item);
        cur = cur->m_find_child_bytes(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    }
    return cur;
}

void c_finf_main::m_reset(const QString& fullpath)
{
    if (loaded)
        return;
    c_finf* n = m_find_node(fullpath);
    if (!n)
        return;
    f_generation_bump();
    failed = false;
    n->m_set_state(c_finf::st_unread);
    for (c_finf* p = n->m_parent(); p; p = p->m_parent())
        if (p->m_state() == c_finf::st_complete)
            p->m_set_state(c_finf::st_listed);
    n->m_clear();
    dinf_->valid = false;
}

void c_finf_main::m_bury()
{
    if (graveyard_.empty())
        return;
    f_generation_bump();
    for (c_finf* n : graveyard_)
        c_finf::f_destroy_unlinked(n);
    graveyard_.clear();
}

bool c_finf_main::m_is_drive() const
{
    return f_path_is_drive(path);
}

bool c_finf_main::m_root_done() const
{
    const c_finf* root = m_top();
    return root && root->m_done(true);
}

qint64 c_finf_main::m_cluster() const
{
    if (dinf_->valid)
        return dinf_->m_cluster_size();
    return opt::DefaultClusterSize.load(std::memory_order_relaxed);
}

void c_finf_main::m_pause()
{
    ++entry_count;
    // The callback the window asked for (a folder it shows now) does not wait
    // for the end of a folder of a million entries.
    if (entry_count % 4096 == 0) {
        if (c_flthread* th = c_flthread::f_self())
            th->m_step_within();
    }
    if (entry_count % 10 != 0)
        return;
    const double coefficient = opt::WaitCoefficient.load(std::memory_order_relaxed);
    if (!(coefficient > 1.0))
        return;
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (now - wait_time <= milliseconds(100))
        return;
    // Bursts of at least 100 ms, each followed by (coefficient - 1) x 100 ms of
    // rest: about 1/coefficient of full speed. A huge coefficient is capped so a
    // typing slip cannot park the scan for hours.
    const double rest_ms = std::min((coefficient - 1.0) * 100.0, 60000.0);
    // A stop request ends the rest: closing the window does not wait it out.
    if (c_flthread* th = c_flthread::f_self())
        th->m_rest(static_cast<long>(rest_ms));
    else
        std::this_thread::sleep_for(milliseconds(static_cast<long>(rest_ms)));
    wait_time = steady_clock::now();
}

c_flthread* c_finf_main::m_read_all(const QString& fullpath, std::function<void()> on_progress, c_scan_host* host,
                                    bool stop_after_target)
{
    // What a saved scan shows is what its file holds; this machine's disks have
    // nothing to add to it.
    if (loaded)
        return nullptr;
    failed = false;
    QString target = fullpath;
    f_path_addsep(target);
    // A drive that cannot be read (no medium, a share that is not mounted) is
    // not scanned.
    if (!dinf_->valid)
        dinf_->m_read(true);
    if (!dinf_->valid) {
        failed = true;
        return nullptr;
    }
    if (cur_flthread || !m_top()) {
        f_interr(QStringLiteral("c_finf_main::m_read_all"), 0, 0);
        return nullptr;
    }
    if (m_is_drive())
        host->m_monitor_start(path);
    return new c_flthread(this, std::move(on_progress), m_path_rel(target), host, stop_after_target);
}
