/*
 * Shrinks a stream of stored rows into an output image by area averaging. The constructor works
 * out, for each stored column, the output column it starts in and the share it leaves there.
 * addRow splits each row's weight between the current and the next output row, and writes out
 * output rows as the stored position passes them. finishWith fills the rest with one colour. Large
 * outputs are placed in anonymous mappings aligned to 2 MB and advised for huge pages.
 */
#include "KSRowShrink.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

KSRowShrink::KSRowShrink(QImage* out, int storedWidth, int storedHeight, bool alpha)
    : m_out(out)
    , m_storedHeight(storedHeight)
    , m_alpha(alpha)
    , m_span(double(out->width()) / storedWidth)
    , m_rowSpan(double(out->height()) / storedHeight)
{
    m_current.assign(size_t(out->width()) * 4, 0.0);
    m_next.assign(size_t(out->width()) * 4, 0.0);
    m_columnOf.resize(size_t(storedWidth));
    m_firstShare.resize(size_t(storedWidth));
    for (int x = 0; x < storedWidth; ++x) {
        // For example, 3 stored columns into 2 give m_span 0.667. Stored column 1 starts at 0.667
        // in output column 0, leaves a share of 0.333 there, and passes the other 0.333 to column
        // 1.
        const double from = x * m_span;
        const int column = std::min(int(from), out->width() - 1);
        m_columnOf[size_t(x)] = column;
        m_firstShare[size_t(x)] = float(std::min(double(column + 1), from + m_span) - from);
    }
    m_row.resize(size_t(storedWidth) * 4);
}

