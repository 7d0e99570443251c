/*
 * Reads a transport stream segment held in memory through FFmpeg's custom I/O callbacks, and
 * either tells when it starts or writes a copy with its times moved back. Both entry points check
 * the size and sync bytes first, then open the bytes as mpegts through a Reader that the read and
 * seek callbacks advance. firstTime scans a bounded number of packets for the earliest shown
 * picture, else the earliest time. shifted copies picture and sound streams into a fresh mpegts
 * writer whose output callback appends to a Writer, and subtracts the shift from each packet in
 * its own stream's time base.
 */
#include "KSSegmentRemux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <QList>

#include <memory>

namespace {

// One transport stream packet; the sync check looks at the first byte of each of the first three.
constexpr int kTsPacket = 188;
// Buffer given to each AVIOContext; the context holds it and IoDeleter frees it.
constexpr int kIoBuffer = 64 * 1024;
// A remuxed segment is about the size of the original; anything far larger is not written.
constexpr qsizetype kMaxOutput = KSSegmentRemux::kMaxBytes + 4 * 1024 * 1024;

// Read position over a segment the caller owns; the segment must outlive every Io made on it.
struct Reader {
    const QByteArray* data = nullptr;
    qint64 at = 0;
};

// Copies at most size bytes from the current position and moves it on: with 100 bytes left and
// size 64, it gives 64, then 36, then AVERROR_EOF.
int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<Reader*>(opaque);
    const qint64 left = reader->data->size() - reader->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(qMin<qint64>(left, size));
    memcpy(buffer, reader->data->constData() + reader->at, size_t(n));
    reader->at += n;
    return n;
}

// Moves the read position like lseek, ignoring AVSEEK_FORCE; AVSEEK_SIZE answers the total length
// without moving. A position outside 0..size is refused and the old position kept.
int64_t seekIn(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<Reader*>(opaque);
    const qint64 size = reader->data->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += reader->at;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0 || offset > size)
        return AVERROR(EINVAL);
    reader->at = offset;
    return offset;
}

// tooLarge tells a write refused by the size cap apart from other writer errors.
struct Writer {
    QByteArray data;
    bool tooLarge = false;
};

// A chunk that would take the output past kMaxOutput is refused whole, so the output never grows
// beyond the cap.
int writePacket(void* opaque, uint8_t* buffer, int size)
{
    auto* writer = static_cast<Writer*>(opaque);
    if (writer->data.size() + size > kMaxOutput) {
        writer->tooLarge = true;
        return AVERROR(ENOMEM);
    }
    writer->data.append(reinterpret_cast<const char*>(buffer), size);
    return size;
}

// Frees the buffer through the context, which may hold a different one from the buffer given, then
// the context itself.
struct IoDeleter {
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using Io = std::unique_ptr<AVIOContext, IoDeleter>;

// A write context gets only the write callback, a read context read and seek; opaque must stay
// valid as long as the context. On failure the buffer is freed here and a null Io comes back.
Io makeIo(bool write, void* opaque)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        return nullptr;
    AVIOContext* io = write ? avio_alloc_context(buffer, kIoBuffer, 1, opaque, nullptr, writePacket, nullptr)
                            : avio_alloc_context(buffer, kIoBuffer, 0, opaque, readPacket, nullptr, seekIn);
    if (!io)
        av_free(buffer);
    return Io(io);
}

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

// Opens the segment as a transport stream, nothing else (no probing of other formats).
Input openInput(AVIOContext* io)
{
    // The custom I/O flag keeps closing the input from closing pb, which the caller's Io owns;
    // probesize bounds how much is read to find the streams.
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = 1024 * 1024;
    const AVInputFormat* format = av_find_input_format("mpegts");
    if (!format || avformat_open_input(&context, nullptr, format, nullptr) < 0)
        return nullptr; // avformat_open_input frees the context on failure
    return Input(context);
}

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Turns an FFmpeg error code into text for the error message.
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

bool KSSegmentRemux::isTransportStream(const QByteArray& segment)
{
    // A few packets in a row, each starting with the sync byte.
    if (segment.size() < kTsPacket)
        return false;
    // A 188-byte segment has one byte checked, 376 bytes two (at 0 and 188), and from 377 bytes on
    // three (at 0, 188 and 376).
    for (qsizetype at = 0; at < qMin<qsizetype>(segment.size(), 3 * kTsPacket); at += kTsPacket)
        if (segment.at(at) != 0x47)
            return false;
    return true;
}

