#pragma once

#include "data/VZSourceFile.h"

#include <QString>
#include <QStringList>

// What a whole collection may hold (an archive's folder of sources, or every installed source
// together), each source being within its own limits: far above any real collection (a few
// hundred sources of a few hundred values and a few kilobytes each), low enough that the
// largest one is read within a couple of hundred megabytes.
class VZSourceCollection {
public:
    // What a collection handed over to be installed may hold.
    static constexpr qsizetype MaximumSources = 2'000;
    static constexpr qsizetype MaximumValues = 400'000; // JSON values of all the sources
    static constexpr qsizetype MaximumBytes = 32 * 1024 * 1024; // of their JSON texts

    struct Limits {
        qsizetype sources;
        qsizetype values;
        qsizetype bytes;
        const char16_t* what; // the collection, as a reason names it
    };
    // A collection handed over (the constants above).
    static const Limits Incoming;
    // Every installed source together, as the store reads them back: wider, so that what an
    // earlier version let in and read stays read, within what the store may take in memory.
    static const Limits Installed;

    explicit VZSourceCollection(const Limits& limits = Incoming)
        : m_limits(&limits)
    {
    }

    // Counts one more source of that weight; false, with the reason (for the user), when it
    // would take the collection past a limit, and then it is not counted.
    bool admit(const VZSourceFile::Weight& weight, QString* reason = nullptr);
    qsizetype sources() const { return m_sources; }
    qsizetype values() const { return m_values; }
    qsizetype bytes() const { return m_bytes; }

    // What reading a folder of sources found besides the sources it took.
    struct Reading {
        qsizetype sources = 0; // read and admitted
        qsizetype passedOver = 0; // files that are no source, or a source refused on its own
        QString firstPassedOver; // "<file>: <reason>" of the first of them
        QStringList refusedSources; // paths of the sources among them refused past their limits
    };

    // Reads the regular files below folder (links and files outside it passed over) as sources,
    // and says whether some hold a source and whether together they pass a limit (reason then
    // says which). Reading stops at the first source past a limit, so a huge collection is
    // refused quickly. beside is what the collection is admitted on top of (the user's own
    // sources, which stay when the collection is installed); reading, when given, gets what the
    // folder held.
    enum class Verdict { Holds, Empty, PastLimits };
    static Verdict check(const QString& folder, QString* reason = nullptr);
    static Verdict check(
        const QString& folder, QString* reason, const VZSourceCollection& beside, Reading* reading = nullptr);

    // The user's own sources below documentsPath ("UserCreateJson" and "UserImportJson") as a
    // collection: what an imported collection comes on top of.
    static VZSourceCollection userOwn(const QString& documentsPath);

    // Before an archive of a collection is unpacked: more files than a collection may hold
    // sources beside besideSources refuse it (PastLimits, with the reason) from its directory
    // alone, so a huge archive
    // is refused without writing it out. Holds otherwise, and for an archive it cannot read
    // (the unpacking says why).
    static Verdict checkArchive(
        const QString& zipPath, QString* reason = nullptr, qsizetype besideSources = 0);

    // What the user reads after a collection was installed with some files passed over; empty
    // when none was.
    static inline const QString kPassedOverTitle = QStringLiteral("部分文件未导入");
    static QString passedOverMessage(const Reading& reading);
    // Removes the sources refused past their limits from the folder about to be installed: the
    // store reads back within wider limits, and would show what the user was told was passed over.
    static void removeRefusedSources(const Reading& reading);

private:
    const Limits* m_limits;
    qsizetype m_sources = 0;
    qsizetype m_values = 0;
    qsizetype m_bytes = 0;
};
