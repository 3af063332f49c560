/*
 * Checks how options, window placement, the split bar and a client's values travel to the settings
 * store and back. The tests drive either a temporary c_reg or the shared reg_main, which
 * f_reg_create builds and loads and f_reg_free drops. Options are globals, so the fixture resets
 * them around each test, and tests change them by hand to tell a stored value from one already in
 * memory. The fake window and fake columns log the calls they get, which makes order part of the
 * check. Stored text is read through cfg, and rec collects the messages a failing store shows.
 */
#include "settings/c_reg.h"

#include "core/c_options.h"
#include "settings/c_reg_client.h"
#include "tests/settings/c_config_home.h"
#include "tests/support/c_msg_recorder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <optional>

namespace {

// A window as the placement code sees it; every change is logged in order.
class c_fake_form final : public c_winpos_target {
public:
    QSize m_screen_size() const override { return screen; }
    QRect m_normal_rect() const override { return normal; }
    int m_window_state() const override { return state; }
    // Keeps the new state as well as logging it. The four setters below only log, so normal stays
    // as the test left it.
    void m_set_window_state(int s) override { state = s; log << QStringLiteral("state=%1").arg(s); }
    void m_set_top(int v) override { log << QStringLiteral("top=%1").arg(v); }
    void m_set_left(int v) override { log << QStringLiteral("left=%1").arg(v); }
    void m_set_width(int v) override { log << QStringLiteral("width=%1").arg(v); }
    void m_set_height(int v) override { log << QStringLiteral("height=%1").arg(v); }

    // The placement rows further down are worked out against this 1024 by 768 screen.
    QSize screen{1024, 768};
    // Starts as an empty rectangle; only tests that save a placement fill it in.
    QRect normal;
    int state = state_normal;
    QStringList log;
};

// Stands in for the column catalogue: one value of its own, and a note of the
// option in force when it is called, which shows it runs before the options.
class c_fake_columns final : public c_reg_client {
public:
    void m_load(c_reg& reg) override
    {
        calls << QStringLiteral("load sort=%1").arg(opt::Sort.load());
        // The section has to be open before its sub-key, and && skips the second call when the
        // first fails. The current width is passed as the default, so an absent Width0 leaves it
        // unchanged.
        if (reg.m_open_section(QStringLiteral("General")) && reg.m_open_sub(QStringLiteral("Columns")))
            width = reg.m_read_int(QStringLiteral("Width0"), width);
        reg.m_key_close();
    }
    void m_save(c_reg& reg) override
    {
        calls << QStringLiteral("save");
        if (reg.m_open_section(QStringLiteral("General")) && reg.m_open_sub(QStringLiteral("Columns")))
            reg.m_write_int(QStringLiteral("Width0"), width);
        // The write above only changes the value in memory; closing the key is what brings it to
        // the file.
        reg.m_key_close();
    }
    int width = 64;
    QStringList calls;
};

class reg : public ::testing::Test {
protected:
    void SetUp() override { opt::f_reset_defaults(); }
    void TearDown() override
    {
        // Some tests never call f_reg_create, so this call has to accept that there is nothing to
        // free.
        f_reg_free();
        // A registered client is a local of the test body and is gone by now, so its pointer must
        // not reach the next test.
        f_reg_client_set(nullptr);
        opt::f_reset_defaults();
    }

    QStringList stored_key(const QString& path) const { return cfg.m_stored_key(path); }

    c_config_home cfg;
    c_msg_recorder rec;
};

// Sets 17 options to values meant to differ from their defaults, so that a save or load that skips
// one shows up in the comparison.
void set_every_option_off_its_default()
{
    // The two flags combine to 17, the number that the stored text and the failing-store test
    // expect.
    opt::Sort = opt::sort_folders_first | opt::sort_time;
    opt::SortTree = true;
    opt::CheckLocalHardDrive = false;
    opt::CheckRemovableDrive = true;
    opt::CheckNetworkDrive = true;
    opt::CheckNetworkSharedFolder = true;
    opt::ShowAboutAtStartup = false;
    opt::StopAutoUpdate = false;
    // The quotes make the store escape them: the stored line holds a backslash before each inner
    // quote.
    opt::StartPath = QStringLiteral("/home/me/a \"b\"");
    opt::PercentInDrive = 1;
    opt::FolerSizeUnit = QStringLiteral("GB");
    opt::DefaultClusterSize = 65536;
    opt::GetCompressedFileSize = true;
    opt::WaitCoefficient = 0.1;
    opt::NumberOfFractionInSize = 2;
    opt::ShowFileScanError = false;
    opt::FontSize = 12;
}

} // namespace

