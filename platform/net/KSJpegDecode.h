#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// A JPEG read by libjpeg itself, so that what a decode holds is told by the decoder that holds it:
// its header read (which skips stray bytes as the decode does) gives the frame, the components and
// whether every scan must be gathered before a row is drawn, and its memory manager is held to
// what was counted. Rows are averaged into the shown size as they are drawn.
class KSJpegDecoder {
public:
    // Reads from the device's current position on; the device must outlive the decoder.
    explicit KSJpegDecoder(QIODevice* device);
    ~KSJpegDecoder();
    KSJpegDecoder(const KSJpegDecoder&) = delete;
    KSJpegDecoder& operator=(const KSJpegDecoder&) = delete;

    // Reads the markers up to the first scan; false, with the error told, when the decoder
    // refuses them.
    bool readHeader(QString* error);
    // The frame's size, as stored (before any EXIF rotation).
    QSize size() const;
    // The turn its EXIF orientation asks for, read with the header.
    QImageIOHandler::Transformations transformation() const;
    // What decoding to out holds at most: the decoder's own memory (the coefficients of the whole
    // frame when it comes in several scans, and its rows) and the image it draws.
    qint64 heldBytes(const QSize& out) const;
    // Decodes at out (the stored orientation), the decoder held to what heldBytes counted.
    QImage decode(const QSize& out, QString* error);

    struct State;

private:
    std::unique_ptr<State> m_state;
};
