#include "export/c_ncdu_reader.h"

#include "core/f_loadstr.h"
#include "export/c_json_tokenizer.h"
#include "platform/c_dirlist.h"
#include "scan/c_finf.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using tk = c_json_tokenizer;

// A name longer than this cannot be a node's name (its length is 16 bits).
constexpr std::size_t name_max = 0xFFFF;
// Keys and the `excluded` value are short words; a longer one is none we know.
constexpr std::size_t word_keep = 16;
// Nesting inside a skipped value (metadata, unknown keys) costs one bit a level.
constexpr std::size_t skip_depth_max = std::size_t(1) << 24;

// One entry's object, as far as the tree takes anything from it.
struct c_info {
    std::string name;
    bool has_name = false;
    std::int64_t asize = 0;
    std::int64_t dsize = 0;
    std::int64_t mtime = 0;
    bool has_mtime = false;
    std::int64_t mode = 0;
    bool has_mode = false;
    bool read_error = false;
    bool notreg = false;
    bool excluded = false;
    bool other_fs = false; // excluded as another file system

    void m_clear()
    {
        name.clear();
        has_name = has_mtime = has_mode = read_error = notreg = excluded = other_fs = false;
        asize = dsize = mtime = mode = 0;
    }
};

// The keys the tree takes something from; every other key is read over.
enum c_key : int { key_other, key_name, key_asize, key_dsize, key_mtime, key_mode, key_read_error, key_notreg,
                   key_excluded };

c_key key_of(const std::string& k)
{
    // By length first: a million entries have some ten million keys.
    switch (k.size()) {
    case 4: return k == "name" ? key_name : k == "mode" ? key_mode : key_other;
    case 5: return k == "asize" ? key_asize : k == "dsize" ? key_dsize : k == "mtime" ? key_mtime : key_other;
    case 6: return k == "notreg" ? key_notreg : key_other;
    case 8: return k == "excluded" ? key_excluded : key_other;
    case 10: return k == "read_error" ? key_read_error : key_other;
    default: return key_other;
    }
}

// A folder whose array is open. `node` is null inside a folder that is not
// entered: what the file lists there is read over.
struct c_level {
    c_finf* node;
    c_finf* last; // the child added last, so each append is one link
    bool failed;
    // What m_sum will find, added up as the entries come, so that a file whose
    // figures pass 64 bits is refused before anything adds them.
    qint64 total = 0;
    qint64 clusters = 0;
};

class c_parser {
public:
    c_parser(QIODevice& in, const QString& file) : tk_(in), file_(file) {}

    std::unique_ptr<c_finf_main> m_run();

    c_ncdu_error error;

private:
    tk::kind m_tok(std::size_t keep = 0) { return k_ = tk_.m_next(keep); }
    bool m_fail(const QString& detail);
    bool m_fail_at(std::int64_t offset, std::int64_t line, std::int64_t column, const QString& detail);
    bool m_expected(const QString& what);
    bool m_skip_value();
    // At an object's key: checks the key and its colon, and moves on to the value.
    bool m_key_colon();
    bool m_info(bool root);
    bool m_number(std::int64_t* out, bool may_be_negative);
    bool m_bool(bool* out);
    bool m_add(const c_info& info, bool array);
    bool m_close();
    bool m_count(c_level& level, qint64 size, qint64 clusters);
    std::uint32_t m_attr(const c_info& info, bool dir) const;

    tk tk_;
    tk::kind k_ = tk::tk_eof;
    QString file_;
    c_info info_;
    std::unique_ptr<c_finf_main> tree_;
    std::vector<c_level> levels_;
    std::vector<bool> skip_stack_;
};

bool c_parser::m_fail_at(std::int64_t offset, std::int64_t line, std::int64_t column, const QString& detail)
{
    error.offset = offset;
    error.line = line;
    error.column = column;
    error.detail = detail;
    return false;
}

bool c_parser::m_fail(const QString& detail)
{
    return m_fail_at(tk_.m_offset(), tk_.m_line(), tk_.m_column(), detail);
}

bool c_parser::m_expected(const QString& what)
{
    if (k_ == tk::tk_error)
        return m_fail(tk_.m_error());
    if (k_ == tk::tk_eof)
        return m_fail(QStringLiteral("ファイルが途中で終わっています（%1 が必要です）").arg(what));
    return m_fail(QStringLiteral("%1 が必要な位置に %2 があります").arg(what, tk::f_describe(k_)));
}

bool c_parser::m_key_colon()
{
    if (k_ != tk::tk_string)
        return m_expected(QStringLiteral("キー（文字列）"));
    if (m_tok() != tk::tk_colon)
        return m_expected(QStringLiteral("':'"));
    m_tok();
    return true;
}

