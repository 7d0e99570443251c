// A long read in the novel reader: 100 chapters of about 12,000 characters from a local site,
// read in order in the paged mode (every page turned, on into the next chapter) and in the scroll
// mode (pulled on past the end of each). Reports the resident memory after the first ten
// chapters and its rise over the remaining ninety. Goal (goal_met = 1): flat after the first few,
// a rise of at most 8 MB over those ninety chapters (the process's own noise), where a reader that
// kept what it read would grow by megabytes a chapter.
#include "FixtureServer.h"
#include "PeakMemory.h"
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPage_VC.h"
#include "records/VZConfig.h"
#include "store/KSUserDefaults.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <malloc.h>

namespace {

constexpr int kChapters = 100;
constexpr int kSettled = 10;

// About 12,000 characters; each chapter draws on characters of its own as well, as real ones do.
QByteArray chapterPage(int n)
{
    static const QString words
        = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳");
    QString text = QStringLiteral("<html><body><div id=\"content\">");
    for (int p = 0; p < 120; ++p) {
        text += QStringLiteral("<p>第%1章第%2段").arg(n).arg(p);
        for (int i = 0; i < 2; ++i)
            text += words;
        for (int i = 0; i < 30; ++i)
            text += QChar(0x4E00 + (n * 97 + p * 31 + i) % 0x5000);
        text += QStringLiteral("</p>");
    }
    return (text + QStringLiteral("</div></body></html>")).toUtf8();
}

struct Site {
    fixture::Server server;
    VZConfigPtr source;
    QList<std::shared_ptr<VZChapterModel>> chapters;

    Site()
    {
        QFile f(fixture::Server::sitesDir() + QStringLiteral("/novelread/source.json"));
        f.open(QIODevice::ReadOnly);
        QByteArray json = f.readAll();
        json.replace("{{BASE}}", server.baseUrl().toUtf8());
        source = VZConfigFromJson(QJsonDocument::fromJson(json).object());
        for (int n = 1; n <= kChapters; ++n) {
            const QByteArray path = QStringLiteral("/long/%1.html").arg(n).toUtf8();
            fixture::Response page;
            page.body = chapterPage(n);
            server.addRoute(path, page);
            auto c = std::make_shared<VZChapterModel>();
            c->vzchapter_Name = QStringLiteral("第%1章").arg(n);
            c->vzchapter_Url = server.url(QString::fromUtf8(path));
            chapters << c;
        }
    }
};

struct Read {
    double first = 0; // MB after the first chapter
    double settled = 0; // MB after kSettled chapters
    double end = 0;
    bool ok = true; // every chapter came
};

// Reads every chapter in the mode given.
Read readAll(Site& site, int mode)
{
    Read read;
    KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode);
    KSWindow window;
    auto* nav = new KSNavigationController(new KSViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* reader = new VZPage_VC;
    reader->configs = site.source;
    auto title = std::make_shared<VZListModel>();
    title->vzcomic_Name = QStringLiteral("长读");
    title->vzcomic_Detail_Url = site.server.url(QStringLiteral("/long/book.html"));
    title->type = 2;
    reader->bookLsitMdoel = title;
    reader->bookChptserArr = site.chapters;
    reader->lookBookIndex = 0;
    nav->pushViewController(reader, false);

    for (int i = 0; i < kChapters; ++i) {
        const QString name = site.chapters.at(i)->vzchapter_Name;
        if (mode == 4) {
            if (i > 0)
                reader->tableView()->pullUp();
            read.ok = QTest::qWaitFor(
                          [&] {
                              return !reader->isLoading() && reader->tableView()
                                  && !reader->tableView()->rows().rows().isEmpty()
                                  && reader->tableView()->rows().rows().last().name == name
                                  && reader->tableView()->isLaidOut();
                          },
                          60000)
                && read.ok;
            KSTableView* table = reader->tableView()->tableView();
            table->setContentOffset(table->maximumContentOffset());
        } else {
            // Turned page by page to the end of the chapter before, as a reader does.
            for (int turn = 0; i > 0 && turn < 500 && reader->tmpTitleStr() != name; ++turn) {
                if (reader->isLoading() || !reader->pageCtrl()) {
                    QApplication::processEvents();
                    continue;
                }
                reader->pageCtrl()->setAnimationDuration(0);
                reader->pageCtrl()->turn(true);
                QApplication::processEvents();
            }
            read.ok = QTest::qWaitFor(
                          [&] { return !reader->isLoading() && reader->tmpTitleStr() == name; }, 60000)
                && read.ok;
        }
        QApplication::processEvents();
        if (i == 0) {
            malloc_trim(0);
            read.first = fixture::statusMB("VmRSS:");
        }
        if (i + 1 == kSettled) {
            malloc_trim(0);
            read.settled = fixture::statusMB("VmRSS:");
        }
    }
    malloc_trim(0);
    read.end = fixture::statusMB("VmRSS:");
    nav->popViewController(false);
    QApplication::processEvents();
    return read;
}

void BM_HundredChapters(benchmark::State& state)
{
    static Site site;
    const int mode = int(state.range(0));
    double rise = 0;
    double settled = 0;
    double held = 0; // what the first chapters added
    bool ok = true;
    for (auto _ : state) {
        const Read read = readAll(site, mode);
        settled = read.settled;
        held = read.settled - read.first;
        rise = read.end - read.settled;
        ok = ok && read.ok;
    }
    state.counters["settled_MB"] = settled;
    state.counters["first_chapters_MB"] = held;
    state.counters["rise_MB"] = rise;
    state.counters["per_chapter_KB"] = rise * 1024 / (kChapters - kSettled);
    state.counters["goal_met"] = ok && rise <= 8 ? 1 : 0;
    state.SetLabel(mode == 4 ? "scroll mode" : "paged mode");
}
BENCHMARK(BM_HundredChapters)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHome home;
    KSUserDefaults::resetStandard();
    VZWriteFirstRunDefaults();
    VZDataBase::VZ_Class_GetComicSQFilePath();
    benchmark::Initialize(&argc, argv);
    std::printf("goal_met = 1: after %d chapters, memory rises <= 8 MB over the remaining %d\n", kSettled,
        kChapters - kSettled);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