// One temporary c_reg saves and another loads, so what comes back has passed through the file.
TEST_F(reg, every_option_is_stored_with_its_type_and_read_back)
{
    set_every_option_off_its_default();
    c_reg().m_option_save();
    // The lists are compared in order, which fixes the sequence of the entries as well as their
    // types. Flags are stored as int 0 or 1, and the floating value as its 64 bits in hex.
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/Option Setting")),
              (QStringList{
                  QStringLiteral("Sort = int:17"),
                  QStringLiteral("SortTree = int:1"),
                  QStringLiteral("CheckLocalHardDrive = int:0"),
                  QStringLiteral("CheckRemovableDrive = int:1"),
                  QStringLiteral("CheckNetworkDrive = int:1"),
                  QStringLiteral("CheckNetworkSharedFolder = int:1"),
                  QStringLiteral("ShowAboutAtStartup = int:0"),
                  QStringLiteral("StopAutoUpdate = int:0"),
                  QStringLiteral("StartPath = str:\"/home/me/a \\\"b\\\"\""),
                  QStringLiteral("PercentInDrive = int:1"),
                  QStringLiteral("FolerSizeUnit = str:\"GB\""),
                  QStringLiteral("DefaultClusterSize = int:65536"),
                  QStringLiteral("GetCompressedFileSize = int:1"),
                  QStringLiteral("WaitCoefficient = f64:3fb999999999999a"),
                  QStringLiteral("NumberOfFractionInSize = int:2"),
                  QStringLiteral("ShowFileScanError = int:0"),
                  QStringLiteral("FontSize = int:12"),
              }));

    opt::f_reset_defaults();
    // This is neither the default nor the saved path, so the check below can tell that the load
    // left StartPath alone.
    opt::StartPath = QStringLiteral("/in force");
    c_reg().m_option_load();
    EXPECT_EQ(opt::Sort, 17);
    EXPECT_TRUE(opt::SortTree);
    EXPECT_FALSE(opt::CheckLocalHardDrive);
    EXPECT_TRUE(opt::CheckRemovableDrive);
    EXPECT_TRUE(opt::CheckNetworkDrive);
    EXPECT_TRUE(opt::CheckNetworkSharedFolder);
    EXPECT_FALSE(opt::ShowAboutAtStartup);
    EXPECT_FALSE(opt::StopAutoUpdate);
    EXPECT_EQ(opt::StartPath, QStringLiteral("/in force")) << "the stored start path is never read";
    EXPECT_EQ(opt::PercentInDrive, 1);
    EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("GB"));
    EXPECT_EQ(opt::DefaultClusterSize, 65536);
    EXPECT_TRUE(opt::GetCompressedFileSize);
    // Compares bits, not nearness: the stored 3fb999999999999a has to give back the very double
    // that 0.1 is.
    EXPECT_EQ(std::bit_cast<uint64_t>(opt::WaitCoefficient.load()), std::bit_cast<uint64_t>(0.1));
    EXPECT_EQ(opt::NumberOfFractionInSize, 2);
    EXPECT_FALSE(opt::ShowFileScanError);
    EXPECT_EQ(opt::FontSize, 12);
    EXPECT_TRUE(rec.texts.isEmpty());
}