// Reads over the value whose first token is the current one, however deeply it
// nests, checking that it is well-formed JSON.
bool c_parser::m_skip_value()
{
    skip_stack_.clear();
    // Expecting a value; in an object, keys and colons come between.
    for (;;) {
        switch (k_) {
        case tk::tk_begin_array:
        case tk::tk_begin_object: {
            if (skip_stack_.size() >= skip_depth_max)
                return m_fail(QStringLiteral("入れ子が深すぎます"));
            const bool object = k_ == tk::tk_begin_object;
            skip_stack_.push_back(object);
            m_tok();
            if (k_ == (object ? tk::tk_end_object : tk::tk_end_array)) {
                skip_stack_.pop_back();
                break; // an empty container is a whole value
            }
            if (object && !m_key_colon())
                return false;
            continue; // the first element's value
        }
        case tk::tk_string:
        case tk::tk_number:
        case tk::tk_true:
        case tk::tk_false:
        case tk::tk_null:
            break;
        default:
            return m_expected(QStringLiteral("値"));
        }
        // A whole value ended: close what it completes.
        for (;;) {
            if (skip_stack_.empty())
                return true;
            const bool object = skip_stack_.back();
            m_tok();
            if (k_ == tk::tk_comma) {
                m_tok();
                if (object && !m_key_colon())
                    return false;
                break; // the next element's value
            }
            if (k_ != (object ? tk::tk_end_object : tk::tk_end_array))
                return m_expected(object ? QStringLiteral("',' か '}'") : QStringLiteral("',' か ']'"));
            skip_stack_.pop_back();
        }
    }
}

bool c_parser::m_number(std::int64_t* out, bool may_be_negative)
{
    const QString what = may_be_negative ? QStringLiteral("整数") : QStringLiteral("0 以上の整数");
    if (m_tok() != tk::tk_number)
        return m_expected(what);
    if (!tk_.m_integer())
        return m_fail(QStringLiteral("%1 が必要な位置に整数でない数値 %2 があります")
                          .arg(what, QString::fromLatin1(tk_.m_text().data(), qsizetype(tk_.m_text().size()))));
    if (!tk_.m_int64(out))
        return m_fail(QStringLiteral("数値が大きすぎます（%1%2）")
                          .arg(QString::fromLatin1(tk_.m_text().data(), qsizetype(tk_.m_text().size())),
                               tk_.m_cut() ? QStringLiteral("…") : QString()));
    if (*out < 0 && !may_be_negative)
        return m_fail(QStringLiteral("%1 が必要な位置に負の数があります").arg(what));
    return true;
}

bool c_parser::m_bool(bool* out)
{
    m_tok();
    if (k_ == tk::tk_true || k_ == tk::tk_false) {
        *out = k_ == tk::tk_true;
        return true;
    }
    return m_expected(QStringLiteral("true か false"));
}

// Reads the object that begins at the current token into info_.
bool c_parser::m_info(bool root)
{
    if (k_ != tk::tk_begin_object)
        return m_expected(QStringLiteral("'{'（ファイルかフォルダーの情報）"));
    info_.m_clear();
    m_tok(word_keep);
    if (k_ != tk::tk_end_object) {
        for (;;) {
            if (k_ != tk::tk_string)
                return m_expected(QStringLiteral("キー（文字列）"));
            const c_key key = tk_.m_cut() ? key_other : key_of(tk_.m_text());
            if (m_tok() != tk::tk_colon)
                return m_expected(QStringLiteral("':'"));
            bool ok = true;
            if (key == key_name) {
                if (m_tok(name_max + 1) != tk::tk_string)
                    return m_expected(QStringLiteral("名前（文字列）"));
                if (tk_.m_cut())
                    return m_fail(QStringLiteral("名前が長すぎます（%1 バイトまで）").arg(name_max));
                const std::string& n = tk_.m_text();
                const bool bad = root ? n.empty() || n.find('\0') != std::string::npos
                                      : n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos ||
                                            n.find('\0') != std::string::npos;
                if (bad)
                    return m_fail(root ? QStringLiteral("調べたフォルダーの名前が空か、NUL を含んでいます")
                                       : QStringLiteral("ファイル名として使えない名前です（空、\".\"、\"..\"、"
                                                        "'/' や NUL を含む名前）"));
                info_.name = n;
                info_.has_name = true;
            } else if (key == key_asize) {
                ok = m_number(&info_.asize, false);
                // Rounded up to whole clusters, a size must still be a figure.
                if (ok && tree_) {
                    const qint64 cluster = std::max<qint64>(1, tree_->m_cluster());
                    const qint64 whole = info_.asize / cluster + (info_.asize % cluster ? 1 : 0);
                    if (whole > std::numeric_limits<qint64>::max() / cluster)
                        return m_fail(QStringLiteral("数値が大きすぎます（%1）").arg(info_.asize));
                }
            } else if (key == key_dsize) {
                ok = m_number(&info_.dsize, false);
            } else if (key == key_mtime) {
                ok = m_number(&info_.mtime, true);
                info_.has_mtime = ok;
                // Kept in milliseconds: a time beyond that range is no time.
                if (ok && (info_.mtime > std::numeric_limits<std::int64_t>::max() / 1000 ||
                           info_.mtime < std::numeric_limits<std::int64_t>::min() / 1000))
                    return m_fail(QStringLiteral("時刻の数値が大きすぎます"));
            } else if (key == key_mode) {
                ok = m_number(&info_.mode, false);
                info_.has_mode = ok;
            } else if (key == key_read_error) {
                ok = m_bool(&info_.read_error);
            } else if (key == key_notreg) {
                ok = m_bool(&info_.notreg);
            } else if (key == key_excluded) {
                if (m_tok(word_keep) != tk::tk_string)
                    return m_expected(QStringLiteral("除外の種類（文字列）"));
                const std::string& why = tk_.m_text();
                info_.excluded = true;
                info_.other_fs = !tk_.m_cut() && (why == "othfs" || why == "otherfs" || why == "kernfs");
            } else {
                // ino, nlink, hlnkc, dev, uid, gid and whatever a later minor
                // version adds: nothing the tree keeps.
                m_tok();
                ok = m_skip_value();
            }
            if (!ok)
                return false;
            m_tok(word_keep);
            if (k_ == tk::tk_end_object)
                break;
            if (k_ != tk::tk_comma)
                return m_expected(QStringLiteral("',' か '}'"));
            m_tok(word_keep);
        }
    }
    if (!info_.has_name)
        return m_fail(QStringLiteral("名前（\"name\"）のないエントリーです"));
    return true;
}

