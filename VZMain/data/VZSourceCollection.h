#pragma once

#include <QString>

// What a whole collection may hold (an archive's folder of sources, or every installed source
// together), each source being within its own limits: far above any real collection (a few
// hundred sources of a few hundred values), low enough that reading the largest one stays
// within a second and a couple of hundred megabytes.
class VZSourceCollection {
public:
    static constexpr qsizetype MaximumSources = 2'000;
    static constexpr qsizetype MaximumValues = 1'000'000; // JSON values of all the sources

    // Counts one more source of that many values; false, with the reason (for the user), when it
    // would take the collection past a limit, and then it is not counted.
    bool admit(qsizetype values, QString* reason = nullptr);
    qsizetype sources() const { return m_sources; }
    qsizetype values() const { return m_values; }

    // Reads the regular files below folder (links and files outside it passed over) as sources,
    // and says whether some hold a source and whether together they pass a limit (reason then
    // says which). Reading stops at the first source past a limit, so a huge collection is
    // refused quickly.
    enum class Verdict { Holds, Empty, PastLimits };
    static Verdict check(const QString& folder, QString* reason = nullptr);

    // Before an archive of a collection is unpacked: more files than a collection may hold
    // sources refuse it (PastLimits, with the reason) from its directory alone, so a huge archive
    // is refused without writing it out. Holds otherwise, and for an archive it cannot read
    // (the unpacking says why).
    static Verdict checkArchive(const QString& zipPath, QString* reason = nullptr);

private:
    qsizetype m_sources = 0;
    qsizetype m_values = 0;
};