// Plays a start without a store, a close and a second start, with one client registered
// throughout.
TEST_F(reg, first_start_keeps_the_defaults_and_the_close_writes_the_whole_tree)
{
    c_fake_columns columns;
    f_reg_client_set(&columns);
    f_reg_create();
    ASSERT_NE(reg_main, nullptr);
    c_fake_form form;
    int splitbar = 300;
    reg_main->m_mainform_load(form, splitbar);
    // Without a stored width and height there is no placement to apply, so only the state is set,
    // to the value the form already has.
    EXPECT_EQ(form.log, QStringList{QStringLiteral("state=0")}) << "designed place and size kept";
    EXPECT_EQ(splitbar, 300);
    EXPECT_EQ(opt::Sort, 3);
    EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("KB"));
    EXPECT_EQ(columns.width, 64);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cfg.m_store()).absolutePath())) << "nothing is written at start";

    // The close: placement and split bar, then the columns, then the options.
    opt::Sort = 5;
    // QRect takes x, y, width, height, so Left becomes 10 and Top 20 in the stored key.
    form.normal = QRect(10, 20, 640, 480);
    reg_main->m_mainform_save(form, 333);
    f_reg_save();
    // Freeing does not save: the call log checked further down holds a single save, the one from
    // f_reg_save.
    f_reg_free();
    // Lists only the values directly in General; its sub-keys are checked one by one below.
    EXPECT_EQ(stored_key(QStringLiteral("V0/General")), QStringList{QStringLiteral("SplitBarPos = int:333")});
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/Columns")), QStringList{QStringLiteral("Width0 = int:64")});
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/MainWindowState")),
              (QStringList{QStringLiteral("Top = int:20"), QStringLiteral("Left = int:10"),
                           QStringLiteral("Width = int:640"), QStringLiteral("Height = int:480"),
                           QStringLiteral("Maximized = int:0")}));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/Option Setting")).size(), 17);

    // The next start finds it all, the columns before the options.
    opt::f_reset_defaults();
    // Cleared so that the 64 expected below can only come from the stored Width0.
    columns.width = 0;
    f_reg_create();
    // The second load still notes sort=3 although 5 is stored, because the client runs before the
    // options are read.
    EXPECT_EQ(columns.calls, (QStringList{QStringLiteral("load sort=3"), QStringLiteral("save"),
                                          QStringLiteral("load sort=3")}));
    EXPECT_EQ(opt::Sort, 5);
    EXPECT_EQ(columns.width, 64);
    c_fake_form next;
    reg_main->m_mainform_load(next, splitbar);
    EXPECT_EQ(splitbar, 333);
    EXPECT_EQ(next.log, (QStringList{QStringLiteral("top=20"), QStringLiteral("left=10"), QStringLiteral("width=640"),
                                     QStringLiteral("height=480"), QStringLiteral("state=0")}));
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(reg, odd_stored_options_follow_their_read_rules)
{
    // Sort is a string, FontSize is beyond 32 bits, WaitCoefficient is not hex, and two flags
    // carry the wrong type. SortTree is well formed and stands among the damaged lines, so one bad
    // line must not stop the others from counting.
    cfg.m_write_store("[V0/General/Option Setting]\n"
                      "CheckLocalHardDrive = int:0\n"
                      "CheckRemovableDrive = int:5\n"
                      "CheckNetworkDrive = int:-1\n"
                      "FolerSizeUnit = str:\"\"\n"
                      "StartPath = str:\"/elsewhere\"\n"
                      "Sort = str:\"5\"\n"
                      "FontSize = int:99999999999\n"
                      "WaitCoefficient = f64:zz\n"
                      "SortTree = int:1\n"
                      "ShowAboutAtStartup = str:\"no\"\n"
                      "GetCompressedFileSize = f64:3ff0000000000000\n");
    opt::FolerSizeUnit = QStringLiteral("MB"); // the value in force is the default
    c_reg r;
    r.m_option_load();
    EXPECT_FALSE(opt::CheckLocalHardDrive);
    EXPECT_TRUE(opt::CheckRemovableDrive) << "any number but 0 is on";
    EXPECT_TRUE(opt::CheckNetworkDrive);
    EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("MB")) << "an empty unit counts as absent";
    // The stored /elsewhere is passed over and the default path stays in force.
    EXPECT_EQ(opt::StartPath, QStringLiteral("/"));
    // What does not read as its type keeps the default.
    EXPECT_EQ(opt::Sort, 3);
    EXPECT_EQ(opt::FontSize, 9);
    EXPECT_EQ(opt::WaitCoefficient, 1.0);
    EXPECT_TRUE(opt::ShowAboutAtStartup);
    EXPECT_FALSE(opt::GetCompressedFileSize);
    EXPECT_TRUE(opt::SortTree);

    // Saving writes the values in force, so odd entries are replaced: CheckRemovableDrive goes
    // from 5 to 1, and Sort from the string "5" to the integer 3.
    r.m_option_save();
    QStringList stored = stored_key(QStringLiteral("V0/General/Option Setting"));
    EXPECT_TRUE(stored.contains(QStringLiteral("CheckRemovableDrive = int:1"))) << "written back as a boolean";
    EXPECT_TRUE(stored.contains(QStringLiteral("FolerSizeUnit = str:\"MB\"")));
    EXPECT_TRUE(stored.contains(QStringLiteral("StartPath = str:\"/\"")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Sort = int:3")));
    EXPECT_TRUE(rec.texts.isEmpty());

    // With nothing else in force, an empty unit reads as "KB".
    opt::f_reset_defaults();
    cfg.m_write_store("[V0/General/Option Setting]\nFolerSizeUnit = str:\"\"\n");
    c_reg().m_option_load();
    EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("KB"));
}

