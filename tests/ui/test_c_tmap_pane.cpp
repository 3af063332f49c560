// The treemap pane on trees built in memory, offscreen, driven with the mouse
// through QTest and a window stub that records what the pane asks of it:
// pictures made off the main thread, the newest request winning, live
// refreshes that stop once the picture is final, hover texts, clicks and double
// clicks, and m_detach dropping everything.
// DRAVIMO_TMAP_SHOT=<file.png> saves a picture of the pane.

#include "core/f_text.h"
#include "scan/c_finf.h"
#include "tests/support/c_mem_tree.h"
#include "tests/support/f_test_app.h"
#include "ui/treemap/c_tmap_host.h"
#include "ui/treemap/c_tmap_pane.h"
#include "ui/treemap/f_tmap_kind.h"
#include "ui/treemap/f_tmap_render.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace {

struct c_host_stub final : c_tmap_host {
    QStringList calls;
    QString hover;
    void m_tmap_hover(const QString& text) override { hover = text; }
    void m_tmap_select(const c_finf* item) override { calls << QStringLiteral("select ") + item->m_name(); }
    void m_tmap_open(const c_finf* folder) override { calls << QStringLiteral("open ") + folder->m_name(); }
};

// A folder holding:
//   movie.mkv 6,000,000   photos/ (a.png 2,000,000, b.png 1,000,000)
//   notes.txt 500,000     reading/ (not complete: part 300,000)
//   1,000 files of 50 bytes, merged into one block
struct fixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        f_test_app();
        // Counts with the separators the expected texts have.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::system()); }

    fixture()
    {
        movie = t.m_file(t.root, "movie.mkv", 6'000'000);
        photos = t.m_dir(t.root, "photos");
        a = t.m_file(photos, "a.png", 2'000'000);
        t.m_file(photos, "b.png", 1'000'000);
        c_mem_tree::m_complete(photos);
        notes = t.m_file(t.root, "notes.txt", 500'000);
        reading = t.m_dir(t.root, "reading");
        t.m_file(reading, "part", 300'000);
        for (int i = 0; i < 1000; ++i)
            t.m_file(t.root, "tiny" + std::to_string(i), 50);
        pane = new c_tmap_pane(nullptr, &host);
        QFont f = pane->font();
        f.setPixelSize(12);
        pane->setFont(f);
        pane->resize(480, 240);
        pane->show();
    }
    ~fixture() override
    {
        pane->m_detach();
        delete pane;
    }

    // Shows the folder and waits for its picture.
    bool show(const c_finf* folder)
    {
        pane->m_set_folder(folder);
        return QTest::qWaitFor([&] { return pane->m_layout() && pane->m_layout()->m_root() == folder && !pane->m_pending(); },
                               10000);
    }
    // The centre of the item that shows the node.
    QPoint centre(const c_finf* node) const
    {
        const int i = pane->m_layout()->m_find(node);
        EXPECT_GE(i, 0);
        const c_tmap_pixels p = f_tmap_pixels(pane->m_layout()->m_items()[i].rect);
        return {(p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2 + 3};
    }
    int rest_index() const
    {
        const auto& items = pane->m_layout()->m_items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == tmap_rest && items[i].parent == -1)
                return static_cast<int>(i);
        return -1;
    }

    c_mem_tree t;
    c_finf* movie = nullptr;
    c_finf* photos = nullptr;
    c_finf* a = nullptr;
    c_finf* notes = nullptr;
    c_finf* reading = nullptr;
    c_host_stub host;
    c_tmap_pane* pane = nullptr;
};

QString size_of(qint64 v) { return f_size_auto(v).trimmed(); }

} // namespace

TEST_F(fixture, the_picture_comes_from_the_worker_and_shows_the_kinds)
{
    pane->m_set_folder(t.root);
    // Asking returns at once; the picture follows.
    EXPECT_TRUE(pane->m_pending());
    ASSERT_TRUE(show(t.root));
    const QImage img = pane->m_image();
    ASSERT_EQ(img.size(), pane->size());
    EXPECT_FALSE(pane->m_layout()->m_final()) << "reading/ is still being read";
    // The video's cushion is red at its centre, the pending folder grey, the photos green.
    const QColor video = img.pixelColor(centre(movie));
    EXPECT_GT(video.red(), 2 * video.green());
    const QColor grey = img.pixelColor(centre(reading));
    EXPECT_EQ(grey.rgb() & 0xffffff, tmap_rgb_pending);
    const QColor photo = img.pixelColor(centre(a));
    EXPECT_GT(photo.green(), photo.red());
    EXPECT_GT(photo.green(), photo.blue());
    const QString shot = QString::fromLocal8Bit(qgetenv("DRAVIMO_TMAP_SHOT"));
    if (!shot.isEmpty())
        pane->grab().save(shot);
}

