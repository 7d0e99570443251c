/*
 * Compiles rule patterns through a process-wide cache guarded by one mutex, and finds only the
 * first match per call. Each search is bounded three ways: the matcher's tick limit set at
 * construction, the page's VZRuleBudget charged per tick, and a wall-clock limit checked in the
 * match callback. The subject is wrapped in place for each search, and the matcher is detached
 * from it and its callback cleared before returning.
 */
#include "engine/VZRegex.h"

#include "engine/VZRuleBudget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

namespace {

// Guards every access to cache(); compiling happens outside it.
QMutex cacheMutex;
// Bounded: sources bring a few dozen patterns; a flood of distinct ones just restarts the cache.
constexpr qsizetype kCacheSize = 512;

QHash<QString, std::shared_ptr<const icu::RegexPattern>>& cache()
{
    static QHash<QString, std::shared_ptr<const icu::RegexPattern>> patterns;
    return patterns;
}

// What the match callback sees of one search.
struct SearchWatch {
    VZRuleBudget* budget = nullptr;
    QElapsedTimer clock;
};

// Called by ICU once per tick of a long search; false stops the search.
UBool watchSearch(const void* context, int32_t)
{
    // The context is the SearchWatch on the stack of firstMatchGroup, which clears the callback
    // before that frame ends.
    const auto* watch = static_cast<const SearchWatch*>(context);
    if (watch->budget) {
        watch->budget->spend(VZRuleBudget::kOperationsPerRegexTick);
        if (watch->budget->isSpent())
            return false;
    }
    // Returning false stops the search with no match once 25 ms of wall time have passed.
    return watch->clock.elapsed() < VZRegex::kWallLimitMs;
}

} // namespace

std::shared_ptr<const icu::RegexPattern> VZRegex::compiled(const QString& pattern)
{
    // An empty pattern is never compiled or cached.
    if (pattern.isEmpty())
        return nullptr;
    {
        QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(pattern);
        if (it != cache().constEnd())
            return it.value();
    }
    // Two threads missing the same pattern may both compile it; the later insert replaces the
    // earlier entry, and both results work the same.
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    std::shared_ptr<const icu::RegexPattern> result(
        icu::RegexPattern::compile(source, UREGEX_DOTALL, parseError, status));
    // A pattern that fails to compile is cached as null, so it is not compiled again each time it
    // is used.
    if (U_FAILURE(status))
        result.reset();
    QMutexLocker lock(&cacheMutex);
    // At 512 entries the whole cache is emptied before inserting. Patterns already held by a
    // VZRegex stay alive through their shared pointers.
    if (cache().size() >= kCacheSize)
        cache().clear();
    cache().insert(pattern, result);
    return result;
}

VZRegex::VZRegex(const QString& pattern)
    : m_pattern(compiled(pattern))
{
    if (!m_pattern)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the compiled pattern, which m_pattern keeps alive for as long as this
    // object exists.
    m_matcher.reset(m_pattern->matcher(status));
    if (U_FAILURE(status)) {
        m_matcher.reset();
        return;
    }
    m_matcher->setTimeLimit(kTimeLimit, status);
}

VZRegex::~VZRegex()
{
    // The matcher is destroyed before the UText it may still refer to is closed.
    m_matcher.reset();
    if (m_subject)
        utext_close(m_subject);
}

QString VZRegex::firstMatchGroup(const QString& subject, qint64 group, VZRuleBudget* budget)
{
    // Valid groups run from 0 to groupCount() inclusive: a pattern with two groups accepts 0, 1
    // and 2.
    if (!m_matcher || group < 0 || group > m_matcher->groupCount())
        return QString();
    // With the page's budget already spent, the search is not even started.
    if (budget && budget->isSpent())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    SearchWatch watch;
    watch.budget = budget;
    watch.clock.start();
    m_matcher->setMatchCallback(watchSearch, &watch, status);
    if (U_FAILURE(status))
        return QString();
    // The subject is read in place, without a copy (pages can be large).
    m_subject = utext_openUChars(
        m_subject, reinterpret_cast<const UChar*>(subject.utf16()), subject.size(), &status);
    if (U_FAILURE(status))
        return QString();
    m_matcher->reset(m_subject);
    QString result;
    // find() returns false both when there is no match and when a limit or the callback stops the
    // search, so all of these give null.
    if (U_SUCCESS(status) && m_matcher->find(status) && U_SUCCESS(status)) {
        const int64_t start = m_matcher->start64(int32_t(group), status);
        const int64_t end = m_matcher->end64(int32_t(group), status);
        // A group that took no part in the match reports start -1 and gives null.
        if (U_SUCCESS(status) && start >= 0 && end >= start)
            result = subject.mid(qsizetype(start), qsizetype(end - start));
    }
    // Detach the matcher from the subject before the subject goes.
    static const icu::UnicodeString nothing;
    // Resetting to an empty string leaves the matcher holding no pointer into the caller's string.
    m_matcher->reset(nothing);
    UErrorCode ignored = U_ZERO_ERROR;
    m_matcher->setMatchCallback(nullptr, nullptr, ignored);
    return result;
}
