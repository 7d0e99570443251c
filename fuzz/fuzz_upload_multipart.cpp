// Upload bodies arrive from anyone on the network, in pieces of whatever size the connection
// delivers. Any bytes must give a result, and the same result for every way of cutting them: the
// body is parsed whole and again in pieces whose sizes the first bytes choose, and the two must
// agree part for part. The header helpers get the body's first line and every part's headers.
#include "FuzzSetup.h"

#include "upload/VZMultipartParser.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <cstdlib>

namespace {

struct Outcome {
    QList<QMap<QByteArray, QByteArray>> headers;
    QList<QByteArray> bodies;
    int ends = 0;
    bool failed = false;
    bool finished = false;
    bool inPart = false;

    bool operator==(const Outcome& o) const
    {
        return headers == o.headers && bodies == o.bodies && ends == o.ends && failed == o.failed
            && finished == o.finished && inPart == o.inPart;
    }
};

const QByteArray kBoundary = "----kestrelle7MA4YWxk";

Outcome parse(const QByteArray& body, const QByteArray& cuts)
{
    Outcome out;
    VZMultipartParser parser(kBoundary);
    parser.onPartBegin = [&out](const QMap<QByteArray, QByteArray>& h) {
        out.headers << h;
        out.bodies << QByteArray();
        VZMultipartParser::fileNameFromDisposition(h.value("content-disposition"));
    };
    parser.onPartData = [&out](const char* data, qsizetype size) {
        if (out.bodies.isEmpty())
            std::abort(); // data before any part began
        out.bodies.last().append(data, size);
    };
    parser.onPartEnd = [&out] { ++out.ends; };
    qsizetype at = 0;
    int cut = 0;
    while (at < body.size()) {
        // Whole when there are no cuts, else pieces of 1 to 64 bytes in turn.
        const qsizetype piece
            = cuts.isEmpty() ? body.size() : qsizetype(quint8(cuts.at(cut++ % cuts.size())) % 64 + 1);
        const qsizetype size = qMin(piece, body.size() - at);
        if (!parser.feed(body.constData() + at, size))
            break;
        at += size;
    }
    out.failed = parser.hasFailed();
    out.finished = parser.isFinished();
    out.inPart = parser.isInPart();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsetup::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many of the following bytes choose the cuts.
    const qsizetype cutCount = qMin<qsizetype>(data[0] % 16, qsizetype(size) - 1);
    const QByteArray cuts(reinterpret_cast<const char*>(data + 1), cutCount);
    const QByteArray body(reinterpret_cast<const char*>(data + 1 + cutCount), qsizetype(size) - 1 - cutCount);

    VZMultipartParser::boundaryFromContentType(body.left(body.indexOf('\n')));

    const Outcome whole = parse(body, {});
    if (whole.ends > whole.headers.size())
        std::abort(); // a part ended that never began
    if (!(parse(body, cuts.isEmpty() ? QByteArray(1, '\0') : cuts) == whole))
        std::abort(); // the cutting changed the result
    return 0;
}