TEST_F(fixture, hovering_tells_the_path_and_size)
{
    ASSERT_TRUE(show(t.root));
    QTest::mouseMove(pane, centre(movie));
    EXPECT_EQ(host.hover, movie->m_fullpath() + QStringLiteral("  ") + size_of(6'000'000));
    QTest::mouseMove(pane, centre(a));
    EXPECT_EQ(host.hover, QStringLiteral("/nowhere/root/photos/a.png  ") + size_of(2'000'000));
    QTest::mouseMove(pane, centre(reading));
    EXPECT_EQ(host.hover, QStringLiteral("/nowhere/root/reading/  ") + QString::fromUtf8("読み込み中（") +
                              size_of(300'000) + QString::fromUtf8(" 以上）"));
    const int rest = rest_index();
    ASSERT_GE(rest, 0);
    const c_tmap_pixels rp = f_tmap_pixels(pane->m_layout()->m_items()[rest].rect);
    QTest::mouseMove(pane, QPoint((rp.x0 + rp.x1) / 2, (rp.y0 + rp.y1) / 2));
    EXPECT_EQ(host.hover, QString::fromUtf8("/nowhere/root/  小さな項目 1,000 個  ") + size_of(50'000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pane, &leave);
    EXPECT_TRUE(host.hover.isEmpty());
}

TEST_F(fixture, a_click_selects_and_a_double_click_opens_a_folder)
{
    ASSERT_TRUE(show(t.root));
    QTest::mouseClick(pane, Qt::LeftButton, {}, centre(a));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("select a.png")});
    EXPECT_EQ(pane->m_selected(), a);

    // A double click on a folder's name strip: the click selects it, the
    // double click opens it.
    host.calls.clear();
    const c_tmap_pixels pp = f_tmap_pixels(pane->m_layout()->m_items()[pane->m_layout()->m_find(photos)].rect);
    const QPoint strip(pp.x0 + 6, pp.y0 + 4);
    QTest::mouseClick(pane, Qt::LeftButton, {}, strip);
    QTest::mouseDClick(pane, Qt::LeftButton, {}, strip);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("select photos"), QStringLiteral("open photos")}));

    // A double click on a file opens nothing.
    host.calls.clear();
    QTest::mouseClick(pane, Qt::LeftButton, {}, centre(notes));
    QTest::mouseDClick(pane, Qt::LeftButton, {}, centre(notes));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("select notes.txt")});

    // The block of small entries opens the folder that lists them.
    host.calls.clear();
    const c_tmap_pixels rp = f_tmap_pixels(pane->m_layout()->m_items()[rest_index()].rect);
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint((rp.x0 + rp.x1) / 2, (rp.y0 + rp.y1) / 2));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("open /nowhere/root/")});

    // Other buttons do nothing.
    host.calls.clear();
    QTest::mouseClick(pane, Qt::RightButton, {}, centre(movie));
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(fixture, the_newest_folder_wins)
{
    QSignalSpy drawn(pane, &c_tmap_pane::drawn);
    pane->m_set_folder(t.root);
    pane->m_set_folder(photos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->m_pending(); }, 10000));
    QTest::qWait(50);
    ASSERT_NE(pane->m_layout(), nullptr);
    EXPECT_EQ(pane->m_layout()->m_root(), photos);
    EXPECT_EQ(drawn.count(), 1) << "the older request's picture is never shown";
    // Asking for the folder already shown asks for nothing.
    pane->m_set_folder(photos);
    EXPECT_FALSE(pane->m_pending());
    // A null folder shows nothing.
    pane->m_set_folder(nullptr);
    EXPECT_EQ(pane->m_layout(), nullptr);
}

