#pragma once

#include <QString>

#include <memory>

#include <unicode/regex.h>
#include <unicode/utext.h>

// A rule's regular expression (ICU syntax, "." matching line terminators, case-sensitive),
// compiled once and shared: compiled patterns are cached per pattern text for the process.
// A match runs under a time limit, so a catastrophic pattern gives no match instead of hanging.
// One VZRegex is used by one thread at a time; the compiled pattern may be shared.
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
    // limit ran out.
    QString firstMatchGroup(const QString& subject, qint64 group);

    // The compiled form of pattern, from the process-wide cache; null when it does not compile.
    static std::shared_ptr<const icu::RegexPattern> compiled(const QString& pattern);

    // Time limit of one search in ICU match-engine ticks (about 0.1 ms each here): a whole-page
    // search of a few megabytes stays well inside it, a catastrophic one stops after ~60 ms.
    static constexpr int32_t kTimeLimit = 500;

private:
    std::shared_ptr<const icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    UText* m_subject = nullptr; // reused for every search
};
