/*
 * Tests search bookkeeping that needs no GUI: the progress counters, grouping sources by type, and
 * the search-scope records with the chooser's marks. `VZSearchProgress` is built from a source
 * count, a one-source flag and a count of silent sources. It is then fed answers through `take`
 * and read back as result-count text, progress text, a completion flag, a nothing-to-ask flag and
 * the failure to report.
 */
#include "browse/category/VZConfigGroups.h"
#include "browse/search/VZSearchProgress.h"
#include "browse/search/VZSearchScope.h"

#include <QTest>

namespace {

// A config with the given id and type, named after its id.
VZConfigPtr source(qint64 id, qint64 kind)
{
    auto c = std::make_shared<VZConfig>();
    c->vzconfigId = id;
    c->vzconfigType = kind;
    c->vzconfigName = QStringLiteral("源%1").arg(id);
    return c;
}

// The ids of the configs, in list order.
QList<qint64> ids(const QList<VZConfigPtr>& list)
{
    QList<qint64> out;
    for (const auto& c : list)
        out << c->vzconfigId;
    return out;
}

} // namespace

class tst_search_counters : public QObject {
    Q_OBJECT

private slots:
    // answers: result counts of each source's answer, in arrival order; silent: sources of the
    // scope without a search address, never asked.
    void progress_data()
    {
        QTest::addColumn<qint64>("sources");
        QTest::addColumn<qint64>("silent");
        QTest::addColumn<bool>("oneSource");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("complete");
        // Worked example: 3 of 4 sources answer, which is 75.00%; when the fourth is silent, (3 +
        // 1) / 4 gives 100.00%. The result count is 1 + 2 + 0 = 3 either way.
        QTest::newRow("3 of 4 answer")
            << qint64(4) << qint64(0) << false << QList<int> { 1, 2, 0 } << "共3个结果"
            << "总进度：75.00%" << false;
        QTest::newRow("the 4th cannot search")
            << qint64(4) << qint64(1) << false << QList<int> { 1, 2, 0 } << "共3个结果"
            << "总进度：100.00%" << true;
        // Silent sources count as finished from the start: 2 of 3 gives 66.67% before any answer
        // arrives.
        QTest::newRow("2 of 3 cannot search, none answered yet")
            << qint64(3) << qint64(2) << false << QList<int> {} << "共0个结果"
            << "总进度：66.67%" << false;
        QTest::newRow("empty answer counts")
            << qint64(2) << qint64(0) << false << QList<int> { 3, 0 } << "共3个结果"
            << "总进度：100.00%" << true;
        QTest::newRow("a third") << qint64(3) << qint64(0) << false << QList<int> { 1 } << "共1个结果"
                                 << "总进度：33.33%" << false;
        // With no sources at all, the counters read complete at 100.00%.
        QTest::newRow("no source in the scope")
            << qint64(0) << qint64(0) << false << QList<int> {} << "共0个结果"
            << "总进度：100.00%" << true;
        QTest::newRow("none can search") << qint64(2) << qint64(2) << false << QList<int> {} << "共0个结果"
                                         << "总进度：100.00%" << true;
        QTest::newRow("one source, a page")
            << qint64(1) << qint64(0) << true << QList<int> { 10 } << "共10个结果"
            << "总进度：100.00%" << true;
        QTest::newRow("one source that cannot search")
            << qint64(1) << qint64(1) << true << QList<int> {} << "共0个结果"
            << "总进度：100.00%" << true;
    }
    void progress()
    {
        QFETCH(qint64, sources);
        QFETCH(qint64, silent);
        QFETCH(bool, oneSource);
        QFETCH(QList<int>, answers);
        QFETCH(QString, count);
        QFETCH(QString, progress);
        QFETCH(bool, complete);
        VZSearchProgress counters(sources, oneSource, silent);
        // The counters are reset first, as they are at the start of a search.
        counters.reset();
        int total = 0;
        // `take` receives the running total, not each answer's own count: the answers 1, 2 and 0
        // arrive as 1, 3 and 3.
        for (int n : answers)
            counters.take(total += n);
        QCOMPARE(counters.countText(), count);
        QCOMPARE(counters.progressText(), progress);
        QCOMPARE(counters.isComplete(), complete);
        // There is nothing to ask exactly when every source is silent, including the case of zero
        // sources out of zero.
        QCOMPARE(counters.nothingToAsk(), sources == silent);
    }