std::optional<qint64> KSSegmentRemux::firstTime(const QByteArray& segment)
{
    // Segments over kMaxBytes are never opened.
    if (!isTransportStream(segment) || segment.size() > kMaxBytes)
        return std::nullopt;
    Reader reader { &segment, 0 };
    Io io = makeIo(false, &reader);
    if (!io)
        return std::nullopt;
    Input input = openInput(io.get());
    if (!input)
        return std::nullopt;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::optional<qint64> first, picture;
    // The first packets of each stream are enough: timestamps only grow after them, but B-frames
    // and interleaving put the smallest a few packets in.
    int read = 0;
    // Stops after 256 packets, at the end of the data or on any read error; if the packet cannot
    // be allocated nothing is read and the result is empty.
    while (packet && read < 256 && av_read_frame(input.get(), packet.get()) >= 0) {
        ++read;
        const AVStream* stream = input->streams[packet->stream_index];
        for (const int64_t t : { packet->dts, packet->pts }) {
            if (t == AV_NOPTS_VALUE)
                continue;
            // Each stream's times become microseconds so they compare across streams: 900000 ticks
            // in a 1/90000 base give 10000000.
            const qint64 us = av_rescale_q(t, stream->time_base, AVRational { 1, AV_TIME_BASE });
            if (!first || us < *first)
                first = us;
            // A picture's decoding time comes before it is shown (B-frames): the place it stands
            // for is when it is shown.
            if (t == packet->pts && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                && (!picture || us < *picture))
                picture = us;
        }
        av_packet_unref(packet.get());
    }
    // The earliest shown picture wins even when sound starts sooner, so zero falls on a picture.
    return picture ? picture : first;
}

QByteArray KSSegmentRemux::shifted(const QByteArray& segment, qint64 shiftUs, QString* error)
{
    // Every failure goes through here: empty bytes back, and the reason only when error was given.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (segment.size() > kMaxBytes)
        return fail(QStringLiteral("segment too large"));
    if (!isTransportStream(segment))
        return fail(QStringLiteral("not a transport stream"));
    Reader reader { &segment, 0 };
    Io in = makeIo(false, &reader);
    if (!in)
        return fail(QStringLiteral("out of memory"));
    Input input = openInput(in.get());
    if (!input)
        return fail(QStringLiteral("unreadable transport stream"));
    // The writer needs each sound's rate, which only its first frames tell.
    input->max_analyze_duration = AV_TIME_BASE;
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return fail(QStringLiteral("unreadable transport stream"));

    Writer writer;
    Io out = makeIo(true, &writer);
    AVFormatContext* rawOutput = nullptr;
    // The writer is made without a file name; its pb is set to the custom output below.
    if (!out || avformat_alloc_output_context2(&rawOutput, nullptr, "mpegts", nullptr) < 0 || !rawOutput)
        return fail(QStringLiteral("no transport stream writer"));
    // Frees the output context without closing pb, which out owns.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(
        rawOutput, [](AVFormatContext* c) { avformat_free_context(c); });
    output->pb = out.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;

    // Streams the writer can carry keep their place; others are left out.
    QList<int> map(int(input->nb_streams), -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* from = input->streams[i]->codecpar;
        if (from->codec_id == AV_CODEC_ID_NONE
            || (from->codec_type != AVMEDIA_TYPE_VIDEO && from->codec_type != AVMEDIA_TYPE_AUDIO))
            continue;
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, from) < 0)
            return fail(QStringLiteral("out of memory"));
        // The input's codec tag is cleared so the writer chooses its own for the codec.
        stream->codecpar->codec_tag = 0;
        // The writer may change this base when the header is written, so each packet is later
        // rescaled to the output stream's own base.
        stream->time_base = input->streams[i]->time_base;
        map[int(i)] = stream->index;
    }
    if (output->nb_streams == 0)
        return fail(QStringLiteral("no picture or sound in the segment"));
    AVDictionary* options = nullptr;
    // Each segment is read on from the one before: its first packets say the counters start anew.
    av_dict_set(&options, "mpegts_flags", "initial_discontinuity", 0);
    av_dict_set(&options, "mpegts_copyts", "1", 0);
    // What comes before zero keeps its times: moved up to zero, it would be shown and heard.
    output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    int code = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (code < 0)
        return fail(QStringLiteral("cannot write the segment: %1").arg(avError(code)));

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        return fail(QStringLiteral("out of memory"));
    while ((code = av_read_frame(input.get(), packet.get())) >= 0) {
        // An index past the map is dropped like a stream left out.
        const int target = packet->stream_index < map.size() ? map.at(packet->stream_index) : -1;
        if (target < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational base = input->streams[packet->stream_index]->time_base;
        // The shift is rescaled per stream so every stream moves by the same time: shiftUs
        // 10000000 in a 1/90000 base takes 900000 ticks off both pts and dts.
        const int64_t shift = av_rescale_q(shiftUs, AVRational { 1, AV_TIME_BASE }, base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        // A packet with neither time is dropped.
        if (packet->dts == AV_NOPTS_VALUE && packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->stream_index = target;
        // The input's byte position means nothing in the output.
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), base, output->streams[target]->time_base);
        code = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (code < 0) {
            // The flag set by writePacket is what tells a size-cap failure apart from other write
            // errors.
            if (writer.tooLarge)
                return fail(QStringLiteral("segment too large"));
            // A packet out of order is dropped by the writer's own rules; others end the segment.
            if (code != AVERROR(EINVAL))
                return fail(QStringLiteral("cannot write the segment: %1").arg(avError(code)));
        }
    }
    // The trailer writes packets still queued for interleaving, so the cap is checked again after
    // it.
    code = av_write_trailer(output.get());
    if (code < 0 || writer.tooLarge)
        return fail(QStringLiteral("cannot write the segment: %1").arg(avError(code)));
    // Pushes what is left in the context's buffer through writePacket before the bytes are handed
    // back.
    avio_flush(out.get());
    return writer.data;
}
