/*
 * Tests the download queue VZDownManger against fakes for its engine, alert, announcement and
 * failure-message services. Each transitions row is a script of semicolon-separated steps fed to
 * the queue in order. Afterwards the row checks the waiting, downloading and finished lists, the
 * download table rows, the announcements and the count of list-reload notifications. The fake
 * engine keeps each chapter object it is handed, so a later "end" step answers for that same
 * object, as the real engine would. Other tests cover failure messages, the resume offer shown on
 * the real window, title notifications and badge, a full run through the real engine against a
 * fixture server, and removals that must stay inside Documents/Download. init clears the database
 * file and the download and outside folders before every test and data row, so no row or file
 * carries over.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/VZDownManger.h"
#include "notify/KSLocalNotifications.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <thread>

namespace {

// "A2" is chapter 2 of title A.
VZChapterModelPtr chapter(const QString& id)
{
    auto m = std::make_shared<VZChapterModel>();
    // An empty id returns a model with every field at its default; the "empty address" row relies
    // on this to save a row whose address is empty.
    if (id.isEmpty())
        return m;
    const QString title = id.left(1);
    m->vzchapter_Url = QStringLiteral("http://site/%1/%2").arg(title, id.mid(1));
    m->vzchapter_Name = QStringLiteral("第%1话").arg(id.mid(1));
    m->vz_comicUrl = QStringLiteral("http://site/%1").arg(title);
    m->vz_comicName = title;
    // vz_loc is the numeric part of the id, so "A12" gives 12.
    m->vz_loc = id.mid(1).toLongLong();
    // Every chapter uses class 7, matching the Download/7/... folders and the source with
    // vzconfigId 7 in the engine test.
    m->vzclassId = 7;
    return m;
}

QString idOf(const VZChapterModel& m)
{
    return m.vz_comicName + m.vzchapter_Url.section(QLatin1Char('/'), -1);
}

QString ids(const VZDownManger::ChapterList& list)
{
    // Space-joined ids in list order; an empty list gives "", which is why an empty list shows as
    // a blank between the bars.
    QStringList out;
    for (const auto& m : list)
        out << idOf(*m);
    return out.join(QLatin1Char(' '));
}

QString rows()
{
    QStringList out;
    // One "id=state" per download-table row, in the order the table returns them, e.g. "A1=2
    // A2=1".
    for (const auto& m : VZDataBase::VZ_Class_selectAllDownTableChapterArr())
        out << QStringLiteral("%1=%2").arg(idOf(*m)).arg(m->vzload_State);
    return out.join(QLatin1Char(' '));
}

// Stands in for the engine, the alert and the local notifications.
struct Fakes {
    // Ids in the order the engine was asked to download them.
    QStringList started;
    // The exact pointer handed to the engine, keyed by id, so "end" steps change and return that
    // object. A second hand-off of the same id replaces the first.
    QMap<QString, VZChapterModelPtr> handed;
    // Each offer is recorded as "title yes/no". answer keeps only the latest callback, which the
    // "yes" and "no" steps call.
    QStringList questions;
    std::function<void(bool)> answer;
    QStringList announced;
    // Every failure text passed to tell, in order, including each grown version of an on-screen
    // message.
    QStringList told;
    bool toldGone = false; // the last told has left the screen

    VZDownManger::Services services()
    {
        VZDownManger::Services s;
        // Only records the hand-off; nothing downloads, so a chapter stays downloading until a
        // script step ends it. It also checks that the queue never asks for download-after-read.
        s.downChapter = [this](VZDownManger*, const VZChapterModelPtr& c, bool downAfterRead) {
            QVERIFY(!downAfterRead);
            started << idOf(*c);
            handed.insert(idOf(*c), c);
        };
        s.ask = [this](const QString& title, const QString& yes, const QString& no,
                    std::function<void(bool)> a) {
            questions << QStringLiteral("%1 %2/%3").arg(title, yes, no);
            answer = std::move(a);
        };
        s.announce = [this](const QString& body) { announced << body; };
        // Each new text is on screen, so toldGone is cleared until the test sets it again.
        s.tell = [this](const QString& text) {
            told << text;
            toldGone = false;
        };
        // Reports the text still on screen: empty when nothing was told or the last text has gone,
        // otherwise the last one. failuresAtOnceAreEachTold uses this to make the message grow.
        s.toldNow = [this] { return toldGone || told.isEmpty() ? QString() : told.last(); };
        return s;
    }
};

// Arguments are in the same order as the columns added in transitions_data.
void transition(const char* name, const QString& script, const QString& started, const QString& lists,
    const QString& table, const QString& announced, int reloads)
{
    QTest::newRow(name) << script << started << lists << table << announced << reloads;
}

// Arguments are in the same order as the columns added in removalStaysInside_data.
void removal(const char* name, const QString& op, const QString& filedUrl, const QString& chapterName,
    const QStringList& gone)
{
    QTest::newRow(name) << op << filedUrl << chapterName << gone;
}

} // namespace

class tst_download_queue : public QObject {
    Q_OBJECT
    TestHome m_home;
    // Serves the JSON and images for downloadsThroughTheEngine; routes are added by that test.
    fixture::Server m_server;

    // Removes the database file, the Download folder and the outside folder, so each case starts
    // with no rows and no files.
    void resetHome()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        QDir(KSFolders::documentsPath() + QStringLiteral("/Download")).removeRecursively();
        QDir(m_home.path() + QStringLiteral("/outside")).removeRecursively();
    }

private slots:
    // Runs before every test function and before each of its data rows.
    void init() { resetHome(); }

    // Each script step: "add X", "start", "end X state", "end-bg X state", "cancel X",
    // "row X state" (a row left by an earlier run), "offer", "yes", "no".
    void transitions_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("lists"); // waiting | downloading | finished
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<int>("reloads");

        // add only queues and saves rows at state 1. start hands over the head of the queue, so A1
        // is downloading while A2 waits.
        transition("add queues and saves; start hands one chapter", "add A1; add A2; start", "A1",
            "A2 | A1 | ", "A1=1 A2=1", "", 0);
        transition("adding starts nothing", "add A1", "", "A1 |  | ", "A1=1", "", 0);
        // After "end A1 2", A1 is finished and A2 downloading. Re-adding either at any stage adds
        // nothing, and the single end gives a single reload.
        transition("repeat add while waiting, downloading or finished changes nothing",
            "add A1; add A2; start; add A1; add A2; end A1 2; add A1; add A2", "A1 A2", " | A2 | A1",
            "A1=2 A2=1", "", 1);
        // "add " yields the empty chapter, whose id is "", so the table shows "=1" while all three
        // lists stay empty.
        transition("empty address saves a row but is not queued", "add ; start", "", " |  | ", "=1", "", 0);
        transition("start while busy waits for the answer", "add A1; start; add A2; start", "A1",
            "A2 | A1 | ", "A1=1 A2=1", "", 0);
        // A2 and A3 are added while A1 runs. Each end starts the next chapter and posts one
        // reload: two ends give 2.
        transition("chapters added meanwhile start one after the other",
            "add A1; start; add A2; add A3; start; end A1 2; end A2 2", "A1 A2 A3", " | A3 | A1 A2",
            "A1=2 A2=2 A3=1", "", 2);
        // State 0 moves the queue on to B1 and posts a reload. A1 appears in no list and its title
        // is never announced.
        transition("no image: saved as 0, queue goes on, never announced", "add A1; add B1; start; end A1 0",
            "A1 B1", " | B1 | ", "A1=0 B1=1", "", 1);
        // State 1 frees the queue for B1. A1's row stays at 1 and it is not finished. Only B is
        // announced, yet both ends count as reloads.
        transition("failed answer frees the queue; row stays unfinished",
            "add A1; add B1; start; end A1 1; end B1 2", "A1 B1", " |  | B1", "A1=1 B1=2", "B已完成下载", 2);
        transition("one announcement per title after its last chapter",
            "add A1; add A2; add A3; add B1; start; end A1 2; end A2 2; end A3 2; end B1 2", "A1 A2 A3 B1",
            " |  | A1 A2 A3 B1", "A1=2 A2=2 A3=2 B1=2", "A已完成下载 B已完成下载", 4);
        // B1 is B's only chapter, so B is announced at its end, before A, whose last queued
        // chapter A2 ends later.
        transition("interleaved titles are announced when each one's last chapter ends",
            "add A1; add B1; add A2; start; end A1 2; end B1 2; end A2 2", "A1 B1 A2", " |  | A1 B1 A2",
            "A1=2 B1=2 A2=2", "B已完成下载 A已完成下载", 3);
        transition("a failed last chapter does not announce its title",
            "add A1; add A2; start; end A1 2; end A2 1", "A1 A2", " |  | A1", "A1=2 A2=1", "", 2);
        // The cancelled A2 loses its row and is never handed over, so A is announced as soon as A1
        // ends.
        transition("cancel a waiting chapter: row deleted, never started",
            "add A1; add A2; start; cancel A2; end A1 2", "A1", " |  | A1", "A1=2", "A已完成下载", 1);
        // Cancelling the running A1 starts A2 at once. The later answer for A1 adds no row, list
        // entry or reload.
        transition("cancel the downloading chapter: its late end changes nothing",
            "add A1; add A2; start; cancel A1; end A1 2", "A1 A2", " | A2 | ", "A2=1", "", 0);
        // The answer arrives on another thread; the step waits for its reload to reach the
        // observer here.
        transition("answer from a background thread", "add A1; add A2; start; end-bg A1 2", "A1 A2",
            " | A2 | A1", "A1=2 A2=1", "", 1);
        // Only rows at state 1 are resumed, A1 then B1 in table order. A2 at state 2 is left as it
        // is, and only the first resumed chapter starts.
        transition("restart yes: unfinished rows queued in table order, first started",
            "row A1 1; row A2 2; row B1 1; offer; yes", "A1", "B1 | A1 | ", "A1=1 A2=2 B1=1", "", 0);
        transition("restart yes then the resumed chapters finish",
            "row A1 1; row B1 1; offer; yes; end A1 2; end B1 2", "A1 B1", " |  | A1 B1", "A1=2 B1=2",
            "A已完成下载 B已完成下载", 2);
        // No deletes every left-over unfinished row and queues nothing, so the later start hands
        // nothing over.
        transition("restart no: unfinished rows deleted, nothing queued",
            "row A1 1; row A2 2; row B1 1; offer; no; start", "", " |  | ", "A2=2", "", 0);
        // No removes only A1, left by an earlier run. B1 and B2, queued in this run, keep their
        // rows and places.
        transition("restart no keeps the downloads this run queued",
            "row A1 1; add B1; add B2; start; offer; no", "B1", "B2 | B1 | ", "B1=1 B2=1", "", 0);
        // A1 is queued while the offer is open; yes finds it already queued, so start hands it
        // over once.
        transition("chapters queued while the offer is open are not queued twice",
            "row A1 1; offer; add A1; yes; start", "A1", " | A1 | ", "A1=1", "", 0);
    }

    void transitions()
    {
        QFETCH(QString, script);
        Fakes fakes;
        VZDownManger queue(fakes.services());
        int reloads = 0;
        QObject receiver;
        // Counts every VZNoti_DownListReload posted while the script runs.
        KSNotificationCenter::defaultCenter().addObserver(
            &receiver, VZNoti_DownListReload, [&](const KSNotification&) { ++reloads; });

        // Steps split on ';' and their words on ' '. "add " trims to "add", so w.value(1) is ""
        // and the empty chapter is used.
        for (const QString& step : script.split(QLatin1Char(';'))) {
            const QStringList w = step.trimmed().split(QLatin1Char(' '));
            const QString op = w.at(0);
            const QString id = w.value(1);
            if (op == QLatin1String("add")) {
                queue.addDownModel(chapter(id));
            } else if (op == QLatin1String("start")) {
                queue.startDownUrlArr();
            } else if (op == QLatin1String("end") || op == QLatin1String("end-bg")) {
                // A step that ends an id the engine was never handed fails here, with the step as
                // the message.
                VZChapterModelPtr c = fakes.handed.value(id);
                QVERIFY2(c, qPrintable(step));
                // The third word is the state: 0 no image found, 1 unfinished, 2 finished.
                c->vzload_State = w.at(2).toLongLong();
                // Only finished chapters get a folder, in the Download/7/title/chapter form.
                if (c->vzload_State == 2)
                    c->vz_filedUrl
                        = QStringLiteral("Download/7/%1/%2").arg(c->vz_comicName, c->vzchapter_Name);
                if (op == QLatin1String("end")) {
                    queue.finishedDownChapterModel(c);
                } else {
                    const int before = reloads;
                    // The thread is joined before the wait, so the call has returned. QTRY_COMPARE
                    // then runs the event loop until the reload arrives.
                    std::thread([&] { queue.finishedDownChapterModel(c); }).join();
                    QTRY_COMPARE(reloads, before + 1);
                }
            } else if (op == QLatin1String("cancel")) {
                // A fresh model with the same id, not the handed pointer, so the queue has to find
                // the chapter by its content.
                queue.cancelDownModel(chapter(id));
            } else if (op == QLatin1String("row")) {
                auto c = chapter(id);
                c->vzload_State = w.at(2).toLongLong();
                // Written straight into the table, standing for a row left by an earlier run.
                QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*c));
            } else if (op == QLatin1String("offer")) {
                queue.checkHaveDowningArr();
                // Compares the whole list, so each script can hold only one offer and must get
                // exactly this one question.
                QCOMPARE(fakes.questions, QStringList { "您有漫画没有下载完成，是否下载？ 是/否" });
            } else if (op == QLatin1String("yes") || op == QLatin1String("no")) {
                QVERIFY(fakes.answer);
                fakes.answer(op == QLatin1String("yes"));
            } else {
                // An unknown step word fails the row.
                QFAIL(qPrintable(step));
            }
        }

        QTEST(fakes.started.join(QLatin1Char(' ')), "started");
        // Shown as "waiting | downloading | finished". Empty lists leave blanks, so " |  | " means
        // all three are empty.
        QTEST(QStringLiteral("%1 | %2 | %3")
                  .arg(ids(queue.willDownArr()), ids(queue.downingArr()), ids(queue.finishedDownArr())),
            "lists");
        QTEST(rows(), "table");
        QTEST(fakes.announced.join(QLatin1Char(' ')), "announced");
        QTEST(reloads, "reloads");
    }

    // A chapter that comes back unfinished is told, with the images its folder notes as missing;
    // nothing else is.
    void failuresAreTold_data()
    {
        QTest::addColumn<qint64>("state");
        QTest::addColumn<QByteArray>("note"); // null: the chapter has no folder
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QStringList>("told");
        // A note of "2" puts the count of missing images into the text. A missing folder or a note
        // that is not a number gives the plain failure text.
        QTest::newRow("images missing")
            << qint64(1) << QByteArray("2") << false << QStringList { "A 第1话下载失败，缺2张图片" };
        QTest::newRow("no folder (source gone)")
            << qint64(1) << QByteArray() << false << QStringList { "A 第1话下载失败" };
        QTest::newRow("unreadable note")
            << qint64(1) << QByteArray("x") << false << QStringList { "A 第1话下载失败" };
        // Finished, no-image and cancelled chapters are never told.
        QTest::newRow("finished") << qint64(2) << QByteArray() << false << QStringList {};
        QTest::newRow("no image found") << qint64(0) << QByteArray() << false << QStringList {};
        QTest::newRow("cancelled meanwhile") << qint64(1) << QByteArray("2") << true << QStringList {};
    }
    void failuresAreTold()
    {
        QFETCH(qint64, state);
        QFETCH(QByteArray, note);
        QFETCH(bool, cancelled);
        Fakes fakes;
        VZDownManger queue(fakes.services());
        queue.addDownModel(chapter("A1"));
        queue.startDownUrlArr();
        // The engine only has the chapter after start, so the pointer is taken here.
        VZChapterModelPtr c = fakes.handed.value("A1");
        QVERIFY(c);
        // Only a non-null note creates the folder and its .missing file. The path comes from
        // chapterFolder, so it is where the queue looks.
        if (!note.isNull()) {
            c->vz_filedUrl = QStringLiteral("Download/7/A/第1话");
            const QString folder = VZDownManger::chapterFolder(*c);
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + "/.missing");
            QVERIFY(file.open(QIODevice::WriteOnly));
            // file goes out of scope at the closing brace, so the note is written before the queue
            // reads it.
            file.write(note);
        }
        // Cancelled with a fresh model before the answer arrives; the answer must then tell
        // nothing.
        if (cancelled)
            queue.cancelDownModel(chapter("A1"));
        c->vzload_State = state;
        queue.finishedDownChapterModel(c);
        QTEST(fakes.told, "told");
    }

    // Chapters failing one after another while the first failure is on screen are each told:
    // the text on screen grows by a line for each, the first few named and the rest counted. Once
    // it has gone, the next failure is told alone.
    void failuresAtOnceAreEachTold()
    {
        Fakes fakes;
        VZDownManger queue(fakes.services());
        // Six chapters queued; each failed end hands over the next.
        for (int i = 1; i <= 6; ++i)
            queue.addDownModel(chapter(QStringLiteral("A%1").arg(i)));
        queue.startDownUrlArr();
        for (int i = 1; i <= 6; ++i) {
            const QString id = QStringLiteral("A%1").arg(i);
            // Waits in case the next hand-off reaches the engine only through the event loop.
            QTRY_VERIFY(fakes.handed.contains(id));
            VZChapterModelPtr c = fakes.handed.value(id);
            c->vzload_State = 1;
            // The text stays on screen for the first five failures and has gone before the sixth,
            // which is then told alone.
            fakes.toldGone = i == 6;
            queue.finishedDownChapterModel(c);
        }
        // Three failures are named. After that the extra line counts the rest, giving 1 at the
        // fourth and 2 at the fifth.
        const QStringList told { "A 第1话下载失败", "A 第1话下载失败\nA 第2话下载失败",
            "A 第1话下载失败\nA 第2话下载失败\nA 第3话下载失败",
            "A 第1话下载失败\nA 第2话下载失败\nA 第3话下载失败\n另有1章下载失败",
            "A 第1话下载失败\nA 第2话下载失败\nA 第3话下载失败\n另有2章下载失败", "A 第6话下载失败" };
        QCOMPARE(fakes.told, told);
    }

    void nothingUnfinishedAsksNothing()
    {
        Fakes fakes;
        VZDownManger queue(fakes.services());
        // Asked first with an empty table, then with one finished row, then with a row unfinished
        // only because this run is downloading it.
        queue.checkHaveDowningArr();
        auto done = chapter("A1");
        done->vzload_State = 2;
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*done));
        queue.checkHaveDowningArr();
        // Unfinished only because this run is downloading it.
        queue.addDownModel(chapter("B1"));
        queue.startDownUrlArr();
        queue.checkHaveDowningArr();
        QVERIFY(fakes.questions.isEmpty());
    }

    void finishedTitleShowsNotificationAndRaisesBadge()
    {
        Fakes fakes;
        // Real platform services with only the engine faked, so finished titles reach the local
        // notifications.
        VZDownManger::Services services = VZDownManger::Services::platform();
        services.downChapter = fakes.services().downChapter;
        VZDownManger queue(services);
        KSLocalNotifications& notifications = KSLocalNotifications::shared();
        QList<KSLocalNotification> shown;
        // Captures each notification instead of showing it.
        notifications.setPresenter([&](const KSLocalNotification& n) { shown << n; });
        // The badge is read first, so the check holds whatever it started at.
        const qint64 badge = notifications.applicationIconBadgeNumber();

        for (const char* id : { "A1", "A2", "B1" })
            queue.addDownModel(chapter(id));
        queue.startDownUrlArr();
        for (const char* id : { "A1", "A2", "B1" }) {
            fakes.handed.value(id)->vzload_State = 2;
            queue.finishedDownChapterModel(fakes.handed.value(id));
        }
        // A is announced at A2 and B at B1, giving two notifications in that order and a badge two
        // higher.
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).alertBody, "A已完成下载");
        QCOMPARE(shown.at(1).alertBody, "B已完成下载");
        QCOMPARE(shown.at(0).soundName, KSLocalNotification::kDefaultSoundName);
        QCOMPARE(notifications.applicationIconBadgeNumber(), badge + 2);
        // Stops capturing into this function's local list.
        notifications.setPresenter(nullptr);
    }

    void resumeIsAskedOnTheTopScreen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("table");
        // 是 resumes A1, so it is started and its row stays at 1. 否 deletes the row and starts
        // nothing.
        QTest::newRow("是") << "是"
                            << "A1"
                            << "A1=1";
        QTest::newRow("否") << "否"
                            << ""
                            << "";
    }

    void resumeIsAskedOnTheTopScreen()
    {
        QFETCH(QString, button);
        Fakes fakes;
        VZDownManger::Services services = VZDownManger::Services::platform();
        services.downChapter = fakes.services().downChapter;
        VZDownManger queue(services);
        auto left = chapter("A1");
        left->vzload_State = 1;
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*left));

        // A key window with a root screen, so the offer has a top screen to appear on.
        KSWindow window;
        window.makeKeyWindow();
        auto* root = new KSViewController;
        window.setRootViewController(root);
        queue.checkHaveDowningArr();
        // The offer must be the window's top screen itself, as a KSAlertController.
        auto* alert = qobject_cast<KSAlertController*>(window.topViewController());
        QVERIFY(alert);
        QCOMPARE(alert->title(), "您有漫画没有下载完成，是否下载？");
        QCOMPARE(alert->message(), "");
        QCOMPARE(alert->actionTitles(), QStringList({ "是", "否" }));
        QCOMPARE(alert->actionStyle("是"), KSAlertController::ActionStyle::Destructive);
        QCOMPARE(alert->actionStyle("否"), KSAlertController::ActionStyle::Cancel);
        // Pressing the button runs the answer that the script's "yes"/"no" steps give to the fake.
        QVERIFY(alert->triggerAction(button));
        QTEST(fakes.started.join(' '), "started");
        QTEST(rows(), "table");
    }

    // The real engine behind the queue: every answer moves it on, files land in the title folder.
    void downloadsThroughTheEngine()
    {
        // Lists two image URLs on this server, built from its base URL at request time.
        m_server.addRoute("/images.json", [this](const fixture::Request&) {
            const QString base = m_server.baseUrl() + "/content/img/";
            const QString body = "{\"images\":[\"" + base + "1.jpg\",\"" + base + "2.jpg\"]}";
            return fixture::Response { 200, "application/json", body.toUtf8(), {}, 0 };
        });
        // A chapter served this list has no images, so it ends at state 0.
        m_server.addRoute(
            "/empty.json", fixture::Response { 200, "application/json", R"({"images":[]})", {}, 0 });
        // Source 7, matching the chapters' class, written as an imported source file and then
        // looked up by id.
        const QJsonObject source { { "vzconfigId", 7 }, { "vzconfigName", "下载源" },
            { "vzcontent_Colum",
                QJsonObject { { "vzrequest_Yes", true }, { "vzresponNodeUrlArr", QJsonArray { "images" } },
                    { "vzparser", QJsonObject { { "vzparserType", 15 } } } } } };
        QVERIFY(
            !fixture::writeSourceFile(KSFolders::documentsPath() + "/UserImportJson", "source.json", source)
                 .isEmpty());
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        QVERIFY(VZCommon::VZ_Class_GetOneServer(7));

        Fakes fakes;
        VZDownManger::Services services = VZDownManger::Services::platform();
        // The real engine and alert are kept; only announce is faked, to record titles.
        services.announce = fakes.services().announce;
        VZDownManger queue(services);
        // A1 and A3 get two images each; A2 gets none.
        const QStringList paths { "/images.json", "/empty.json", "/images.json" };
        for (int i = 0; i < 3; ++i) {
            auto c = chapter(QStringLiteral("A%1").arg(i + 1));
            // The chapter number after "?/" is the last URL segment, so idOf still gives
            // "A1".."A3"; e.g. ".../images.json?/3" gives "A3".
            c->vzchapter_Url = m_server.url(paths.at(i)) + "?/" + QString::number(i + 1);
            queue.addDownModel(c);
        }
        queue.startDownUrlArr();
        // A is announced once after A3, its last chapter, even though A2 found no images. The long
        // timeout allows for real downloads.
        QTRY_COMPARE_WITH_TIMEOUT(fakes.announced, QStringList { "A已完成下载" }, 15000);
        QCOMPARE(ids(queue.finishedDownArr()), "A1 A3");
        QVERIFY(queue.getAllDowningArr().isEmpty());
        // A2 keeps a row at 0 but is in no list.
        QCOMPARE(rows(), "A1=2 A2=0 A3=2");
        const QDir folder(KSFolders::documentsPath() + "/Download/7/A/第3话");
        // Images are saved under four-digit names starting at 0001.
        QCOMPARE(folder.entryList(QDir::Files), QStringList({ "0001", "0002" }));
    }

    // Every removal must stay inside Documents/Download, and a title's removal inside that title.
    void removalStaysInside_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("filedUrl");
        QTest::addColumn<QString>("chapterName");
        QTest::addColumn<QStringList>("gone");

        // Paths relative to the test home; gone lists the files each case expects removed.
        const QString a1 = "Documents/Download/7/A/第1话/0001";
        const QString a2 = "Documents/Download/7/A/第2话/0001";
        const QString aList = "Documents/Download/7/A/chapter.txt";
        removal("title", "comic", "Download/7/A/第1话", "第1话", QStringList { a1, a2, aList });
        // Cutting "/7" out of the path would name Download/A; the parent folder is the title.
        removal("title, chapter named like a path part", "comic", "Download/7/A/7", "7",
            QStringList { a1, a2, aList });
        // Paths that climb out with "..", point at the source folder, are absolute, pass through
        // the link or are empty remove nothing.
        removal("title, climbs out", "comic", "Download/../../outside/x", "x", QStringList {});
        removal("title, dot-dot title", "comic", "Download/7/../第1话", "第1话", QStringList {});
        removal("title, source folder only", "comic", "Download/7/A", "A", QStringList {});
        removal("title, absolute", "comic", m_home.path() + "/outside/t/c", "c", QStringList {});
        removal("title, linked out", "comic", "Download/7/L/c", "c", QStringList {});
        removal("title, no folder", "comic", "", "第1话", QStringList {});
        removal("chapter", "chapter", "Download/7/A/第1话", "第1话", QStringList { a1 });
        // A chapter whose folder is the title folder itself removes nothing.
        removal("chapter, is the title", "chapter", "Download/7/A", "A", QStringList {});
        removal("chapter, climbs out", "chapter", "Download/7/A/../../../../outside", "", QStringList {});
        // Removing all clears every file under Download, across titles, but keeps
        // Documents/keep.txt.
        removal(
            "everything", "all", "", "", QStringList { a1, a2, aList, "Documents/Download/7/B/第1话/0001" });
    }

    void removalStaysInside()
    {
        QFETCH(QString, op);
        QFETCH(QString, filedUrl);
        QFETCH(QString, chapterName);
        QFETCH(QStringList, gone);

        const QString home = m_home.path();
        // Four files under Download, one in Documents outside Download and three outside
        // Documents, including the targets of the climbing and absolute cases.
        const QStringList files { "Documents/Download/7/A/第1话/0001", "Documents/Download/7/A/第2话/0001",
            "Documents/Download/7/A/chapter.txt", "Documents/Download/7/B/第1话/0001", "Documents/keep.txt",
            "outside/keep.txt", "outside/t/c/0001", "outside/x/0001" };
        KSFolders::documentsPath();
        for (const QString& f : files) {
            // Each file is created empty, with its folders.
            QVERIFY(QDir().mkpath(QFileInfo(home + '/' + f).path()));
            QFile file(home + '/' + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Download/7/L is a link to outside, so a path through it leads out of Documents.
        QVERIFY(QFile::link(home + "/outside", home + "/Documents/Download/7/L"));

        Fakes fakes;
        VZDownManger queue(fakes.services());
        auto c = chapter("A1");
        c->vz_filedUrl = filedUrl;
        c->vzchapter_Name = chapterName;
        if (op == "comic")
            queue.VZ_Class_RemoveOneComic(c);
        else if (op == "chapter")
            queue.VZ_Class_RemoveChapterModel(c);
        else
            queue.VZ_Class_RmoveAllArr();

        // Each file must exist exactly when it is not in gone.
        for (const QString& f : files)
            QVERIFY2(QFile::exists(home + '/' + f) != gone.contains(f), qPrintable(f));
        // The folders emptied stay in place.
        QVERIFY(QFileInfo(home + "/Documents/Download").isDir());
        // A title removal keeps the title folder, and a chapter removal keeps the chapter folder.
        if (op == "comic" && !gone.isEmpty())
            QVERIFY(QFileInfo(home + "/Documents/Download/7/A").isDir());
        if (op == "chapter" && !gone.isEmpty())
            QVERIFY(QFileInfo(home + "/Documents/Download/7/A/第1话").isDir());
    }

    void removalTakesChaptersOutOfTheLists()
    {
        Fakes fakes;
        VZDownManger queue(fakes.services());
        for (const char* id : { "A1", "A2", "B1", "A3" })
            queue.addDownModel(chapter(id));
        queue.startDownUrlArr();
        // A1 is finished; A2 is then downloading and B1, A3 wait.
        fakes.handed.value("A1")->vzload_State = 2;
        queue.finishedDownChapterModel(fakes.handed.value("A1"));
        QCOMPARE(ids(queue.finishedDownArr()), "A1");
        QCOMPARE(ids(queue.getAllDowningArr()), "A2 B1 A3");

        // One entry per list and call.
        queue.VZ_Class_RemoveOneComic(chapter("A1"));
        // Title A is removed from each list once: A1 from finished, A2 from downloading and A3
        // from waiting, leaving B1.
        QCOMPARE(ids(queue.finishedDownArr()), "");
        QCOMPARE(ids(queue.getAllDowningArr()), "B1");

        // Removing all also empties what is still queued.
        queue.VZ_Class_RmoveAllArr();
        QCOMPARE(ids(queue.getAllDowningArr()), "");
    }
};

QTEST_MAIN(tst_download_queue)
#include "tst_download_queue.moc"
