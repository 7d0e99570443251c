// Any bytes handed to the image decoder, as a downloaded answer or a file, end in an image or an
// error, within the decode budget: with a budget of 20 MB here, an allocation past what
// scripts/fuzz allows this target is a decoder that held more than it counted.
#include "net/KSImageLoader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QGuiApplication(*argc, *argv);
    QImageReader::setAllocationLimit(16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // At a page's width, and whole (as the zoom asks).
    for (const KSImageTarget& target : { KSImageTarget::width(390), KSImageTarget::full() }) {
        QString error;
        const QImage image = KSImageLoader::decode(bytes, target, &error);
        if (!image.isNull() && target.pixelSize.width() > 0 && image.width() > target.pixelSize.width())
            std::abort();
    }
    bool told = false;
    KSImageLoader::headerRefusal(bytes, &told);
    KSImageLoader::headerSize(bytes);
    // A file whose first bytes did not tell its size is read by the decoders' own header reads.
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    KSImageLoader::headerSize(&device);
    return 0;
}
