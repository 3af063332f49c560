#include "core/c_sort_names.h"

#include "core/f_huge_pages.h"

#include <QLocale>

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace {

// Appends an ASCII name, each letter through `upper`, written in place: one
// size check per name, not per letter. Either width of block.
template <class Block, class Upper>
void append_ascii(Block& block, const QString& name, Upper upper)
{
    using size_type = decltype(block.size());
    const size_type at = block.size();
    const size_type need = at + static_cast<size_type>(name.size());
    if (block.capacity() < need)
        block.reserve(std::max(need, 2 * block.capacity()));
    block.resize(need);
    auto* out = block.data() + at;
    for (QChar c : name)
        *out++ = static_cast<std::remove_reference_t<decltype(*out)>>(upper(c.unicode()));
}

// Room for `units` code units in either width of block, on huge pages when
// it holds many names.
template <class Block>
void reserve_block(Block& block, qsizetype units, qsizetype names)
{
    block.reserve(static_cast<decltype(block.size())>(units));
    if (names >= 4096)
        f_huge_pages(block.data(), static_cast<std::size_t>(block.capacity()) * sizeof(*block.data()));
}

} // namespace

c_sort_names::c_ref c_sort_names::m_add(const QString& name, c_upper how)
{
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii && !wide_)
        m_widen();
    const std::uint32_t at = m_size();
    auto upper = [how](char16_t u) {
        return how != c_upper::as_is && u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - (u'a' - u'A')) : u;
    };
    if (!wide_)
        append_ascii(narrow_, name, upper);
    else if (ascii)
        append_ascii(text_, name, upper);
    else if (how == c_upper::as_is)
        text_ += name;
    else
        text_ += how == c_upper::locale ? QLocale().toUpper(name) : name.toUpper();
    const c_ref r{at, m_size() - at};
    if (common_ < 0) {
        first_ = r;
        common_ = r.len;
    } else {
        qsizetype i = 0;
        const qsizetype n = std::min<qsizetype>({common_, first_.len, r.len});
        while (i < n && m_unit(first_.at + static_cast<std::uint32_t>(i)) == m_unit(r.at + static_cast<std::uint32_t>(i)))
            ++i;
        common_ = i;
    }
    return r;
}

void c_sort_names::m_widen()
{
    reserve_block(text_, std::max(room_ * 32, static_cast<qsizetype>(narrow_.size()) + 256), room_);
    text_.append(QLatin1StringView(narrow_.data(), static_cast<qsizetype>(narrow_.size())));
    narrow_ = std::string();
    wide_ = true;
}

void c_sort_names::m_reserve(qsizetype names)
{
    room_ = names;
    if (wide_)
        reserve_block(text_, names * 32, names);
    else
        reserve_block(narrow_, names * 32, names);
}

void c_sort_names::m_reuse(qsizetype names)
{
    // The room of the last sort is kept in whichever width it was written.
    const auto limit = static_cast<std::size_t>(4 * 32 * std::max<qsizetype>(names, 1024));
    if (narrow_.capacity() > limit)
        narrow_ = std::string();
    else
        narrow_.clear();
    if (static_cast<std::size_t>(text_.capacity()) > limit)
        text_ = QString();
    else
        text_.resize(0);
    wide_ = false;
    first_ = {};
    common_ = -1;
    m_reserve(names);
}

QString c_sort_names::m_name(c_ref r) const
{
    if (wide_)
        return QStringView(text_).mid(r.at, r.len).toString();
    return QString::fromLatin1(narrow_.data() + r.at, r.len);
}

c_sort_names::c_prefix c_sort_names::m_prefix(c_ref r) const
{
    // A name that ends sooner pads with 0 and so comes first, as a prefix
    // does (names hold no NUL).
    const auto from = static_cast<std::uint32_t>(std::max<qsizetype>(common_, 0));
    auto unit = [&](std::uint32_t i) -> std::uint64_t { return i < r.len ? m_unit(r.at + i) : 0u; };
    c_prefix p;
    for (std::uint32_t i = from; i < from + 4; ++i)
        p.hi = p.hi << 16 | unit(i);
    for (std::uint32_t i = from + 4; i < from + 8; ++i)
        p.lo = p.lo << 16 | unit(i);
    return p;
}

int c_sort_names::m_compare(c_ref a, c_ref b) const
{
    // Every name begins with the same common_ units.
    const auto from = static_cast<std::uint32_t>(std::max<qsizetype>(common_, 0));
    if (!wide_) {
        // ASCII: the bytes order as the code units do.
        const std::string_view x(narrow_.data() + a.at + from, a.len - from);
        const std::string_view y(narrow_.data() + b.at + from, b.len - from);
        return x.compare(y);
    }
    return QtPrivate::compareStrings(QStringView(text_).mid(a.at + from, a.len - from),
                                     QStringView(text_).mid(b.at + from, b.len - from), Qt::CaseSensitive);
}
