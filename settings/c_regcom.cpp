#include "settings/c_regcom.h"

#include "core/f_msg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

constexpr int msg_store_access = 11001;
// A settings file is a few kilobytes; anything past this is not ours and is
// ignored rather than read into memory whole.
constexpr qint64 max_file_bytes = 16 * 1024 * 1024;

bool is_hex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Parses exactly `count` hex digits at `at`.
bool parse_hex(QStringView s, qsizetype at, int count, uint64_t& out)
{
    if (at + count > s.size())
        return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
        QChar c = s[at + i];
        if (!is_hex(c))
            return false;
        int d = c <= u'9' ? c.unicode() - u'0' : (c.unicode() | 0x20) - u'a' + 10;
        out = out << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

QString hex(uint64_t v, int digits)
{
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0'));
}

// Only spaces, tabs and a CR of a CR LF line end are layout; any other blank
// character (an ideographic space, say) belongs to the name or text.
QStringView trim_layout(QStringView s)
{
    auto layout = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    qsizetype b = 0, e = s.size();
    while (b < e && layout(s[b]))
        ++b;
    while (e > b && layout(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Names get every character escaped that the line syntax gives a meaning; texts
// are quoted, so only the quote itself needs it. A UTF-16 unit that is not part
// of a valid pair is kept as \uHHHH so that every QString comes back unchanged.
QString escape(const QString& s, bool is_name)
{
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = s[i];
        char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
        } else if (c.isSurrogate()) {
            out += QStringLiteral("\\u") + hex(u, 4);
        } else if (u == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x") + hex(u, 2);
        } else if (u == u'"' && !is_name) {
            out += QStringLiteral("\\\"");
        } else if (is_name && (QStringView(u"=/[]#;\"").contains(c) || (u == u' ' && (i == 0 || i == n - 1)))) {
            out += QStringLiteral("\\x") + hex(u, 2);
        } else {
            out += c;
        }
    }
    return out;
}

// The reverse of escape; false on an unknown or cut-off escape, and in a text
// on a bare quote.
bool unescape(QStringView s, bool is_name, QString& out)
{
    out.clear();
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = s[i];
        if (c == u'"' && !is_name)
            return false;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= n)
            return false;
        uint64_t v = 0;
        switch (s[i].unicode()) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'x':
            if (!parse_hex(s, i + 1, 2, v))
                return false;
            out += QChar(static_cast<char16_t>(v));
            i += 2;
            break;
        case u'u':
            if (!parse_hex(s, i + 1, 4, v))
                return false;
            out += QChar(static_cast<char16_t>(v));
            i += 4;
            break;
        default:
            return false;
        }
    }
    return true;
}