// Sizes from 6 to 72 are taken, both ends included. 5 and 73 are the nearest values refused, and
// they leave the default 9.
TEST_F(reg, a_stored_font_size_that_no_window_can_use_keeps_the_size_in_force)
{
    const struct {
        const char* stored;
        int got;
    } cases[] = {
        {"13", 13}, {"6", 6}, {"72", 72}, {"0", 9}, {"-12", 9}, {"5", 9}, {"73", 9}, {"100000", 9}, {"2147483647", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Without this reset the case "0" would keep the 72 accepted just before it instead of
        // showing 9.
        opt::f_reset_defaults();
        cfg.m_write_store(QByteArray("[V0/General/Option Setting]\nFontSize = int:") + c.stored + "\n");
        c_reg().m_option_load();
        EXPECT_EQ(opt::FontSize, c.got);
    }
    EXPECT_TRUE(rec.texts.isEmpty());
}

// Each row stores up to five values, reads them into a fresh form and compares the logged calls.
// Rectangle and state are judged separately, so a refused rectangle does not stop a usable state
// from being applied.
TEST_F(reg, a_stored_placement_is_applied_only_where_it_fits_the_screen)
{
    struct row {
        const char* what;
        // An empty optional means the value is not stored at all, which is not the same as a
        // stored 0.
        std::optional<int> top, left, width, height, maximized;
        // The state before the read, which an absent Maximized falls back to: with nothing stored,
        // a form in state 2 is set to 2 again.
        int state_before;
        // Expected calls in order. For example, left 300 + width 800 = 1100 is past 1024, so the
        // place is skipped; top 1 + height 768 = 769 is one too many, while 0 + 768 still fits.
        // With width INT_MAX and left 10 the sum does not fit an int, and it must not pass as a
        // small or negative number. States 7 and -1 lead to no state call.
        QStringList log;
    } rows[] = {
        {"negative top becomes 0", -20, 10, 800, 600, 0, 0,
         {"top=0", "left=10", "width=800", "height=600", "state=0"}},
        {"too wide: place ignored, state applied", -20, 300, 800, 600, 2, 0, {"state=2"}},
        {"exactly the screen", 0, 0, 1024, 768, 2, 0, {"top=0", "left=0", "width=1024", "height=768", "state=2"}},
        {"one pixel too high", 1, 0, 1024, 768, 0, 0, {"state=0"}},
        {"minimized at close starts minimized", 5, 5, 100, 100, 1, 0,
         {"top=5", "left=5", "width=100", "height=100", "state=1"}},
        {"nothing stored keeps the current state", {}, {}, {}, {}, {}, 2, {"state=2"}},
        {"width 0 means no placement", 0, 0, 0, 600, {}, 0, {"state=0"}},
        {"height 0 means no placement", 0, 0, 800, 0, {}, 0, {"state=0"}},
        {"a negative size is damaged", 0, 0, -800, 600, {}, 0, {"state=0"}},
        {"left + width past the int range", 0, 10, INT_MAX, 600, {}, 0, {"state=0"}},
        {"top + height past the int range", INT_MAX, 0, 800, INT_MAX, {}, 0, {"state=0"}},
        {"a state number that is no state", 0, 0, 800, 600, 7, 1, {"top=0", "left=0", "width=800", "height=600"}},
        {"a negative state number", {}, {}, {}, {}, -1, 0, {}},
    };
    for (const row& r : rows) {
        // The previous row's values would otherwise show through where this row leaves an optional
        // empty.
        QFile::remove(cfg.m_store());
        {
            c_reg w;
            ASSERT_TRUE(w.m_open_section(QStringLiteral("General")));
            ASSERT_TRUE(w.m_open_sub(QStringLiteral("MainWindowState")));
            auto put = [&](const char* name, std::optional<int> v) {
                if (v)
                    w.m_write_int(QString::fromLatin1(name), *v);
            };
            put("Top", r.top);
            put("Left", r.left);
            put("Width", r.width);
            put("Height", r.height);
            put("Maximized", r.maximized);
            // The c_reg that reads below is a new object, so the values must be on disk by the end
            // of this block.
            w.m_key_close();
        }
        c_fake_form form;
        form.state = r.state_before;
        c_reg().m_winpos_read(form, QStringLiteral("General"), QStringLiteral("MainWindowState"));
        EXPECT_EQ(form.log, r.log) << r.what;
    }
    EXPECT_TRUE(rec.texts.isEmpty());
}

TEST_F(reg, a_maximized_window_stores_the_rectangle_it_returns_to)
{
    c_fake_form form;
    // The rectangle to return to, not the area the maximized window covers, has to end up in the
    // store next to state 2.
    form.normal = QRect(QPoint(10, 20), QSize(800, 600));
    form.state = c_winpos_target::state_maximized;
    c_reg().m_winpos_write(form, QStringLiteral("General"), QStringLiteral("MainWindowState"));
    EXPECT_EQ(stored_key(QStringLiteral("V0/General/MainWindowState")),
              (QStringList{QStringLiteral("Top = int:20"), QStringLiteral("Left = int:10"),
                           QStringLiteral("Width = int:800"), QStringLiteral("Height = int:600"),
                           QStringLiteral("Maximized = int:2")}));

    c_fake_form next;
    c_reg().m_winpos_read(next, QStringLiteral("General"), QStringLiteral("MainWindowState"));
    // The rectangle is set before the state, so the window is maximized only once it has its 800
    // by 600 to go back to.
    EXPECT_EQ(next.log, (QStringList{QStringLiteral("top=20"), QStringLiteral("left=10"), QStringLiteral("width=800"),
                                     QStringLiteral("height=600"), QStringLiteral("state=2")}));
}

// The options hold non-default values throughout, so a failed load that reset them, or a failed
// save that changed them, would be seen.
TEST_F(reg, a_store_that_fails_reports_11001_and_the_values_in_memory_stay)
{
    set_every_option_off_its_default();

    // Unreadable (a folder in the file's place): nothing is read.
    QDir().mkpath(cfg.m_store());
    f_reg_create();
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    EXPECT_EQ(opt::Sort, 17);
    EXPECT_EQ(opt::FolerSizeUnit, QStringLiteral("GB"));
    c_fake_form form;
    int splitbar = 300;
    // reg_main exists even after the failed read. A first start sets state=0, but a store that
    // cannot be opened leaves the form untouched.
    reg_main->m_mainform_load(form, splitbar);
    EXPECT_TRUE(form.log.isEmpty());
    EXPECT_EQ(splitbar, 300);
    // Freed here so that the next f_reg_create makes a new object, which follows the changed
    // XDG_CONFIG_HOME.
    f_reg_free();

    // Unwritable (the config folder cannot be made): one message for each save.
    rec.texts.clear();
    // A regular file named plain stands where the path needs a folder, so nothing can be created
    // beneath it.
    cfg.tmp.write("plain", 1);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cfg.tmp / "plain/config"));
    f_reg_create();
    EXPECT_TRUE(rec.texts.isEmpty()) << "no file is a first start";
    f_reg_save();
    EXPECT_EQ(rec.m_ids(), QList<int>{11001});
    EXPECT_EQ(opt::Sort, 17);
    EXPECT_EQ(opt::WaitCoefficient, 0.1);
}
