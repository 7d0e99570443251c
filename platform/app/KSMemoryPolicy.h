#pragma once

#include <QtGlobal>

namespace KSMemoryPolicy {

// Sets how the allocator keeps memory. Called once, before anything else, by every program: first
// thing in the application's main, and before main in every test and benchmark (the object every
// one of them links), so that all of them run alike whatever they do first. A no-op where the C
// library is not glibc.
void apply();

// The bytes of libjpeg's large blocks (a frame's coefficients, its rows) held now. They are mapped
// apart from the heaps, each given back to the system as libjpeg frees it, so the heaps' own
// counts leave them out.
qint64 jpegBlockBytes();

// Held while threads that come and go free what they took (a player core, from its start to the
// end of its shutdown): meanwhile every heap gives back what is freed at its top, which the heaps
// of threads gone would otherwise keep for good. Any thread, any number at once.
class HeapRelease {
public:
    HeapRelease();
    ~HeapRelease();
    Q_DISABLE_COPY(HeapRelease)
};

}