    // In one-source mode, each reset starts a new page.
    void oneSourcePagesReset()
    {
        VZSearchProgress counters(1, true);
        counters.take(10);
        counters.reset(); // next page
        // Right after the reset, progress falls back to 0.00%; after the next `take`, the count
        // shows 15, the value handed in after the reset.
        QCOMPARE(counters.progressText(), QStringLiteral("总进度：0.00%"));
        counters.take(15);
        QCOMPARE(counters.countText(), QStringLiteral("共15个结果"));
        QCOMPARE(counters.progressText(), QStringLiteral("总进度：100.00%"));
    }

    // The failure a search that found nothing ends on: none once a source answered without
    // failing, else the first; a new search or page forgets the last one's.
    void failureTold_data()
    {
        QTest::addColumn<QList<int>>("answers"); // per source: 0 answered, else its HTTP status
        QTest::addColumn<int>("told"); // the status of the failure told, 0 none
        QTest::newRow("nobody answered yet") << QList<int> {} << 0;
        QTest::newRow("the one source refused") << QList<int> { 403 } << 403;
        QTest::newRow("every source failed") << QList<int> { 500, 403 } << 500;
        QTest::newRow("a failure, then an answer") << QList<int> { 500, 0 } << 0;
        QTest::newRow("an answer, then a failure") << QList<int> { 0, 403 } << 0;
    }
    void failureTold()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, told);
        // Only the source count is given; the other constructor arguments are left at their
        // defaults.
        VZSearchProgress counters(answers.size());
        for (int status : answers) {
            VZNetErrorPtr error;
            if (status) {
                auto failed = std::make_shared<VZNetError>();
                failed->kind = VZNetError::Status;
                failed->httpStatus = status;
                error = failed;
            }
            // Every answer carries zero results; a null error stands for a successful answer.
            counters.take(0, error);
        }
        // When both sources fail with 500 and then 403, the first failure is the one reported.
        QCOMPARE(counters.failure() ? counters.failure()->httpStatus : 0, told);
        // A reset, as for a new search or page, clears the stored failure.
        counters.reset();
        QVERIFY(!counters.failure());
    }

    void groups()
    {
        // Types 0 and 5 land in `configArr`, type 1 in `videoConfigArr` and type 2 in
        // `bookConfigArr`, each in input order; the null entry appears in none of the groups.
        const auto g = VZConfigGroups::group(
            { source(1, 0), source(2, 1), source(3, 2), source(4, 5), source(5, 1), nullptr });
        QCOMPARE(ids(g.configArr), (QList<qint64> { 1, 4 }));
        QCOMPARE(ids(g.videoConfigArr), (QList<qint64> { 2, 5 }));
        QCOMPARE(ids(g.bookConfigArr), (QList<qint64> { 3 }));
    }

    void scopeRecords()
    {
        QStringList names;
        QList<qint64> types;
        // There are four records, each with id -1, carrying search types 0 to 3 in order.
        for (const auto& r : VZSearchScope::scopeRecords()) {
            QCOMPARE(r->vzconfigId, qint64(-1));
            names << r->vzconfigName;
            types << r->vzsearchType;
        }
        QCOMPARE(names, (QStringList { "搜全部", "搜漫源", "搜动漫源", "搜小说源" }));
        QCOMPARE(types, (QList<qint64> { 0, 1, 2, 3 }));
    }

    // Which items the chooser marks for the current choice.
    void marks_data()
    {
        QTest::addColumn<int>("chosenScope"); // index into the scope records, -1 for a source
        QTest::addColumn<QList<bool>>("scopeMarks");
        QTest::addColumn<bool>("sourceMarked");
        QTest::newRow("default: all") << 0 << QList<bool> { true, false, false, false } << false;
        QTest::newRow("novels") << 3 << QList<bool> { false, false, false, true } << false;
        QTest::newRow("one source") << -1 << QList<bool> { false, false, false, false } << true;
    }
    void marks()
    {
        QFETCH(int, chosenScope);
        QFETCH(QList<bool>, scopeMarks);
        QFETCH(bool, sourceMarked);
        const auto scopes = VZSearchScope::scopeRecords();
        const VZConfigPtr one = source(42, 0);
        // The current choice is either one of the scope records or the standalone source 42.
        const VZConfigPtr chosen = chosenScope >= 0 ? scopes.at(chosenScope) : one;
        QList<bool> marks;
        for (const auto& r : scopes)
            marks << VZSearchScope::isChosen(*r, chosen.get(), true);
        QCOMPARE(marks, scopeMarks);
        QCOMPARE(VZSearchScope::isChosen(*one, chosen.get(), false), sourceMarked);
        // Source 43 is never marked, whichever scope record or source is chosen.
        QVERIFY(!VZSearchScope::isChosen(*source(43, 0), chosen.get(), false));
    }
};

// No widgets are involved, so a GUI-less test main is enough.
QTEST_GUILESS_MAIN(tst_search_counters)
#include "tst_search_counters.moc"
