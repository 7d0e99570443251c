// A chapter of 300 image addresses from a local site, from opening the reader to its first page:
// the time the GUI thread is busy (the worst of the measured openings; goal: at most 50 ms) and
// the bytes read per image to learn its size before showing the chapter (vertical reading with
// fast loading off; goal: at most 64 KB).
#include "FixtureServer.h"
#include "TestHome.h"
#include "data/VZDefaults.h"
#include "net/KSImageLoader.h"
#include "readers/comic/VZReadVC.h"
#include "records/VZRecordJson.h"
#include "store/KSUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

// Adds up the time the GUI thread spends delivering events (not the time it waits for them).
class BusyTimer : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        busyNs += t.nsecsElapsed();
        --m_depth;
        return r;
    }
    qint64 busyNs = 0;

private:
    int m_depth = 0;
};

constexpr int kPages = 300;

void BM_ChapterAttach(benchmark::State& state)
{
    auto* app = static_cast<BusyTimer*>(qApp);
    TestHome home;
    fixture::Server server;
    QFile picture(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img/tall.jpg"));
    picture.open(QIODevice::ReadOnly);
    const QByteArray bytes = picture.readAll();
    server.addRoute("/bench/page.jpg", [bytes](const fixture::Request&) {
        fixture::Response r;
        r.contentType = "image/jpeg";
        r.body = bytes;
        return r;
    });
    QJsonArray images;
    for (int i = 0; i < kPages; ++i)
        images << server.url(QStringLiteral("/bench/page.jpg?n=%1").arg(i));
    fixture::Response list;
    list.contentType = "application/json";
    list.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
    server.addRoute("/bench/chapter.json", list);

    auto& d = KSUserDefaults::standard();
    d.setInteger(VZDefault_Save_VerOrHor_Look, 0);
    d.setInteger(VZDefault_fastLoadComicNew, 0);
    QJsonObject column { { "vzrequest_Yes", true }, { "vzresponNodeUrlArr", QJsonArray { "images" } },
        { "vzparser", QJsonObject { { "vzparserType", 15 } } } };
    const VZConfigPtr config = VZConfigFromJson(QJsonObject { { "vzcontent_Colum", column } });
    auto chapter = std::make_shared<VZChapterModel>();
    chapter->vzchapter_Name = QStringLiteral("第1话");
    chapter->vzchapter_Url = server.url("/bench/chapter.json");

    // One chapter attached from opening the reader to its first page shown; false when it was
    // not shown.
    auto attachOnce = [&](double* busyMs, double* probeKB) {
        KSImageLoader::shared().clearMemory();
        KSImageLoader::shared().clearDisk();
        const qint64 probedBefore = KSImageLoader::shared().probeBytesRead();
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("bench");
        title->vzcomic_Detail_Url = server.url("/bench");
        app->busyNs = 0;
        VZReadVC* vc = VZReadVC::comicReader(config, title, { chapter }, 0);
        QSignalSpy shown(vc, &VZReadVC::chapterShown);
        vc->resize(390, 844);
        vc->loadViewIfNeeded();
        vc->show();
        const bool ok = shown.wait(120000);
        QCoreApplication::processEvents();
        *busyMs = app->busyNs / 1e6;
        *probeKB = double(KSImageLoader::shared().probeBytesRead() - probedBefore) / kPages / 1024.0;
        delete vc;
        return ok;
    };

    // The first reader of a process also pays for loading fonts and the style, as the screens
    // before it would have in the application: that opening is not counted.
    double busyMs = 0;
    double probeKB = 0;
    if (!attachOnce(&busyMs, &probeKB)) {
        state.SkipWithError("the chapter was not shown");
        return;
    }
    state.counters["cold_gui_busy_ms"] = busyMs;
    double worstMs = 0;
    for (auto _ : state) {
        if (!attachOnce(&busyMs, &probeKB)) {
            state.SkipWithError("the chapter was not shown");
            break;
        }
        worstMs = std::max(worstMs, busyMs);
    }
    state.counters["gui_busy_ms"] = worstMs;
    state.counters["probe_KB_per_image"] = probeKB;
}
BENCHMARK(BM_ChapterAttach)->Iterations(3)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BusyTimer app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
