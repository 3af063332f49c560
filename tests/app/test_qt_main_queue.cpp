// A scan run on Qt's event loop: its progress callback, messages and end reach
// the main thread while the scan waits, as they will in the window.

#include "app/c_qt_main_queue.h"
#include "scan/c_finf.h"
#include "scan/c_finf_main.h"
#include "scan/c_flthread.h"
#include "tests/support/c_tempdir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Keeps the thread each call ran on, so the checks can wait until the scan is over; the vectors
// have no lock and rely on the calls coming on one thread.
class qt_host final : public c_qt_main_queue {
public:
    void m_thread_end() override { ends.push_back(QThread::currentThread()); }
    void m_progress(const QString& text) override
    {
        if (!text.isEmpty())
            progress_threads.push_back(QThread::currentThread());
    }
    std::vector<QThread*> ends;
    std::vector<QThread*> progress_threads;
};

} // namespace

TEST(qt_main_queue, a_scan_calls_back_on_the_main_thread)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    c_tempdir d;
    d.mkdir("t");
    // 120 files of 10 bytes each make the 1200 expected as the top node's size below.
    for (int i = 0; i < 120; ++i) {
        d.mkdir("t/d" + std::to_string(i));
        d.write("t/d" + std::to_string(i) + "/f", 10);
    }
    c_finf_main tree(QString::fromStdString(d / "t") + u'/', nullptr);
    tree.m_root_create();
    qt_host host;
    std::vector<QThread*> callback_threads;
    cur_flthread = new c_flthread(&tree, [&] { callback_threads.push_back(QThread::currentThread()); }, QString(), &host);

    QElapsedTimer timer;
    timer.start();
    // Calls queued for this thread run only while it processes events, so a plain wait here would
    // hold up the scan; the 20 second limit turns a hang into a failed check.
    while (cur_flthread && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(cur_flthread, nullptr);
    EXPECT_EQ(tree.m_top()->m_size_real(), 1200);
    ASSERT_EQ(host.ends.size(), 1u);
    EXPECT_EQ(host.ends[0], app.thread());
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(callback_threads.empty());
    for (QThread* t : callback_threads)
        EXPECT_EQ(t, app.thread());
    ASSERT_FALSE(host.progress_threads.empty());
    for (QThread* t : host.progress_threads)
        EXPECT_EQ(t, app.thread());
}
