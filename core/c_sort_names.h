#pragma once
// The upper-cased names of one sort, in one block of text: a folder of a
// million entries sorts without a million small strings. Each name also
// gives a 64-bit prefix, its first four code units after what every name of
// the block begins with (file_1, file_2, ...), so that most comparisons are
// one integer comparison and the whole names are read only on ties.
//
// While every name is ASCII (the usual case) the block keeps one byte a
// letter: half the memory, which for a million names is some 15 MB less to
// be paid for page by page. The first name that is not turns the block into
// UTF-16 for the rest of the sort.
//
// Names compare code unit by code unit, a name before its longer forms, as
// QString::compare does case-sensitively on the upper-cased texts.
//
// Threads: a plain value; one thread at a time.

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <string>

class c_sort_names {
public:
    struct c_ref {
        std::uint32_t at = 0, len = 0;
    };
    struct c_prefix {
        std::uint64_t hi = 0, lo = 0;
        auto operator<=>(const c_prefix&) const = default;
    };
    // How a name is upper-cased. ASCII is done here; other names take the
    // full mapping (one letter may become two), of QString or of the locale.
    enum class c_upper { as_is, string, locale };

    // Room for about that many names before the block moves: generous, as
    // room never written costs address space only, while each move copies
    // the block into fresh memory.
    void m_reserve(qsizetype names);
    // Empty again for another sort of about that many names, keeping the
    // room of the last one unless it was more than four times as large: a
    // block used again costs nothing, while fresh memory is paid for page by
    // page as it is first written.
    void m_reuse(qsizetype names);
    // Adds a name; the prefixes are valid once every name is added.
    c_ref m_add(const QString& name, c_upper how);
    // The name as it is kept (upper-cased unless added as it is).
    QString m_name(c_ref r) const;
    c_prefix m_prefix(c_ref r) const;
    // Negative, 0 or positive as a comes before, with or after b: the whole
    // names, for when the prefixes tie.
    int m_compare(c_ref a, c_ref b) const;

private:
    std::uint32_t m_size() const { return static_cast<std::uint32_t>(wide_ ? text_.size() : narrow_.size()); }
    char16_t m_unit(std::uint32_t i) const
    {
        return wide_ ? text_[i].unicode() : static_cast<unsigned char>(narrow_[i]);
    }
    // The block as UTF-16 from now on.
    void m_widen();

    std::string narrow_; // every name so far ASCII: one byte a letter
    QString text_; // once a name is not
    bool wide_ = false;
    qsizetype room_ = 0; // the names the block was reserved for
    c_ref first_;
    qsizetype common_ = -1; // the length every name begins with; -1 before the first
};
