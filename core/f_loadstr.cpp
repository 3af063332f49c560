/*
 * Finds a text by its number in a constant table built into the program. The lookup is a binary
 * search, so the rows must stay in id order, which the compiler checks. Placeholders such as %s
 * come back unfilled, for the caller to format. An id without a row gives a null QString, not an
 * error.
 */
#include "core/f_loadstr.h"

#include <algorithm>
#include <iterator>

namespace {

// The text points to a literal that lives as long as the program, so nobody frees it.
struct strtab_row {
    int id;
    const char16_t* text;
};

// Sorted by id. Texts are exactly the system's own; 11055 describes Linux paths.
constexpr strtab_row strtab[] = {
    {11001, u"レジストリのアクセスに失敗しました"},
    {11009, u"メモリーアロケーションエラー"},
    {11011, u"Quelvork"},
    {11012, u"Dravimo"},
    {11017, u"ファイル情報取得エラー %s ERR=%d"},
    {11018, u"一部のフォルダーの読み込みに失敗しました"},
    {11019, u"シェル情報アクセスエラー(SHGetDesktop)"},
    {11020, u"フォルダ情報アクセスエラー(BindToObject) ERR=%x"},
    {11021, u"フォルダ情報アクセスエラー(EnumObject) ERR=%x"},
    {11022, u"フォルダ情報アクセスエラー(Next) ERR=%x"},
    {11023, u"フォルダ情報アクセスエラー(GetAttributeOf) ERR=%d"},
    {11041, u"シェル情報アクセスエラー(SHGetSpecialFolderLocation) ERR=%x"},
    {11044, u"ディスク監視初期化エラー(FindFirstChangeNotification) ERR=%d Path=%s"},
    {11045, u"ディスク監視初期化エラー(FindNextChangeNotification) ERR=%d Path=%s"},
    {11051, u"テキストファイル出力エラー ERR=%s"},
    {11055, u"フルパスで入力してください（/path 又は　//host/share のどちらか）"},
    {11057, u"フォルダ情報アクセスエラー(ParseDisplayName) ERR=%d"},
    {11058, u"ファイル情報を出力しました。Folder=%s, CSV=%s"},
    {11059, u"フォルダ参照できませんでした。Folder=%s"},
    {11110, u"すべてのフォルダ"},
    {11111, u"開いているフォルダ："},
    {12001, u"フォルダーサイズ調査ツール"},
    {12002, u"内部エラー:"},
    {12006, u"読み込み中："},
    {12007, u"不明"},
    {12008, u"リムーバブル"},
    {12009, u"ローカルディスク"},
    {12010, u"△"},
    {12011, u"▽"},
    {12012, u"フォルダ"},
    {12013, u"ファイル名"},
    {12014, u"サイズ"},
    {12015, u"更新日時"},
    {12016, u"作成日時"},
    {12017, u"アクセス日時"},
    {12019, u"種別"},
    {12020, u"ネットワーク接続"},
    {12021, u"CD-ROM"},
    {12022, u"RAMディスク"},
    {13011, u"%s個のファイル, %s個のフォルダ"},
    {13012, u"%s個のファイル"},
    {13013, u"フォルダーサイズ:%s "},
    {13014, u"(空きディスク領域:%s)"},
    {13023, u"yy/mm/dd hh:nn:ss"},
    {13024, u"yy/mm/dd hh:nn"},
    {13025, u"yy/mm/dd"},
    {13026, u"yyyy/mm/dd hh:nn:ss"},
    {14111, u"名前"},
    {14112, u"サイズ"},
    {14113, u"サイズ(クラスタ)"},
    {14114, u"浪費サイズ"},
    {14115, u"タイプ"},
    {14116, u"フォルダ内%"},
    {14117, u"フォルダ内%(クラスタ)"},
    {14118, u"ディスク内%"},
    {14119, u"ディスク内%(クラスタ)"},
    {14120, u"コメント"},
    {14121, u"合計サイズ"},
    {14122, u"使用領域"},
    {14123, u"空き領域"},
    {14124, u"更新日時"},
    {14125, u"作成日時"},
    {14126, u"アクセス日時"},
    {14127, u"ファイルの種類"},
    {14128, u"使用率"},
    {14129, u"属性"},
    {14130, u"ファイル数"},
    {14131, u"フォルダ数"},
    {14132, u"ファイルサイズ"},
    {14133, u"クラスタサイズ"},
    {14134, u"全クラスタ数"},
    {14135, u"使用クラスタ数"},
    {14136, u"空クラスタ数"},
    {14137, u"ファイルシステム"},
    {14138, u"ラベル"},
    {14139, u"セクターサイズ"},
    {14201, u"フルパスで入力"},
};

// A row added out of order stops the build here, where the binary search would otherwise miss it.
// Equal ids pass the check, and the lookup then finds the first of them.
static_assert(std::is_sorted(std::begin(strtab), std::end(strtab),
                             [](const strtab_row& a, const strtab_row& b) { return a.id < b.id; }));

} // namespace

QString f_loadstr(int id)
{
    // Gives the first row whose id is not below the one asked for, which need not be a match:
    // 11010 lands on the row of 11011, and 14202 on the end. Hence the two tests that follow.
    auto it = std::lower_bound(std::begin(strtab), std::end(strtab), id,
                               [](const strtab_row& r, int v) { return r.id < v; });
    if (it == std::end(strtab) || it->id != id)
        return QString();
    // Without a length, the literal is read up to its terminating zero and copied.
    return QString::fromUtf16(it->text);
}
