// Type texts under a Japanese user: the MIME database's Japanese comments, for
// files by name and for folders, as the namespace's items get them. The
// language is picked once, when Qt first needs it, so this program sets it in
// its own main before Qt starts; it skips where the machine has no Japanese
// locale or no Japanese MIME comments.

#include "platform/c_dirlist.h"
#include "platform/c_type_cache.h"
#include "platform/f_pidl.h"
#include "platform/f_shfileinfo.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const ja = "ja_JP.UTF-8";
bool locale_ok = false;

QString shell_type(std::uint8_t kind, const char* name, std::uint32_t attr)
{
    c_pidl_stat st;
    st.attr = attr;
    c_pidl* item = f_pidl_item_make(kind, name, std::strlen(name), &st);
    c_shfileinfo info;
    bool ok = f_shgetfileinfo(item, SHGFI_TYPENAME | SHGFI_PIDL, info) != nullptr;
    f_pidl_free(item);
    return ok ? info.type_name : QStringLiteral("(none)");
}

void skip_unless_japanese()
{
    if (!locale_ok)
        GTEST_SKIP() << "no " << ja << " locale on this machine";
    QFile xml(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"));
    if (!xml.open(QIODevice::ReadOnly) || !xml.readAll().contains("xml:lang=\"ja\""))
        GTEST_SKIP() << "shared-mime-info has no Japanese comments here";
}

} // namespace

TEST(type_text_ja, files_and_folders_get_the_japanese_comments)
{
    skip_unless_japanese();
    c_type_cache& cache = f_type_cache();
    EXPECT_EQ(cache.m_file(QStringLiteral("a.png")).text, QStringLiteral(u"PNG 画像"));
    EXPECT_EQ(cache.m_file(QStringLiteral("写真.PNG")).text, QStringLiteral(u"PNG 画像"));
    EXPECT_EQ(cache.m_folder().text, QStringLiteral(u"フォルダー"));
    EXPECT_EQ(cache.m_comment(QStringLiteral("inode/directory")), QStringLiteral(u"フォルダー"));

    // Through the shell, as a listing's items ask: by the raw name, and a
    // folder by its find data, whatever its name says.
    EXPECT_EQ(shell_type(pidl_kind_fs, "a.png", 0), QStringLiteral(u"PNG 画像"));
    EXPECT_EQ(shell_type(pidl_kind_fs, "pictures.png", attr_directory), QStringLiteral(u"フォルダー"));
    EXPECT_EQ(shell_type(pidl_kind_home, "", 0), QStringLiteral(u"フォルダー"));
}

TEST(type_text_ja, a_real_folder_and_file_by_path)
{
    skip_unless_japanese();
    c_tempdir tmp;
    tmp.mkdir("dir");
    tmp.write("a.png", 10);
    c_shfileinfo info;
    ASSERT_NE(f_shgetfileinfo_path(QString::fromStdString(tmp / "a.png"), SHGFI_TYPENAME, info), nullptr);
    EXPECT_EQ(info.type_name, QStringLiteral(u"PNG 画像"));
    ASSERT_NE(f_shgetfileinfo_path(QString::fromStdString(tmp / "dir"), SHGFI_TYPENAME, info), nullptr);
    EXPECT_EQ(info.type_name, QStringLiteral(u"フォルダー"));
}

int main(int argc, char** argv)
{
    // Before anything of Qt runs: the MIME database reads the language once.
    ::setenv("LANG", ja, 1);
    ::setenv("LANGUAGE", ja, 1);
    ::setenv("LC_ALL", ja, 1);
    locale_ok = std::setlocale(LC_ALL, ja) != nullptr;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