std::uint32_t c_parser::m_attr(const c_info& info, bool dir) const
{
    std::uint32_t attr = dir ? std::uint32_t(attr_directory) : 0;
    if (!info.name.empty() && info.name[0] == '.')
        attr |= attr_hidden;
    if (info.has_mode && !(info.mode & S_IWUSR))
        attr |= attr_readonly;
    if (dir && (info.excluded || info.other_fs))
        attr |= attr_reparse;
    if (!dir && info.notreg && (!info.has_mode || (info.mode & S_IFMT) == S_IFLNK))
        attr |= attr_reparse;
    return attr;
}

bool c_parser::m_count(c_level& level, qint64 size, qint64 clusters)
{
    if (__builtin_add_overflow(level.total, size, &level.total) ||
        __builtin_add_overflow(level.clusters, clusters, &level.clusters))
        return m_fail(QStringLiteral("フォルダーのサイズの合計が大きすぎます"));
    return true;
}

// The entry of info_ below the innermost open folder; an array opens a level.
bool c_parser::m_add(const c_info& info, bool array)
{
    c_level& up = levels_.back();
    if (!up.node) {
        if (array)
            levels_.push_back({nullptr, nullptr, false});
        return true;
    }
    // Another file system stays a folder even where the file wrote it as an
    // object; any other excluded object is whatever it says it is.
    const bool dir = array || info.other_fs;
    c_dirent_info e;
    e.name = info.name.c_str();
    e.name_len = info.name.size();
    e.attr = m_attr(info, dir);
    e.size = info.asize;
    e.allocated = info.dsize;
    // No time in the file is no time, not 1970.
    e.t_write = info.has_mtime ? info.mtime * 1000 : time_none;
    c_finf* n = tree_->m_node_add(up.node, up.last, e);
    if (!n)
        return m_fail(f_loadstr(11009));
    up.last = n;
    if (!dir && !m_count(up, n->size, n->m_size_cluster()))
        return false;
    if (dir && (n->m_attr() & attr_reparse)) {
        // Not entered: complete with nothing in it, as the scan leaves a mount
        // point; anything the file lists inside is read over.
        n->m_set_state(c_finf::st_complete);
        if (array)
            levels_.push_back({nullptr, nullptr, false});
        return true;
    }
    if (array)
        levels_.push_back({n, nullptr, info.read_error});
    return true;
}

// Ends the innermost folder at its ']': summed and complete, or failed (and
// then not summed, adding nothing above, as a folder whose listing failed).
bool c_parser::m_close()
{
    const c_level level = levels_.back();
    levels_.pop_back();
    if (!level.node)
        return true;
    if (level.failed) {
        level.node->m_set_state(c_finf::st_failed);
        return true;
    }
    if (!levels_.empty() && levels_.back().node && !m_count(levels_.back(), level.total, level.clusters))
        return false;
    level.node->m_sum();
    level.node->m_set_state(c_finf::st_complete);
    return true;
}