void* KSRowShrink::mapInLargePages(size_t bytes, size_t* mapped)
{
    constexpr size_t kLargePage = 2 * 1024 * 1024;
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    // The requested size is rounded up to whole pages.
    const size_t kept = (bytes + page - 1) / page * page;
    // An extra 2 MB is mapped so that an aligned start with kept bytes after it lies inside the
    // area.
    void* area = mmap(nullptr, kept + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    // Only the aligned part is kept.
    auto* start = static_cast<char*>(area);
    auto* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<quintptr>(start) + kLargePage - 1) & ~quintptr(kLargePage - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    // Cutting off the head and the tail leaves exactly kept bytes mapped from aligned.
    if (start + kept + kLargePage > aligned + kept)
        munmap(aligned + kept, size_t(start + kept + kLargePage - (aligned + kept)));
    // The advice's result is not checked, so the mapping is used with ordinary pages as well.
    madvise(aligned, kept, MADV_HUGEPAGE);
    *mapped = kept;
    return aligned;
}

QImage KSRowShrink::outputImage(const QSize& size, QImage::Format format)
{
    const size_t bytesPerLine = size_t(std::max(0, size.width())) * 4;
    const size_t bytes = bytesPerLine * size_t(std::max(0, size.height()));
    // Below 8 MB, or when a line's length does not fit qsizetype, the ordinary QImage allocation
    // is used.
    if (bytes < 8 * 1024 * 1024 || bytesPerLine > size_t(std::numeric_limits<qsizetype>::max()))
        return QImage(size, format);
    size_t mapped = 0;
    void* pixels = mapInLargePages(bytes, &mapped);
    if (!pixels)
        return {};
    // The mapping's start and length go with the image as cleanup data, so the cleanup function
    // unmaps exactly what was mapped.
    auto* held = new std::pair<void*, size_t>(pixels, mapped);
    QImage image(
        static_cast<uchar*>(pixels), size.width(), size.height(), qsizetype(bytesPerLine), format,
        [](void* info) {
            auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
            munmap(mapping->first, mapping->second);
            delete mapping;
        },
        held);
    // On a null image the mapping and its record are released here.
    if (image.isNull()) {
        munmap(pixels, mapped);
        delete held;
    }
    return image;
}

qint64 KSRowShrink::heldBytes(int storedWidth, int outWidth)
{
    // Each stored column costs 12 bytes: an int column, a float share and 4 bytes of row. Each
    // output column costs two vectors of 4 doubles. For example, 1000 into 500 gives 12,000 +
    // 32,000 = 44,000.
    return qint64(storedWidth) * (4 + 4 + 4) + qint64(outWidth) * (4 * 8 * 2);
}

void KSRowShrink::flushRow(int y)
{
    auto* line = reinterpret_cast<QRgb*>(m_out->scanLine(y));
    // Every output column takes a whole column's worth of stored columns; only the rows vary.
    // A division, not a product by the inverse: the inverse rounds some means one step off, and the
    // comic walks tell pages by their exact colours.
    const double n = m_currentWeight > 0 ? m_currentWeight : 1;
    for (int x = 0; x < m_out->width(); ++x) {
        const double* sum = m_current.data() + size_t(x) * 4;
        const auto mean = [&](int c) { return qBound(0, int(sum[c] / n + 0.5), 255); };
        // With alpha the sums are already premultiplied, so their means are written as
        // premultiplied components, as Format_ARGB32_Premultiplied expects.
        line[x] = m_alpha ? qRgba(mean(0), mean(1), mean(2), mean(3)) : qRgb(mean(0), mean(1), mean(2));
    }
    // The swap makes the next row's partial sums current, and m_next is cleared for the row after.
    m_current.swap(m_next);
    std::fill(m_next.begin(), m_next.end(), 0.0);
    m_currentWeight = m_nextWeight;
    m_nextWeight = 0;
}

void KSRowShrink::addTo(std::vector<double>& sums, double weight)
{
    // Weight 0 comes when a stored row lies wholly in one output row, and skips a pass over the
    // row.
    if (weight <= 0)
        return;
    const int outWidth = m_out->width();
    const auto* pixel = reinterpret_cast<const QRgb*>(m_row.data());
    for (size_t x = 0; x < m_columnOf.size(); ++x) {
        const QRgb p = pixel[x];
        double c[4];
        if (m_alpha) {
            // Colours are premultiplied before averaging so that transparent pixels add nothing to
            // the colour.
            const double a = qAlpha(p);
            c[0] = qRed(p) * a / 255;
            c[1] = qGreen(p) * a / 255;
            c[2] = qBlue(p) * a / 255;
            c[3] = a;
        } else {
            c[0] = qRed(p);
            c[1] = qGreen(p);
            c[2] = qBlue(p);
            c[3] = 0;
        }
        const int column = m_columnOf[x];
        const double first = m_firstShare[x] * weight;
        double* sum = sums.data() + size_t(column) * 4;
        for (int i = 0; i < 4; ++i)
            sum[i] += c[i] * first;
        // The rest of the column's span, m_span times weight minus first, goes to the next output
        // column; at the last column it is dropped.
        const double rest = m_span * weight - first;
        if (rest > 0 && column + 1 < outWidth) {
            for (int i = 0; i < 4; ++i)
                sum[4 + i] += c[i] * rest;
        }
    }
}

void KSRowShrink::addRow()
{
    const int outHeight = m_out->height();
    // For example, 3 stored rows into 2 give m_rowSpan 0.667. Row 1 starts at 0.667: target 0,
    // first 0.333, and 0.333 goes to row 1. Row 2 starts at 1.333: row 0 is written out with
    // weight 1.0, first is 0.667, and rest is 0 at the last row.
    const double from = m_stored * m_rowSpan;
    const int target = std::min(int(from), outHeight - 1);
    // Output rows above target get nothing from this or any later stored row, so they are written
    // out now.
    while (m_flushed < target)
        flushRow(m_flushed++);
    const double first = std::min(double(target + 1), from + m_rowSpan) - from;
    const double rest = target + 1 < outHeight ? m_rowSpan - first : 0;
    addTo(m_current, first);
    m_currentWeight += first;
    addTo(m_next, rest);
    m_nextWeight += std::max(0.0, rest);
    // After the last stored row, every output row left is written out, including ones that are
    // only partly weighted.
    if (++m_stored == m_storedHeight) {
        while (m_flushed < outHeight)
            flushRow(m_flushed++);
    }
}

void KSRowShrink::finishWith(QRgb colour)
{
    // When every stored row has already been taken, the output is complete and nothing is done.
    if (m_stored == m_storedHeight)
        return;
    // The output row in progress takes its share of the colour; every row after it is the colour.
    auto* pixel = reinterpret_cast<QRgb*>(m_row.data());
    std::fill(pixel, pixel + m_columnOf.size(), colour);
    const int inProgress = m_flushed;
    // Rows of the colour go through addRow until the output row in progress is written out, so
    // that row blends what it already holds with the colour.
    while (m_stored < m_storedHeight && m_flushed <= inProgress)
        addRow();
    // The filled rows skip averaging, so the colour is converted here: premultiplied with alpha,
    // made opaque without it.
    const QRgb value = m_alpha ? qPremultiply(colour) : colour | 0xff000000u;
    for (int y = m_flushed; y < m_out->height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_out->scanLine(y));
        std::fill(line, line + m_out->width(), value);
    }
    // Marking every row written and taken makes a second finishWith return at once.
    m_flushed = m_out->height();
    m_stored = m_storedHeight;
}
