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
