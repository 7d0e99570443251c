#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QIODevice;

// A GIF's first frame, read by our own LZW decoder: rows are drawn on the canvas and averaged into
// the shown size as they come, so neither the canvas nor the frame is ever held whole (an
// interlaced frame keeps one byte a pixel of the rows it shows). The canvas is the logical screen,
// as Qt's reader draws it, but a frame far smaller than its screen is shown alone.
class KSGifDecoder {
public:
    // Reads from the device's current position on; the device must outlive the decoder.
    explicit KSGifDecoder(QIODevice* device);

    // Reads the blocks up to the first frame's pixels; false, with the error told, when they are
    // damaged.
    bool readHeader(QString* error);
    // The picture shown.
    QSize size() const { return m_canvas; }
    // Null when the canvas and the pixels the decoder must draw to reach what is shown are within
    // Qt's allocation limit, else the refusal.
    QString tooLarge() const;
    // What decoding to out holds at most: the image, the rows on their way, and an interlaced
    // frame's indices.
    qint64 heldBytes(const QSize& out) const;
    // Decodes at out; a frame whose data ends early is drawn as far as it goes.
    QImage decode(const QSize& out, QString* error);

private:
    int rowsNeeded() const;

    QIODevice* m_device;
    QSize m_canvas;
    QRect m_frame; // on the canvas
    bool m_interlaced = false;
    int m_transparent = -1;
    QRgb m_background = 0; // of the canvas outside the frame
    QList<QRgb> m_palette;
};
