#pragma once

#include <QtGlobal>

// One page parse's allowance of rule work, shared by every rule evaluated on that page, so a
// page with many items and costly rules ends quickly instead of paying the full limit per rule.
// Counted in XPath operations (the bytes that XPath string functions handle count as one each);
// a regular-expression tick (ICU's unit of 10,000 match steps) costs kOperationsPerRegexTick, and
// the text a rule reads from its node kOperationsPerTextCharacter per character.
// Once spent, the remaining rules of the page yield the empty text.
class VZRuleBudget {
public:
    // A few hundred milliseconds of work on this machine class; ordinary pages use well under
    // a tenth of it.
    static constexpr qint64 kPageOperations = 20'000'000;
    // An ICU tick took about as long as 20,000 XPath operations here.
    static constexpr qint64 kOperationsPerRegexTick = 20'000;
    // Reading a matched node's text, and turning it into plain text, cost this much per
    // character: a rule whose node is the whole page pays for the page on every item.
    static constexpr qint64 kOperationsPerTextCharacter = 1;

    explicit VZRuleBudget(qint64 operations = kPageOperations)
        : m_left(operations)
    {
    }

    bool isSpent() const { return m_left <= 0; }
    qint64 left() const { return m_left > 0 ? m_left : 0; }
    void spend(qint64 operations) { m_left -= operations; }
    void reset(qint64 operations = kPageOperations) { m_left = operations; }

private:
    qint64 m_left;
};
