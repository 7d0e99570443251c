// Source files arrive from strangers: the reader must turn any bytes into a record or nothing.
// The first byte chooses the layer: the file text as it is (Base64, cipher, padding), or the
// rest enciphered as a real file would be, which reaches the JSON and the record mapping.
#include "FuzzSetup.h"

#include "data/VZSourceFile.h"
#include "records/VZConfig.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsetup::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        if (VZConfigPtr config = VZSourceFile::readData(VZSourceFile::encipher(rest)))
            VZSourceFile::encode(*config); // written back as the editor would
    } else {
        VZSourceFile::readData(rest);
    }
    return 0;
}
