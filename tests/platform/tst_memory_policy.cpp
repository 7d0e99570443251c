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
    // until a larger one was freed. Freed at the top of the heap, it goes back to the system.
    void aBlockBelowTheMappedSizeComesFromAHeap_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::newRow("a page's scaled output") << 4;
        QTest::newRow("a tall strip's scaled output") << 22;
    }

    void aBlockBelowTheMappedSizeComesFromAHeap()
    {
        QFETCH(int, megabytes);
        const size_t mapped = mappedApart();
        const size_t held = heldByHeaps();
        void* block = std::malloc(size_t(megabytes) * kMB);
        QVERIFY(block);
        QCOMPARE(mappedApart(), mapped);
        QVERIFY(heldByHeaps() >= held + size_t(megabytes) * kMB);
        std::free(block);
        QVERIFY2(heldByHeaps() < held + kMB,
            qPrintable(QStringLiteral("%1 MB kept").arg(double(heldByHeaps() - held) / kMB)));
    }

    // Qt decompresses each answer on the GUI thread through a 256 KB buffer that it frees as the
    // answer is read. The heap keeps that room for the next answer: given back to the system and
    // taken again, each time with a call that waits for the memory map lock every other thread's
    // mapping takes, a burst of answers stalled the GUI thread.
    void anAnswersBufferStaysForTheNextAnswer()
    {
        constexpr size_t kBuffer = 256 * 1024;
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
