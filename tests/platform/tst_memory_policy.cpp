#include "app/KSMemoryPolicy.h"

#include <QFile>
#include <QTest>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <malloc.h>

// What the allocator's settings do, in force from the start of every program, before any decode
// or play: this test calls nothing before it looks.

namespace {

constexpr size_t kMB = 1024 * 1024;

size_t heldByHeaps()
{
    return mallinfo2().arena;
}

// The process's anonymous resident memory, in MB.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// A block taken and written to its end, as a decode or a download fills it. Written through a
// pointer the compiler cannot see through, or it drops a block freed unread, and its writes.
void* (*volatile g_fill)(void*, int, size_t) = std::memset;

void* filled(size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block)
        g_fill(block, 1, bytes);
    return block;
}

// A player core's threads, held as the player holds a core: each fills and frees buffers while it
// plays (a decoder's frames, the demuxer's packets), then waits to be told to end, and frees the
// last of its own on the way out.
class CoreThreads {
public:
    explicit CoreThreads(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                for (const size_t bytes : { 3 * kMB, 6 * kMB, 2 * kMB })
                    std::free(filled(bytes));
                void* own = filled(kMB);
                std::unique_lock<std::mutex> guard(m_lock);
                ++m_playing;
                m_changed.notify_all();
                m_changed.wait(guard, [this] { return m_ending; });
                guard.unlock();
                std::free(own);
            });
        }
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this, count] { return m_playing == count; });
    }

    void end()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ending = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    KSMemoryPolicy::HeapRelease m_release;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_playing = 0;
    bool m_ending = false;
};

}

class tst_memory_policy : public QObject {
    Q_OBJECT

private slots:
    // A buffer freed at the top of its heap and taken again keeps its room: given back to the
    // system and taken again, each time with a call that waits for the memory map lock every other
    // thread's mapping takes, and its pages faulted in anew.
    void aFreedBufferStaysForTheNext_data()
    {
        QTest::addColumn<qint64>("bytes");
        // Qt decompresses each answer on the GUI thread through one, freed as the answer is read:
        // a burst of answers stalled the GUI thread.
        QTest::newRow("an answer's 256 KB") << qint64(256 * 1024);
        // Each decode of a page: faulted in anew, it cost more than the decode.
        QTest::newRow("a page's scaled output") << qint64(4 * 1024 * 1024);
        // A buffer growing as an answer without a length comes in: a 64 MB import took ten times
        // as long.
        QTest::newRow("a growing download's 12 MB") << qint64(12 * 1024 * 1024);
    }

    void aFreedBufferStaysForTheNext()
    {
        QFETCH(qint64, bytes);
        const size_t kBuffer = size_t(bytes);
        constexpr int kAnswers = 10;
        // The heaps' size while each answer's buffer is held and after it is freed, read with
        // nothing else allocated in between.
        size_t whileHeld[kAnswers];
        size_t afterFree[kAnswers];
        for (int answer = 0; answer < kAnswers; ++answer) {
            void* buffer = std::malloc(kBuffer);
            QVERIFY(buffer);
            whileHeld[answer] = heldByHeaps();
            std::free(buffer);
            afterFree[answer] = heldByHeaps();
        }
        // The first answer may grow the heap; from then on nothing goes back and forth.
        for (int answer = 0; answer < kAnswers; ++answer) {
            QVERIFY2(afterFree[answer] == whileHeld[answer],
                qPrintable(QStringLiteral("answer %1: freeing its buffer gave %2 KB back")
                               .arg(answer)
                               .arg((double(whileHeld[answer]) - double(afterFree[answer])) / 1024)));
            if (answer > 0)
                QVERIFY2(whileHeld[answer] == afterFree[answer - 1],
                    qPrintable(QStringLiteral("answer %1: taking its buffer took %2 KB more")
                                   .arg(answer)
                                   .arg((double(whileHeld[answer]) - double(afterFree[answer - 1])) / 1024)));
        }
    }

    // A block of tens of MB, freed, does not stay resident: no heap keeps that much for the next.
    void aLargeFreedBlockGoesBack_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::newRow("a tall strip's scaled output") << 22;
        QTest::newRow("a whole download") << 40;
    }

    void aLargeFreedBlockGoesBack()
    {
        QFETCH(int, megabytes);
        malloc_trim(0);
        const double before = residentMB();
        void* block = filled(size_t(megabytes) * kMB);
        QVERIFY(block);
        QVERIFY(residentMB() >= before + megabytes - 1);
        std::free(block);
        QVERIFY2(
            residentMB() < before + 2, qPrintable(QStringLiteral("%1 MB kept").arg(residentMB() - before)));
    }

    // Play after play, the threads of each core take heaps, fill and free buffers in them and end:
    // what they freed does not stay with their heaps, so memory levels off after the first plays.
    void memoryLevelsOverPlays()
    {
        constexpr int kThreads = 8;
        constexpr int kPlays = 6;
        malloc_trim(0);
        const double start = residentMB();
        QStringList rises;
        double highest = 0;
        for (int play = 0; play < kPlays; ++play) {
            CoreThreads(kThreads).end();
            // As the player does once a core has ended.
            malloc_trim(0);
            highest = qMax(highest, residentMB() - start);
            rises << QString::number(residentMB() - start, 'f', 1);
        }
        // Each core's threads freed 6 MB at the top of their heaps: kept, that is 48 MB.
        QVERIFY2(highest < 8, qPrintable(QStringLiteral("MB more after each play: ") + rises.join(u", ")));
    }
};

QTEST_MAIN(tst_memory_policy)
#include "tst_memory_policy.moc"
