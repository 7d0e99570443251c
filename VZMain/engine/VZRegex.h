#pragma once

#include <QString>

#include <memory>

#include <unicode/regex.h>
#include <unicode/utext.h>

// A rule's regular expression (ICU syntax, "." matching line terminators, case-sensitive),
// compiled once and shared: compiled patterns are cached per pattern text for the process.
// A match runs under a time limit, so a catastrophic pattern gives no match instead of hanging.
// One VZRegex is used by one thread at a time; the compiled pattern may be shared.
class VZRuleBudget;

class VZRegex {
public:
    // Invalid or empty pattern: isValid() is false and every search finds nothing.
    explicit VZRegex(const QString& pattern);
    ~VZRegex();
    VZRegex(const VZRegex&) = delete;
    VZRegex& operator=(const VZRegex&) = delete;

    bool isValid() const { return m_matcher != nullptr; }

    // Capture group `group` of the first match in subject (group 0: the whole match). Null
    // when there is no match, the group does not exist or took no part in it, or the time
    // limit ran out. With a budget, the search's ticks are spent from it and it stops when
    // the budget is spent.
    QString firstMatchGroup(const QString& subject, qint64 group, VZRuleBudget* budget = nullptr);

    // The compiled form of pattern, from the process-wide cache; null when it does not compile.
    static std::shared_ptr<const icu::RegexPattern> compiled(const QString& pattern);

    // Time limit of one search in ICU match-engine ticks (10,000 match steps, 0.1-0.2 ms on an
    // idle machine): a search that only scans a page of a few megabytes takes none or a few, a
    // catastrophic one stops here.
    static constexpr int32_t kTimeLimit = 100;
    // And in wall-clock time, for a machine so busy that ticks run slow.
    static constexpr qint64 kWallLimitMs = 25;

private:
    std::shared_ptr<const icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    UText* m_subject = nullptr; // reused for every search
};
