#include <QTest>

#include <cstdlib>

#include <malloc.h>

// The allocator's settings are in force from the start of every program, before any decode or
// play: this test calls nothing before it looks.

namespace {

constexpr size_t kMB = 1024 * 1024;

size_t mappedApart()
{
    return mallinfo2().hblkhd;
}

size_t heldByHeaps()
{
    return mallinfo2().arena;
}

}

class tst_memory_policy : public QObject {
    Q_OBJECT

private slots:
    // Below the size mapped apart a block comes from a heap from the first one on, where a freed
    // one is taken again without faulting its pages in anew: glibc's own default maps it apart
    // until a larger one was freed. Freed at the top of the heap, what passes the room a heap
    // keeps free goes back to the system.
    void aBlockBelowTheMappedSizeComesFromAHeap_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("givenBack");
        QTest::newRow("a page's scaled output") << 4 << false;
        QTest::newRow("a tall strip's scaled output") << 22 << true;
    }

    void aBlockBelowTheMappedSizeComesFromAHeap()
    {
        QFETCH(int, megabytes);
        QFETCH(bool, givenBack);
        // Nothing kept from before at the heap's top.
        malloc_trim(0);
        const size_t mapped = mappedApart();
        const size_t held = heldByHeaps();
        void* block = std::malloc(size_t(megabytes) * kMB);
        QVERIFY(block);
        QCOMPARE(mappedApart(), mapped);
        QVERIFY(heldByHeaps() >= held + size_t(megabytes) * kMB);
        std::free(block);
        if (givenBack)
            QVERIFY2(heldByHeaps() < held + kMB,
                qPrintable(QStringLiteral("%1 MB kept").arg(double(heldByHeaps() - held) / kMB)));
    }

    // A buffer freed at the top of its heap and taken again keeps its room: given back to the
    // system and taken again, each time with a call that waits for the memory map lock every other
    // thread's mapping takes, and its pages faulted in anew.
    void aFreedBufferStaysForTheNext_data()
    {
        QTest::addColumn<qint64>("bytes");
        // Qt decompresses each answer on the GUI thread through one, freed as the answer is read:
        // a burst of answers stalled the GUI thread.
        QTest::newRow("an answer's 256 KB") << qint64(256 * 1024);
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

    // From that size on a block is given back to the system as soon as it is freed.
    void aLargerBlockIsGivenBackAtOnce()
    {
        const size_t mapped = mappedApart();
        const size_t held = heldByHeaps();
        void* block = std::malloc(40 * kMB);
        QVERIFY(block);
        QVERIFY(mappedApart() >= mapped + 40 * kMB);
        QCOMPARE(heldByHeaps(), held);
        std::free(block);
        QCOMPARE(mappedApart(), mapped);
    }
};

QTEST_MAIN(tst_memory_policy)
#include "tst_memory_policy.moc"