// A 32-bit signed decimal and nothing else: no sign but '-', no blanks inside,
// no hex, nothing out of range.
bool parse_int32(QStringView s, int32_t& out)
{
    qsizetype i = 0;
    bool negative = !s.isEmpty() && s[0] == u'-';
    if (negative)
        ++i;
    if (i >= s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        QChar c = s[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool is_type_name(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

bool same_name(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool same_path(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same_name(a[i], b[i]))
            return false;
    return true;
}

} // namespace

c_regcom::c_regcom(const QString& maker, const QString& version, const QString& product)
    : maker_(maker), version_(version), product_(product),
      path_(f_config_home() + u'/' + maker + u'/' + product + QStringLiteral(".conf"))
{
}

c_regcom::~c_regcom()
{
    // Going away with a key open closes it, and so saves what was written to it.
    if (open_key_ >= 0)
        m_key_close();
}

QString c_regcom::f_config_home()
{
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules say a relative path is to be ignored.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(home);
}

void c_regcom::m_store_failed()
{
    // One box for a start and one for a close: the keys opened and closed in
    // between fail for the same reason, and the user needs to hear it once.
    if (store_msg_shown_)
        return;
    store_msg_shown_ = true;
    f_msg(msg_store_access);
}

bool c_regcom::m_open_section(const QString& section)
{
    if (open_key_ >= 0)
        m_key_close();
    if (!loaded_ && !m_load()) {
        m_store_failed();
        return false;
    }
    if (version_.isEmpty() || section.isEmpty()) {
        m_store_failed();
        return false;
    }
    // Every key on the way exists in the tree, as the registry creates each one.
    m_key_index({version_}, true);
    open_key_ = m_key_index({version_, section}, true);
    return true;
}

bool c_regcom::m_open_sub(const QString& name)
{
    if (open_key_ < 0) {
        f_interr(QStringLiteral("c_regcom::m_open_sub"), 0, 0);
        return false;
    }
    if (name.isEmpty()) {
        m_store_failed();
        return false;
    }
    QStringList path = keys_[open_key_].path;
    path.append(name);
    open_key_ = m_key_index(path, true);
    return true;
}

void c_regcom::m_key_close()
{
    if (dirty_)
        m_flush();
    open_key_ = -1;
}

const c_regcom::c_value* c_regcom::m_find(const QString& name) const
{
    if (open_key_ < 0)
        return nullptr;
    for (const c_value& v : keys_[open_key_].values)
        if (same_name(v.name, name))
            return &v;
    return nullptr;
}

int32_t c_regcom::m_read_int(const QString& name, int32_t def) const
{
    const c_value* v = m_find(name);
    return v && v->kind == e_kind::int32 ? v->num : def;
}

bool c_regcom::m_read_bool(const QString& name, bool def) const
{
    const c_value* v = m_find(name);
    return v && v->kind == e_kind::int32 ? v->num != 0 : def;
}

double c_regcom::m_read_float(const QString& name, double def) const
{
    const c_value* v = m_find(name);
    return v && v->kind == e_kind::f64 ? std::bit_cast<double>(v->bits) : def;
}

QString c_regcom::m_read_str(const QString& name, const QString& def, bool empty_is_absent) const
{
    const c_value* v = m_find(name);
    if (!v || v->kind != e_kind::text || (empty_is_absent && v->text.isEmpty()))
        return def;
    return v->text;
}

void c_regcom::m_put(c_value nv)
{
    if (open_key_ < 0 || nv.name.isEmpty())
        return;
    for (c_value& v : keys_[open_key_].values) {
        if (!same_name(v.name, nv.name))
            continue;
        bool same = v.kind == nv.kind && v.num == nv.num && v.bits == nv.bits && v.text == nv.text;
        if (!same) {
            nv.name = v.name; // the stored spelling stays, as in the registry
            v = std::move(nv);
            dirty_ = true;
        }
        return;
    }
    keys_[open_key_].values.append(std::move(nv));
    dirty_ = true;
}

void c_regcom::m_write_int(const QString& name, int32_t value)
{
    c_value v;
    v.name = name;
    v.kind = e_kind::int32;
    v.num = value;
    m_put(std::move(v));
}

void c_regcom::m_write_bool(const QString& name, bool value)
{
    m_write_int(name, value ? 1 : 0);
}

void c_regcom::m_write_str(const QString& name, const QString& value)
{
    c_value v;
    v.name = name;
    v.kind = e_kind::text;
    v.text = value;
    m_put(std::move(v));
}

void c_regcom::m_write_float(const QString& name, double value)
{
    c_value v;
    v.name = name;
    v.kind = e_kind::f64;
    v.bits = std::bit_cast<uint64_t>(value);
    m_put(std::move(v));
}

int c_regcom::m_key_index(const QStringList& path, bool create)
{
    for (qsizetype i = 0; i < keys_.size(); ++i)
        if (same_path(keys_[i].path, path))
            return static_cast<int>(i);
    if (!create)
        return -1;
    keys_.append(c_key{path, {}});
    return static_cast<int>(keys_.size() - 1);
}

bool c_regcom::m_load()
{
    QFileInfo fi(path_);
    if (!fi.exists()) {
        // First start: an empty tree, nothing is written until a value is.
        loaded_ = true;
        return true;
    }
    // A folder or a pipe in the file's place cannot be read (and a pipe would block).
    if (!fi.isFile())
        return false;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // read(n) sets aside n bytes first, so ask for no more than the file has.
    QByteArray bytes = f.read(std::min(f.size(), max_file_bytes));
    if (f.error() != QFileDevice::NoError)
        return false;
    m_parse(QString::fromUtf8(bytes));
    loaded_ = true;
    return true;
}

void c_regcom::m_parse(const QString& text)
{
    QStringView all(text);
    if (all.startsWith(u'\uFEFF'))
        all = all.mid(1);
    int key = -1; // values before the first good key line have nowhere to go
    for (QStringView raw : all.split(u'\n')) {
        QStringView line = trim_layout(raw);
        if (line.isEmpty() || line[0] == u'#' || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            key = -1;
            if (line.size() < 2 || line.back() != u']')
                continue;
            QStringList path;
            bool good = true;
            for (QStringView part : line.mid(1, line.size() - 2).split(u'/')) {
                QString name;
                good = unescape(trim_layout(part), true, name) && !name.isEmpty();
                if (!good)
                    break;
                path.append(name);
            }
            if (good)
                key = m_key_index(path, true);
            continue;
        }
        if (key < 0)
            continue;
        qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        c_value v;
        if (!unescape(trim_layout(line.left(eq)), true, v.name) || v.name.isEmpty())
            continue;
        QStringView rhs = trim_layout(line.mid(eq + 1));
        qsizetype colon = rhs.indexOf(u':');
        if (colon < 0 || !is_type_name(rhs.left(colon)))
            continue;
        QStringView type = rhs.left(colon);
        QStringView body = trim_layout(rhs.mid(colon + 1));
        bool good = false;
        if (type == u"int") {
            v.kind = e_kind::int32;
            good = parse_int32(body, v.num);
        } else if (type == u"f64") {
            v.kind = e_kind::f64;
            good = body.size() == 16 && parse_hex(body, 0, 16, v.bits);
        } else if (type == u"str") {
            v.kind = e_kind::text;
            good = body.size() >= 2 && body.front() == u'"' && body.back() == u'"'
                   && unescape(body.mid(1, body.size() - 2), false, v.text);
        } else {
            // A type of a later version: not ours to read, but kept.
            v.kind = e_kind::other;
            v.other_type = type.toString();
            v.text = body.toString();
            good = true;
        }
        if (!good)
            continue;
        // A name given twice: the later line wins.
        QList<c_value>& values = keys_[key].values;
        auto it = std::find_if(values.begin(), values.end(), [&](const c_value& o) { return same_name(o.name, v.name); });
        if (it != values.end())
            *it = std::move(v);
        else
            values.append(std::move(v));
    }
}

QByteArray c_regcom::m_serialize() const
{
    // Keys in tree order (a key before its subkeys), so the file reads as the tree.
    std::vector<int> order(static_cast<size_t>(keys_.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const QStringList& pa = keys_[a].path;
        const QStringList& pb = keys_[b].path;
        for (qsizetype i = 0; i < pa.size() && i < pb.size(); ++i) {
            int c = pa[i].compare(pb[i], Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        return pa.size() < pb.size();
    });

    QString out = QStringLiteral("# %1 settings. [key/path], then: name = int:N | str:\"text\" | f64:<IEEE 754 bits in hex>\n")
                      .arg(escape(product_, true));
    for (int k : order) {
        QStringList parts;
        for (const QString& p : keys_[k].path)
            parts.append(escape(p, true));
        out += u'\n' + (u'[' + parts.join(u'/') + u']') + u'\n';
        for (const c_value& v : keys_[k].values) {
            out += escape(v.name, true) + QStringLiteral(" = ");
            switch (v.kind) {
            case e_kind::int32: out += QStringLiteral("int:") + QString::number(v.num); break;
            case e_kind::text: out += QStringLiteral("str:\"") + escape(v.text, false) + u'"'; break;
            case e_kind::f64: out += QStringLiteral("f64:") + hex(v.bits, 16); break;
            case e_kind::other: out += v.other_type + u':' + v.text; break;
            }
            out += u'\n';
        }
    }
    return out.toUtf8();
}

bool c_regcom::m_flush()
{
    if (!dirty_)
        return true;
    QFileInfo fi(path_);
    QSaveFile f(path_);
    // No fallback to writing the file in place: a crash then would leave half of it.
    f.setDirectWriteFallback(false);
    QByteArray bytes = m_serialize();
    // The explicit flush matters: commit() flushes too but ignores a short write
    // (a full disk), and would then put the cut-off file in place of the old one.
    bool ok = QDir().mkpath(fi.absolutePath()) && f.open(QIODevice::WriteOnly)
              && f.write(bytes) == bytes.size() && f.flush() && f.commit();
    if (!ok) {
        f.cancelWriting();
        m_store_failed();
        return false;
    }
    dirty_ = false;
    return true;
}

void c_regcom::m_winpos_read(c_winpos_target& form, const QString& section, const QString& key)
{
    if (!m_open_section(section))
        return;
    if (!m_open_sub(key)) {
        m_key_close();
        return;
    }
    // 64-bit, so that a damaged Left + Width cannot overflow the screen test.
    int64_t top = m_read_int(QStringLiteral("Top"), 0);
    int64_t left = m_read_int(QStringLiteral("Left"), 0);
    int64_t width = m_read_int(QStringLiteral("Width"), 0);
    int64_t height = m_read_int(QStringLiteral("Height"), 0);
    // 0 means no placement was stored; a negative size is a damaged one.
    if (width > 0 && height > 0) {
        top = std::max<int64_t>(top, 0);
        left = std::max<int64_t>(left, 0);
        QSize screen = form.m_screen_size();
        if (screen.height() >= height + top && screen.width() >= width + left) {
            form.m_set_top(static_cast<int>(top));
            form.m_set_left(static_cast<int>(left));
            form.m_set_width(static_cast<int>(width));
            form.m_set_height(static_cast<int>(height));
        }
    }
    int state = m_read_int(QStringLiteral("Maximized"), form.m_window_state());
    // A number that is no window state leaves the window as it is.
    if (state >= c_winpos_target::state_normal && state <= c_winpos_target::state_maximized)
        form.m_set_window_state(state);
    m_key_close();
}

void c_regcom::m_winpos_write(const c_winpos_target& form, const QString& section, const QString& key)
{
    if (!m_open_section(section))
        return;
    if (!m_open_sub(key)) {
        m_key_close();
        return;
    }
    QRect r = form.m_normal_rect();
    m_write_int(QStringLiteral("Top"), r.top());
    m_write_int(QStringLiteral("Left"), r.left());
    m_write_int(QStringLiteral("Width"), r.width());
    m_write_int(QStringLiteral("Height"), r.height());
    m_write_int(QStringLiteral("Maximized"), form.m_window_state());
    m_key_close();
}
