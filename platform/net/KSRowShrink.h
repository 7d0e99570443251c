#pragma once

#include <QImage>

#include <vector>

// Rows stored one after another, averaged into the shown size as they come, so that no whole image
// at the stored size is ever held. Each stored pixel adds to the output pixels it overlaps by the
// share it covers: a plain count per output column turns fine stripes into stripes again wherever a
// column takes one stored column instead of two.
class KSRowShrink {
public:
    // Into out (Format_RGB32, or Format_ARGB32_Premultiplied with alpha), from rows of storedWidth
    // pixels laid out as QImage::Format_ARGB32, storedHeight of them.
    KSRowShrink(QImage* out, int storedWidth, int storedHeight, bool alpha);

    // The buffer the next stored row is read into.
    uchar* row() { return m_row.data(); }
    // Takes the row read into row(); after the last stored row the output is complete.
    void addRow();
    // Ends the output as if every stored row left were of one colour, without averaging each.
    void finishWith(QRgb colour);

    // What shrinking holds besides the output, for storedWidth columns into outWidth.
    static qint64 heldBytes(int storedWidth, int outWidth);
    // A decode's output of 32 bits a pixel; a large one is mapped in large pages, so drawing it
    // faults every 2 MB rather than every page (a 780x19500 page: 55 MB, a quarter of a second).
    static QImage outputImage(const QSize& size, QImage::Format format);
    // Zeroed memory of at least bytes, mapped apart in large pages; null when it cannot be mapped.
    // *mapped tells what to unmap.
    static void* mapInLargePages(size_t bytes, size_t* mapped);

private:
    void flushRow(int y);
    void addTo(std::vector<double>& sums, double weight);

    QImage* m_out;
    int m_storedHeight;
    bool m_alpha;
    double m_span; // of an output column, per stored one
    double m_rowSpan; // of an output row, per stored one
    int m_stored = 0; // rows taken
    int m_flushed = 0; // output rows complete
    std::vector<double> m_current; // 4 channels per output column, alpha premultiplied
    std::vector<double> m_next; // the output row a stored row reaches into
    double m_currentWeight = 0;
    double m_nextWeight = 0;
    std::vector<int> m_columnOf; // first output column of each stored column
    std::vector<float> m_firstShare; // the part of it there; the rest goes to the column after
    std::vector<uchar> m_row; // one stored row
};
