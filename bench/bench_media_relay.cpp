// What one play costs the relay when its site's lists are as large as each list may be: a master
// of 16 variants of 99,000 segments each. The peak resident memory of the process while the relay
// reads them and the core is handed the master and its variants (goal: one play within 200 MB),
// and how long the lists took to read. The lists are written as they are sent, so the site holds none of
// them.
#include "FixtureServer.h"
#include "PeakMemory.h"
#include "media/KSMediaRelay.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int kVariants = 16;
constexpr int kSegments = 99000;

fixture::Server& server()
{
    static fixture::Server s;
    static bool routed = false;
    if (!routed) {
        routed = true;
        s.setGivesWay(false);
        s.addStreamRoute("/big/master.m3u8", "application/octet-stream", [](const auto& write) {
            QByteArray text = "#EXTM3U\n";
            for (int v = 0; v < kVariants; ++v)
                text += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(100000 * (v + 1)) + "\nv"
                    + QByteArray::number(v) + ".m3u8\n";
            write(text);
        });
        for (int v = 0; v < kVariants; ++v) {
            const QByteArray name = "v" + QByteArray::number(v);
            s.addStreamRoute("/big/" + name + ".m3u8", "application/octet-stream", [name](const auto& write) {
                QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n";
                for (int i = 0; i < kSegments; ++i) {
                    text += "#EXTINF:4.000000,\n" + name + "/segment-of-the-episode-"
                        + QByteArray::number(i).rightJustified(6, '0') + ".ts\n";
                    if (text.size() > (64 << 10) && !write(std::exchange(text, {})))
                        return;
                }
                write(text + "#EXT-X-ENDLIST\n");
            });
        }
    }
    return s;
}

QByteArray asked(QNetworkAccessManager& network, const QUrl& url)
{
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(60000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

void BM_LargestListsOfOnePlay(benchmark::State& state)
{
    const QUrl master(server().url(QStringLiteral("/big/master.m3u8")));
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    for (auto _ : state) {
        fixture::resetPeakMemory();
        const double before = fixture::statusMB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        auto session = std::make_unique<KSMediaRelaySession>(master, KSMediaRelaySession::Headers {});
        QSignalSpy ready(session.get(), &KSMediaRelaySession::ready);
        QSignalSpy failed(session.get(), &KSMediaRelaySession::failed);
        session->start();
        const bool settled = QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, 120000);
        const double preparedMs = clock.elapsed();
        state.counters["settled"] = settled;
        const double preparedPeak = fixture::statusMB("VmHWM:") - before;
        // As the core asks: the master, then its variants (those not held are missing).
        qsizetype variantBytes = 0;
        int variantsGiven = 0;
        if (!ready.isEmpty()) {
            const QByteArray text = asked(network, session->localUrl());
            for (const QByteArray& line : text.split('\n')) {
                if (!line.isEmpty() && !line.startsWith('#')) {
                    const qsizetype bytes = asked(network, QUrl::fromEncoded(line)).size();
                    variantBytes += bytes;
                    variantsGiven += bytes > 0;
                }
            }
        }
        state.counters["ready"] = ready.size();
        state.counters["prepare_ms"] = preparedMs;
        state.counters["variants_given"] = variantsGiven;
        state.counters["variant_kb"] = variantBytes / 1024.0;
        state.counters["peak_mb"] = fixture::statusMB("VmHWM:");
        state.counters["prepared_peak_growth_mb"] = preparedPeak;
        state.counters["peak_growth_mb"] = fixture::statusMB("VmHWM:") - before;
        session.reset();
        QTest::qWait(500);
    }
}
BENCHMARK(BM_LargestListsOfOnePlay)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