std::unique_ptr<c_finf_main> c_parser::m_run()
{
    m_tok();
    if (k_ == tk::tk_eof) {
        m_fail(QStringLiteral("空のファイルです"));
        return nullptr;
    }
    if (k_ == tk::tk_error && tk_.m_io_error()) {
        m_fail(tk_.m_error());
        return nullptr;
    }
    if (k_ != tk::tk_begin_array) {
        m_fail(QStringLiteral("ncdu 形式のファイルではありません（'[' で始まっていません）"));
        return nullptr;
    }
    std::int64_t major = 0, minor = 0;
    if (!m_number(&major, true))
        return nullptr;
    const std::int64_t v_offset = tk_.m_offset(), v_line = tk_.m_line(), v_column = tk_.m_column();
    if (m_tok() != tk::tk_comma) {
        m_expected(QStringLiteral("','"));
        return nullptr;
    }
    if (!m_number(&minor, true))
        return nullptr;
    if (major != 1) {
        m_fail_at(v_offset, v_line, v_column,
                  QStringLiteral("対応していない形式のバージョン %1.%2 です（読めるのは 1.x です）").arg(major).arg(minor));
        return nullptr;
    }
    if (m_tok() != tk::tk_comma) {
        m_expected(QStringLiteral("','"));
        return nullptr;
    }
    m_tok();
    if (!m_skip_value()) // the metadata: who wrote the file, and when
        return nullptr;
    if (m_tok() != tk::tk_comma) {
        m_expected(QStringLiteral("','（調べたフォルダーの情報が続きます）"));
        return nullptr;
    }
    if (m_tok() != tk::tk_begin_array) {
        m_expected(QStringLiteral("'['（調べたフォルダー）"));
        return nullptr;
    }
    m_tok();
    if (!m_info(true))
        return nullptr;

    QString path = QString::fromUtf8(info_.name.data(), qsizetype(info_.name.size()));
    if (!path.endsWith(u'/'))
        path += u'/';
    tree_ = std::make_unique<c_finf_main>(path, file_, c_finf_main::loaded_tag{});
    c_finf* root = tree_->m_root_create();
    if (!root) {
        m_fail(f_loadstr(11009));
        return nullptr;
    }
    root->size = info_.asize;
    root->m_set_t_write(info_.has_mtime ? info_.mtime * 1000 : time_none);
    root->m_set_attr(m_attr(info_, true) & ~std::uint32_t(attr_reparse | attr_hidden));
    levels_.push_back({root, nullptr, info_.read_error});

    while (!levels_.empty()) {
        m_tok();
        if (k_ == tk::tk_end_array) {
            if (!m_close())
                return nullptr;
            continue;
        }
        if (k_ != tk::tk_comma) {
            m_expected(QStringLiteral("',' か ']'"));
            return nullptr;
        }
        m_tok();
        bool array = false;
        if (k_ == tk::tk_begin_array) {
            array = true;
            m_tok();
        } else if (k_ != tk::tk_begin_object) {
            m_expected(QStringLiteral("'{' か '['（ファイルかフォルダー）"));
            return nullptr;
        }
        if (!m_info(false) || !m_add(info_, array))
            return nullptr;
    }

    // A later minor version may add elements after the folder.
    for (;;) {
        m_tok();
        if (k_ != tk::tk_comma)
            break;
        m_tok();
        if (!m_skip_value())
            return nullptr;
    }
    if (k_ != tk::tk_end_array) {
        m_expected(QStringLiteral("']'（ファイルの終わり）"));
        return nullptr;
    }
    if (m_tok() != tk::tk_eof) {
        if (k_ == tk::tk_error)
            m_fail(tk_.m_error());
        else
            m_fail(QStringLiteral("データの終わりの後に %1 があります").arg(tk::f_describe(k_)));
        return nullptr;
    }
    return std::move(tree_);
}

} // namespace

QString c_ncdu_error::m_text(const QString& file) const
{
    if (offset < 0)
        return QStringLiteral("スキャン結果のファイルを開けませんでした。File=%1 ERR=%2").arg(file, detail);
    return QStringLiteral("スキャン結果のファイルを読み込めませんでした。File=%1（%2 行 %3 桁目、%4 バイト目）: %5")
        .arg(file)
        .arg(line)
        .arg(column)
        .arg(offset)
        .arg(detail);
}

std::unique_ptr<c_finf_main> c_ncdu_reader::f_read(QIODevice& in, const QString& file, c_ncdu_error* err)
{
    c_parser p(in, file);
    std::unique_ptr<c_finf_main> tree = p.m_run();
    if (!tree && err)
        *err = p.error;
    return tree;
}

std::unique_ptr<c_finf_main> c_ncdu_reader::f_read_file(const QString& file, c_ncdu_error* err)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (err) {
            *err = c_ncdu_error{};
            err->detail = in.errorString();
        }
        return nullptr;
    }
    return f_read(in, file, err);
}
