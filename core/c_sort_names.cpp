#include "core/c_sort_names.h"

#include "core/f_huge_pages.h"

#include <QLocale>

#include <algorithm>

c_sort_names::c_ref c_sort_names::m_add(const QString& name, c_upper how)
{
    const auto at = static_cast<std::uint32_t>(text_.size());
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (how == c_upper::as_is) {
        text_ += name;
    } else if (ascii) {
        // Written in place: one size check per name, not per letter.
        const qsizetype need = text_.size() + name.size();
        if (text_.capacity() < need)
            text_.reserve(std::max(need, 2 * text_.capacity()));
        text_.resize(need);
        char16_t* out = reinterpret_cast<char16_t*>(text_.data()) + at;
        for (QChar c : name) {
            const char16_t u = c.unicode();
            *out++ = u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - (u'a' - u'A')) : u;
        }
    } else {
        text_ += how == c_upper::locale ? QLocale().toUpper(name) : name.toUpper();
    }
    const c_ref r{at, static_cast<std::uint32_t>(text_.size()) - at};
    if (common_ < 0) {
        first_ = r;
        common_ = r.len;
    } else {
        const QStringView a = m_view(first_), b = m_view(r);
        qsizetype i = 0;
        const qsizetype n = std::min({common_, a.size(), b.size()});
        while (i < n && a[i] == b[i])
            ++i;
        common_ = i;
    }
    return r;
}

void c_sort_names::m_reserve(qsizetype names)
{
    text_.reserve(names * 32);
    if (names >= 4096)
        f_huge_pages(text_.data(), static_cast<std::size_t>(text_.capacity()) * sizeof(char16_t));
}

void c_sort_names::m_reuse(qsizetype names)
{
    if (text_.capacity() > 4 * 32 * std::max<qsizetype>(names, 1024))
        text_ = QString();
    else
        text_.resize(0); // keeps the block
    first_ = {};
    common_ = -1;
    m_reserve(names);
}

c_sort_names::c_prefix c_sort_names::m_prefix(c_ref r) const
{
    // A name that ends sooner pads with 0 and so comes first, as a prefix
    // does (names hold no NUL).
    const QStringView v = m_view(r);
    const qsizetype from = std::max<qsizetype>(common_, 0);
    auto unit = [&](qsizetype i) -> std::uint64_t { return i < v.size() ? v[i].unicode() : 0u; };
    c_prefix p;
    for (qsizetype i = from; i < from + 4; ++i)
        p.hi = p.hi << 16 | unit(i);
    for (qsizetype i = from + 4; i < from + 8; ++i)
        p.lo = p.lo << 16 | unit(i);
    return p;
}

int c_sort_names::m_compare(c_ref a, c_ref b) const
{
    // Every name begins with the same common_ units.
    const qsizetype from = std::max<qsizetype>(common_, 0);
    return QtPrivate::compareStrings(m_view(a).mid(from), m_view(b).mid(from), Qt::CaseSensitive);
}
