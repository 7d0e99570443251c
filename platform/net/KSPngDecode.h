#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// A PNG read by libpng itself, at 8 bits a channel whatever it stores, so that no whole copy is
// made beside what is counted: Qt's reader widens an indexed image to 32 bits and copies one with
// alpha premultiplied before it scales, and reads an interlaced one whole. Rows stored one after
// another are averaged into the shown size as they come; an interlaced image is held whole once.
class KSPngDecoder {
public:
    // Reads from the device's current position on; the device must outlive the decoder.
    explicit KSPngDecoder(QIODevice* device);
    ~KSPngDecoder();
    KSPngDecoder(const KSPngDecoder&) = delete;
    KSPngDecoder& operator=(const KSPngDecoder&) = delete;

    // Reads the chunks up to the image data; false, with the error told, when libpng refuses them.
    bool readHeader(QString* error);
    QSize size() const;
    // What decoding to out holds at most.
    qint64 heldBytes(const QSize& out) const;
    QImage decode(const QSize& out, QString* error);

    struct State;

private:
    std::unique_ptr<State> m_state;
};
