// The sort names' prefixes and comparisons give the order of the whole
// upper-cased names, whatever the names have in common at their start.

#include "core/c_sort_names.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The order the block gives: the prefixes, then the whole names.
int block_order(const c_sort_names& b, c_sort_names::c_ref x, c_sort_names::c_ref y)
{
    const c_sort_names::c_prefix px = b.m_prefix(x), py = b.m_prefix(y);
    if (px != py)
        return px < py ? -1 : 1;
    return sign(b.m_compare(x, y));
}

} // namespace

TEST(c_sort_names, prefixes_and_names_order_as_the_upper_cased_names)
{
    const QStringList sets[] = {
        // A long common beginning; names that are the beginning of others.
        {"file_1", "file_10", "FILE_2", "file_1.txt", "file_", "File_10", "file_09", "file_100000", "file_1000000"},
        // Nothing in common; shorter than the prefix; empty.
        {"a", "B", "ab", "AB", "abcdefgh", "abcdefgz", "abcdefghi", "abcdefghij", "abcdefgha", "", "z"},
        // ASCII first, kept a byte a letter, then names beyond it.
        {"zeta", "alpha", "Beta", "alphabet", "\u00e9t\u00e9", "ALPHA", "\u30d5\u30a1\u30a4\u30eb", "alph"},
        {"file_b", "file_a", "FILE_\u00e9", "file_", "file_\u00c9x"},
        // Letters that upper-case to two, and beyond ASCII.
        {"stra\u00dfe", "STRASSE", "strasse", "\u00e9t\u00e9", "\u00c9T\u00c9", "\u30d5\u30a1\u30a4\u30eb", "x\u00ff",
         "x\u0178"},
        // One name only, and names that are all alike.
        {"only"},
        {"same", "SAME", "Same"},
    };
    for (const QStringList& names : sets) {
        SCOPED_TRACE(names.join(u' ').toStdString());
        for (c_sort_names::c_upper how : {c_sort_names::c_upper::string, c_sort_names::c_upper::locale}) {
            c_sort_names b;
            std::vector<c_sort_names::c_ref> refs;
            for (const QString& n : names)
                refs.push_back(b.m_add(n, how));
            for (qsizetype i = 0; i < names.size(); ++i) {
                EXPECT_EQ(b.m_name(refs[i]), names[i].toUpper());
                for (qsizetype j = 0; j < names.size(); ++j)
                    EXPECT_EQ(block_order(b, refs[i], refs[j]),
                              sign(QString::compare(names[i].toUpper(), names[j].toUpper())))
                        << names[i].toStdString() << " vs " << names[j].toStdString();
            }
        }
        // As they are: no upper-casing.
        c_sort_names b;
        std::vector<c_sort_names::c_ref> refs;
        for (const QString& n : names)
            refs.push_back(b.m_add(n, c_sort_names::c_upper::as_is));
        for (qsizetype i = 0; i < names.size(); ++i)
            for (qsizetype j = 0; j < names.size(); ++j)
                EXPECT_EQ(block_order(b, refs[i], refs[j]), sign(QString::compare(names[i], names[j])));
    }
}

TEST(c_sort_names, a_block_used_again_orders_as_a_fresh_one)
{
    // One block for each set in turn: what the names before had in common
    // at their start must not stay (a large set first, so that its room is
    // kept for the smaller ones, then one large enough to let it go).
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many.append(QStringLiteral("file_%1").arg(i * 7919 % 5000));
    const QStringList sets[] = {
        many,
        {"file_1", "file_10", "FILE_2", "file_"},
        {"file_1", "file_\u00e9", "FILE_2"},
        {"a", "B", "ab", "", "z"},
        {"zz_1", "zz_0"},
        {"only"},
    };
    c_sort_names reused;
    for (const QStringList& names : sets) {
        SCOPED_TRACE(names.mid(0, 5).join(u' ').toStdString());
        reused.m_reuse(names.size());
        c_sort_names fresh;
        std::vector<c_sort_names::c_ref> a, b;
        for (const QString& n : names) {
            a.push_back(reused.m_add(n, c_sort_names::c_upper::locale));
            b.push_back(fresh.m_add(n, c_sort_names::c_upper::locale));
        }
        const qsizetype step = names.size() > 50 ? 97 : 1;
        for (qsizetype i = 0; i < names.size(); i += step) {
            EXPECT_EQ(reused.m_name(a[i]), fresh.m_name(b[i]));
            for (qsizetype j = 0; j < names.size(); j += step)
                EXPECT_EQ(block_order(reused, a[i], a[j]), block_order(fresh, b[i], b[j]))
                    << names[i].toStdString() << " vs " << names[j].toStdString();
        }
    }
}