TEST_F(fixture, live_refreshes_follow_the_scan_until_the_picture_is_final)
{
    ASSERT_TRUE(show(t.root));
    const std::size_t before = pane->m_layout()->m_items().size();
    EXPECT_EQ(pane->m_layout()->m_items()[pane->m_layout()->m_find(reading)].kind, tmap_pending);

    // The scan finishes the folder being read and the root.
    t.m_file(reading, "more.mkv", 4'000'000);
    c_mem_tree::m_complete(reading);
    t.m_complete();
    QSignalSpy drawn(pane, &c_tmap_pane::drawn);
    pane->m_refresh();
    pane->m_refresh(); // coalesced with the first
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.count() >= 1 && !pane->m_pending(); }, 10000));
    QTest::qWait(c_tmap_pane::live_interval_ms + 50);
    EXPECT_EQ(drawn.count(), 1);
    EXPECT_TRUE(pane->m_layout()->m_final());
    EXPECT_GT(pane->m_layout()->m_items().size(), before);
    EXPECT_EQ(pane->m_layout()->m_items()[pane->m_layout()->m_find(reading)].kind, tmap_folder);
    // A final picture of the same size is not made again.
    pane->m_refresh();
    EXPECT_FALSE(pane->m_pending());
    // A new size is.
    pane->resize(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.count() == 2 && !pane->m_pending(); }, 10000));
    EXPECT_EQ(pane->m_image().size(), QSize(300, 200));
}

TEST_F(fixture, detach_drops_every_pointer_and_later_results)
{
    ASSERT_TRUE(show(t.root));
    QTest::mouseClick(pane, Qt::LeftButton, {}, centre(a));
    ASSERT_EQ(pane->m_selected(), a);
    // A request on its way when the pane detaches never shows.
    QSignalSpy drawn(pane, &c_tmap_pane::drawn);
    pane->resize(400, 220);
    pane->m_refresh();
    QTest::qWait(c_tmap_pane::resize_delay_ms + 5);
    pane->m_detach();
    EXPECT_EQ(pane->m_folder(), nullptr);
    EXPECT_EQ(pane->m_layout(), nullptr);
    EXPECT_EQ(pane->m_selected(), nullptr);
    EXPECT_FALSE(pane->m_pending());
    QTest::qWait(200);
    EXPECT_EQ(drawn.count(), 0);
    EXPECT_EQ(pane->m_layout(), nullptr);
    // Clicks reach nothing now.
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("select a.png")});
    // Given a folder again, it draws again.
    ASSERT_TRUE(show(photos));
}

TEST_F(fixture, a_hidden_pane_draws_when_it_shows_again)
{
    pane->hide();
    pane->m_set_folder(t.root);
    EXPECT_FALSE(pane->m_pending());
    EXPECT_EQ(pane->m_layout(), nullptr);
    pane->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->m_layout() != nullptr && !pane->m_pending(); }, 10000));
    EXPECT_EQ(pane->m_layout()->m_root(), t.root);
}

TEST(f_tmap_render, folders_too_small_for_their_frame_draw_inside_the_image)
{
    f_test_app();
    // Folders of every size down to a pixel, each with a file: many have no
    // room inside their frame, some are a single pixel wide.
    c_mem_tree t;
    for (int i = 0; i < 400; ++i) {
        c_finf* d = t.m_dir(t.root, "d" + std::to_string(i));
        t.m_file(d, "f.png", 1 + qint64(i) * i * i);
    }
    t.m_complete();
    for (const QSize size : {QSize(300, 200), QSize(37, 5), QSize(1, 1), QSize(2, 400)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        c_tmap_layout l;
        c_tmap_params p;
        p.header = 13;
        ASSERT_TRUE(l.m_build(t.root, size.width(), size.height(), p));
        c_tmap_look look;
        look.background = QColor(1, 2, 3);
        const QImage img = f_tmap_render(l, look);
        ASSERT_EQ(img.size(), size);
        // Every pixel is drawn: the folders tile the pane.
        int background = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                background += img.pixel(x, y) == QColor(1, 2, 3).rgb();
        EXPECT_EQ(background, 0);
    }
    // Cancelled: no image.
    c_tmap_layout l;
    ASSERT_TRUE(l.m_build(t.root, 300, 200, c_tmap_params{}));
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(f_tmap_render(l, c_tmap_look{}, &cancel).isNull());
}
