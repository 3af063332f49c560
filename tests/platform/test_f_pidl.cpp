// Item id lists: sizes, walking, copying and joining on hand-made lists, and the
// virtual shell's items keeping raw names and metadata.

#include "platform/f_pidl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A list of items of the given total byte counts (count bytes included).
std::vector<c_pidl> make_list(std::initializer_list<int> sizes)
{
    // Each item starts with a two-byte count, low byte first, that includes itself: a size of 20
    // gives 0x14, 0x00 and then 18 filler bytes. Sizes below 2 would break the layout.
    std::vector<c_pidl> out;
    // The filler changes from item to item, so a byte comparison can tell the first item from the
    // second.
    int fill = 1;
    for (int s : sizes) {
        out.push_back(static_cast<c_pidl>(s & 0xff));
        out.push_back(static_cast<c_pidl>(s >> 8));
        for (int i = 2; i < s; ++i)
            out.push_back(static_cast<c_pidl>(fill));
        ++fill;
    }
    // A zero count ends the list. With no sizes given, these two bytes are the whole list.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Lists handed out by the f_pidl functions go back through f_pidl_free, not delete; owned does
// that even when an ASSERT leaves the test early.
struct freer {
    void operator()(c_pidl* p) const { f_pidl_free(p); }
};
using owned = std::unique_ptr<c_pidl, freer>;

} // namespace

TEST(f_pidl, sizes_and_walking)
{
    auto empty = make_list({});
    auto two = make_list({20, 14});
    // A null list has no bytes at all, while an empty one still has its terminator. The two items
    // give 20 + 14 + 2 = 36.
    EXPECT_EQ(f_pidl_size(nullptr), 0u);
    EXPECT_EQ(f_pidl_size(empty.data()), 2u);
    EXPECT_EQ(f_pidl_size(two.data()), 36u);
    EXPECT_TRUE(f_pidl_empty(empty.data()));
    // Null is not an empty list, so a false answer does not mean that there is an item to read.
    EXPECT_FALSE(f_pidl_empty(nullptr));
    EXPECT_FALSE(f_pidl_empty(two.data()));
    EXPECT_EQ(f_pidl_next(two.data()), two.data() + 20);
    EXPECT_EQ(f_pidl_count(two.data()), 2);
    // The last item is the one before the terminator, not the terminator itself.
    EXPECT_EQ(f_pidl_last(two.data()), two.data() + 20);
}

TEST(f_pidl, first_join_and_prefix_copy)
{
    auto empty = make_list({});
    auto two = make_list({20, 14});
    auto one = make_list({6});

    owned first_of_empty(f_pidl_first(empty.data()));
    EXPECT_TRUE(f_pidl_empty(first_of_empty.get()));
    owned first(f_pidl_first(two.data()));
    // The copy is the 20-byte item and a terminator of its own. Only 20 bytes are compared,
    // because the source goes on with its second item there.
    ASSERT_EQ(f_pidl_size(first.get()), 22u);
    EXPECT_EQ(std::memcmp(first.get(), two.data(), 20), 0);

    // With nothing in front, null or empty, the join is a plain copy, terminator included.
    for (const c_pidl* lead : {static_cast<const c_pidl*>(nullptr), static_cast<const c_pidl*>(empty.data())}) {
        owned copy(f_pidl_join(lead, two.data()));
        ASSERT_EQ(f_pidl_size(copy.get()), 36u);
        EXPECT_EQ(std::memcmp(copy.get(), two.data(), 36), 0);
    }
    owned joined(f_pidl_join(two.data(), one.data()));
    // The first list loses its terminator in the join: 34 + 6 + 2 = 42. The second list therefore
    // starts at offset 34.
    ASSERT_EQ(f_pidl_size(joined.get()), 42u);
    EXPECT_EQ(std::memcmp(joined.get() + 34, one.data(), 8), 0);
    owned prefix(f_pidl_prefix(joined.get(), 2));
    EXPECT_EQ(f_pidl_size(prefix.get()), 36u);
    EXPECT_EQ(std::memcmp(prefix.get(), two.data(), 34), 0);
}

TEST(f_pidl, items_keep_raw_names_and_metadata)
{
    // The name mixes valid UTF-8 with a lone 0xff, so a round trip through decoded text would not
    // preserve it. The length passed leaves out the literal's closing zero.
    const char raw[] = "caf\xc3\xa9-\xff.bin";
    c_pidl_stat st;
    st.attr = 0x10;
    st.size = -5;
    st.t_write = 1700000000123;
    st.t_create = 0;
    owned item(f_pidl_item_make(pidl_kind_fs, raw, sizeof raw - 1, &st));
    ASSERT_TRUE(item);
    EXPECT_EQ(f_pidl_item_kind(item.get()), pidl_kind_fs);
    EXPECT_EQ(f_pidl_item_name(item.get()), QByteArray(raw));
    // The view is the same bytes, inside the list itself.
    std::string_view view = f_pidl_item_name_view(item.get());
    EXPECT_EQ(view, std::string_view(raw, sizeof raw - 1));
    // The start must lie strictly past the list's first byte, since the count comes before the
    // name.
    EXPECT_TRUE(view.data() > reinterpret_cast<const char*>(item.get()) &&
                view.data() + view.size() <= reinterpret_cast<const char*>(item.get()) + f_pidl_size(item.get()));
    c_pidl_stat back;
    ASSERT_TRUE(f_pidl_item_stat(item.get(), back));
    EXPECT_EQ(back.attr, 0x10u);
    EXPECT_EQ(back.size, -5);
    EXPECT_EQ(back.t_write, 1700000000123);
    EXPECT_FALSE(back.no_subfolders);
    // "No subfolder" travels with the item, not as part of its identity.
    st.no_subfolders = true;
    owned leaf(f_pidl_item_make(pidl_kind_fs, raw, sizeof raw - 1, &st));
    ASSERT_TRUE(f_pidl_item_stat(leaf.get(), back));
    EXPECT_TRUE(back.no_subfolders);
    EXPECT_EQ(back.size, -5);
    EXPECT_EQ(f_pidl_item_name(leaf.get()), QByteArray(raw));
    EXPECT_EQ(f_pidl_item_key(leaf.get()), f_pidl_item_key(item.get()));

    // An item made without metadata reports that it has none instead of returning zeros.
    owned bare(f_pidl_item_make(pidl_kind_host, "nas", 3, nullptr));
    EXPECT_FALSE(f_pidl_item_stat(bare.get(), back));
    EXPECT_EQ(f_pidl_item_name(bare.get()), QByteArray("nas"));
    // The identity ignores the metadata: the same entry listed twice is one item.
    owned again(f_pidl_item_make(pidl_kind_fs, raw, sizeof raw - 1, nullptr));
    EXPECT_EQ(f_pidl_item_key(again.get()), f_pidl_item_key(item.get()));

    // Damaged items name nothing rather than reading past their end.
    c_pidl damaged[] = {3, 0, pidl_kind_fs, 0, 0};
    // The count of 3 covers itself and the kind byte, with no room for a name. The kind reads as 0
    // although its byte is set.
    EXPECT_EQ(f_pidl_item_kind(damaged), 0);
    EXPECT_TRUE(f_pidl_item_name(damaged).isEmpty());
    EXPECT_TRUE(f_pidl_item_name_view(damaged).empty());
    EXPECT_TRUE(f_pidl_item_name_view(nullptr).empty());
}
