#include "KSGifDecode.h"

#include "KSRowShrink.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kMaxCodes = 4096;
// The decoder's tables and its read buffer.
constexpr qint64 kTableBytes = 64 * 1024;

int u16(const QByteArray& bytes, int at)
{
    return int(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

QList<QRgb> readPalette(QIODevice* device, int flags, bool* ok)
{
    const int count = 2 << (flags & 7);
    const QByteArray bytes = device->read(3 * count);
    *ok = bytes.size() == 3 * count;
    QList<QRgb> palette;
    if (!*ok)
        return palette;
    palette.reserve(count);
    for (int i = 0; i < count; ++i)
        palette << qRgb(uchar(bytes[3 * i]), uchar(bytes[3 * i + 1]), uchar(bytes[3 * i + 2]));
    return palette;
}

// The bits of an image's data sub-blocks, low bit first; no more once a block of length 0 or
// the end of the device comes.
class CodeReader {
public:
    explicit CodeReader(QIODevice* device)
        : m_device(device)
    {
    }

    // -1 once the data has ended.
    int next(int size)
    {
        while (m_bitCount < size) {
            const int byte = nextByte();
            if (byte < 0)
                return -1;
            m_bits |= quint32(byte) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = int(m_bits & ((1u << size) - 1));
        m_bits >>= size;
        m_bitCount -= size;
        return code;
    }

private:
    int nextByte()
    {
        if (m_blockLeft == 0) {
            if (m_ended)
                return -1;
            const int length = bufferedByte();
            if (length <= 0) {
                m_ended = true;
                return -1;
            }
            m_blockLeft = length;
        }
        const int byte = bufferedByte();
        if (byte < 0) {
            m_ended = true;
            m_blockLeft = 0;
            return -1;
        }
        --m_blockLeft;
        return byte;
    }

    int bufferedByte()
    {
        if (m_at == m_size) {
            m_size = int(std::max<qint64>(0, m_device->read(m_buffer, sizeof m_buffer)));
            m_at = 0;
            if (m_size == 0)
                return -1;
        }
        return uchar(m_buffer[m_at++]);
    }

    QIODevice* m_device;
    char m_buffer[16 * 1024];
    int m_at = 0;
    int m_size = 0;
    int m_blockLeft = 0;
    bool m_ended = false;
    quint32 m_bits = 0;
    int m_bitCount = 0;
};

// The frame row an interlaced frame stores as its n-th: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
int interlacedRow(int n, int height)
{
    const int first = (height + 7) / 8;
    if (n < first)
        return n * 8;
    n -= first;
    const int second = (height + 3) / 8;
    if (n < second)
        return n * 8 + 4;
    n -= second;
    const int third = (height + 1) / 4;
    if (n < third)
        return n * 4 + 2;
    return (n - third) * 2 + 1;
}

} // namespace

KSGifDecoder::KSGifDecoder(QIODevice* device)
    : m_device(device)
{
}

bool KSGifDecoder::readHeader(QString* error)
{
    const auto damaged = [error] {
        if (error)
            *error = QStringLiteral("damaged GIF image");
        return false;
    };
    const auto take = [this](int count) -> QByteArray {
        QByteArray bytes = m_device->read(count);
        return bytes.size() == count ? bytes : QByteArray();
    };
    const QByteArray head = take(13);
    if (head.isEmpty() || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return damaged();
    const int screenWidth = u16(head, 6);
    const int screenHeight = u16(head, 8);
    const int background = uchar(head[11]);
    QList<QRgb> global;
    if (uchar(head[10]) & 0x80) {
        bool ok = false;
        global = readPalette(m_device, uchar(head[10]), &ok);
        if (!ok)
            return damaged();
    }
    for (;;) {
        const QByteArray introducer = take(1);
        if (introducer == ",")
            break;
        if (introducer != "!")
            return damaged();
        const QByteArray label = take(1);
        if (label.isEmpty())
            return damaged();
        for (bool firstBlock = true;; firstBlock = false) {
            const QByteArray length = take(1);
            if (length.isEmpty())
                return damaged();
            if (length[0] == 0)
                break;
            const QByteArray block = take(uchar(length[0]));
            if (block.isEmpty())
                return damaged();
            if (firstBlock && uchar(label[0]) == 0xF9 && block.size() >= 4)
                m_transparent = uchar(block[0]) & 1 ? uchar(block[3]) : -1;
        }
    }
    const QByteArray frame = take(9);
    if (frame.isEmpty())
        return damaged();
    QRect rect(u16(frame, 0), u16(frame, 2), u16(frame, 4), u16(frame, 6));
    m_interlaced = uchar(frame[8]) & 0x40;
    if (uchar(frame[8]) & 0x80) {
        bool ok = false;
        m_palette = readPalette(m_device, uchar(frame[8]), &ok);
        if (!ok)
            return damaged();
    } else {
        m_palette = global;
    }
    if (rect.isEmpty())
        return damaged();
    // A screen far larger than its frame is mostly empty: the frame is shown alone.
    const bool farLarger
        = screenWidth / 10 > std::max(rect.width(), 200) || screenHeight / 10 > std::max(rect.height(), 200);
    if (farLarger) {
        rect.moveTo(0, 0);
        m_canvas = rect.size();
    } else {
        // Without a screen the frame's extent is the canvas, as Qt's reader has it.
        m_canvas = QSize(screenWidth > 0 ? screenWidth : rect.right() + 1,
            screenHeight > 0 ? screenHeight : rect.bottom() + 1);
    }
    m_frame = rect;
    // A frame that leaves part of the screen shows the background there.
    if (!rect.contains(QRect(QPoint(), m_canvas)) && background < global.size()
        && background != m_transparent)
        m_background = global.at(background);
    return true;
}

// The frame's rows that reach the canvas, from its first.
int KSGifDecoder::rowsNeeded() const
{
    return std::clamp(m_canvas.height() - m_frame.top(), 0, m_frame.height());
}

QString KSGifDecoder::tooLarge() const
{
    const qint64 limitMB = QImageReader::allocationLimit();
    if (limitMB <= 0)
        return {};
    const qint64 pixels = limitMB * 1024 * 1024 / 4;
    // The decoder reads every row before the last it shows; an interlaced frame, every row.
    const qint64 decoded = qint64(m_frame.width()) * (m_interlaced ? m_frame.height() : rowsNeeded());
    if (qint64(m_canvas.width()) * m_canvas.height() <= pixels && decoded <= pixels)
        return {};
    const QSize told = qint64(m_canvas.width()) * m_canvas.height() > pixels ? m_canvas : m_frame.size();
    return QStringLiteral("image too large: %1×%2 pixels").arg(told.width()).arg(told.height());
}

qint64 KSGifDecoder::heldBytes(const QSize& out) const
{
    qint64 bytes = qint64(out.width()) * out.height() * 4 + kTableBytes + qint64(m_canvas.width()) * 4
        + m_frame.width() + qint64(m_frame.height()) * 4;
    if (out != m_canvas)
        bytes += KSRowShrink::heldBytes(m_canvas.width(), out.width());
    if (m_interlaced)
        bytes += qint64(m_frame.width()) * rowsNeeded();
    return bytes;
}

QImage KSGifDecoder::decode(const QSize& out, QString* error)
{
    // Transparent where the frame says so, as Qt's reader has it; else opaque, black where nothing
    // was drawn.
    const bool alpha = m_transparent >= 0;
    const QRgb background = alpha ? m_background : m_background | 0xff000000u;
    QImage image
        = KSRowShrink::outputImage(out, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
    const QByteArray codeSizeByte = m_device->read(1);
    const int minCodeSize = codeSizeByte.isEmpty() ? 0 : uchar(codeSizeByte[0]);
    if (minCodeSize < 1 || minCodeSize > 11) {
        if (error)
            *error = QStringLiteral("damaged GIF image");
        return {};
    }
    const int frameWidth = m_frame.width();
    const int needed = rowsNeeded();
    // The frame's indices: one row as it comes, or every row shown of an interlaced frame; and how
    // many pixels of each row the data reached.
    std::vector<uchar> indices(size_t(frameWidth) * (m_interlaced ? std::max(needed, 1) : 1));
    std::vector<int> reached(size_t(m_frame.height()), 0);
    std::vector<QRgb> colours(256, 0);
    for (int i = 0; i < std::min<int>(256, int(m_palette.size())); ++i)
        colours[size_t(i)] = m_palette.at(i) | 0xff000000u;

    // The canvas, a row at a time, drawn into the image or averaged into it.
    std::optional<KSRowShrink> shrink;
    if (out != m_canvas)
        shrink.emplace(&image, m_canvas.width(), m_canvas.height(), alpha);
    std::vector<QRgb> canvasRow(shrink ? 0 : size_t(m_canvas.width()));
    int canvasY = 0;
    const int visibleLeft = std::max(0, m_frame.left());
    const int visibleRight = std::min(m_canvas.width(), m_frame.left() + frameWidth);
    const auto drawCanvasRow = [&](const uchar* frameRow, int reachedPixels) {
        auto* row = shrink ? reinterpret_cast<QRgb*>(shrink->row()) : canvasRow.data();
        std::fill(row, row + m_canvas.width(), background);
        if (frameRow) {
            // A transparent index leaves the canvas as it was.
            const int end = std::min(visibleRight, m_frame.left() + reachedPixels);
            for (int x = visibleLeft; x < end; ++x) {
                const uchar index = frameRow[x - m_frame.left()];
                if (index != m_transparent)
                    row[x] = colours[index];
            }
        }
        if (shrink)
            shrink->addRow();
        else
            std::memcpy(image.scanLine(canvasY), row, size_t(m_canvas.width()) * 4);
        ++canvasY;
    };
    // Canvas rows up to frame row y (or to the end) are drawn once their frame rows are known.
    const auto drawUpTo = [&](int canvasEnd, const uchar* onlyRow) {
        while (canvasY < canvasEnd) {
            const int frameY = canvasY - m_frame.top();
            if (frameY < 0 || frameY >= m_frame.height())
                drawCanvasRow(nullptr, 0);
            else if (onlyRow)
                drawCanvasRow(onlyRow, reached[size_t(frameY)]);
            else
                drawCanvasRow(
                    m_interlaced && frameY < needed ? indices.data() + size_t(frameY) * frameWidth : nullptr,
                    reached[size_t(frameY)]);
        }
    };

    CodeReader reader(m_device);
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<quint16> prefix(kMaxCodes);
    std::vector<uchar> suffix(kMaxCodes);
    std::vector<uchar> stack(kMaxCodes);
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uchar(i);
    int codeSize = minCodeSize + 1;
    int next = end + 1;
    int previous = -1;
    uchar firstOfPrevious = 0;
    // Where the next pixel goes: the n-th stored row and the column in it.
    int storedRow = 0;
    int column = 0;
    // Non-interlaced, the decode stops after the last row shown.
    const int storedRows = m_interlaced && needed > 0 ? m_frame.height() : needed;
    const auto put = [&](const uchar* pixels, int count) {
        while (count > 0 && storedRow < storedRows) {
            const int frameY = m_interlaced ? interlacedRow(storedRow, m_frame.height()) : storedRow;
            const int take = std::min(count, frameWidth - column);
            if (!m_interlaced || frameY < needed) {
                uchar* row = indices.data() + (m_interlaced ? size_t(frameY) * frameWidth : 0);
                std::memcpy(row + column, pixels, size_t(take));
            }
            column += take;
            pixels += take;
            count -= take;
            reached[size_t(frameY)] = column;
            if (column == frameWidth) {
                if (!m_interlaced)
                    drawUpTo(m_frame.top() + frameY + 1, indices.data());
                column = 0;
                ++storedRow;
            }
        }
    };
    while (storedRow < storedRows) {
        const int code = reader.next(codeSize);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code >= clear)
                break; // damaged: drawn as far as it went
            const uchar pixel = uchar(code);
            put(&pixel, 1);
            previous = code;
            firstOfPrevious = pixel;
            continue;
        }
        if (code > next || (code == next && next >= kMaxCodes))
            break;
        // The string of the code, or, for the code about to be added, the previous one's and its
        // own first pixel.
        int length = 0;
        int walk = code;
        if (code == next) {
            stack[size_t(kMaxCodes - 1 - length++)] = firstOfPrevious;
            walk = previous;
        }
        while (walk >= clear) {
            stack[size_t(kMaxCodes - 1 - length++)] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        stack[size_t(kMaxCodes - 1 - length++)] = uchar(walk);
        const uchar first = uchar(walk);
        put(stack.data() + kMaxCodes - length, length);
        if (next < kMaxCodes) {
            prefix[size_t(next)] = quint16(previous);
            suffix[size_t(next)] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
        firstOfPrevious = first;
    }
    // A row the data ended in is drawn as far as it reached; the rest of the frame stays as the
    // canvas was.
    if (!m_interlaced && column > 0 && storedRow < storedRows)
        drawUpTo(m_frame.top() + storedRow + 1, indices.data());
    drawUpTo(m_canvas.height(), nullptr);
    return image;
}
