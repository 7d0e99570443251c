#pragma once

#include <QtGlobal>

// One page parse's allowance of rule work, shared by every rule evaluated on that page, so a
// page with many items and costly rules ends quickly instead of paying the full limit per rule.
// Counted in XPath operations (the bytes that XPath string functions handle count as one each);
// a regular-expression tick (ICU's unit of 10,000 match steps) costs kOperationsPerRegexTick, and
// the text a rule reads from its node kOperationsPerTextCharacter per character.
// XPath evaluations also draw on an allowance of this thread's processor time: libxml2 walks every
// node below one it compares or converts without counting a step, so a rule comparing the whole
// page at each item of a page of elements only builds nothing to charge, and time alone bounds it.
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

    // Far above what the operations allow an ordinary page, so it decides only where they miss.
    static constexpr qint64 kPageEvaluationNs = 500'000'000;

    explicit VZRuleBudget(qint64 operations = kPageOperations, qint64 evaluationNs = kPageEvaluationNs)
        : m_left(operations)
        , m_timeLeft(evaluationNs)
    {
    }

    bool isSpent() const { return m_left <= 0 || m_timeLeft <= 0; }
    qint64 left() const { return m_left > 0 ? m_left : 0; }
    void spend(qint64 operations) { m_left -= operations; }
    // Processor time, in nanoseconds.
    qint64 timeLeft() const { return m_timeLeft > 0 ? m_timeLeft : 0; }
    void spendTime(qint64 ns) { m_timeLeft -= ns; }
    void reset(qint64 operations = kPageOperations, qint64 evaluationNs = kPageEvaluationNs)
    {
        m_left = operations;
        m_timeLeft = evaluationNs;
    }

private:
    qint64 m_left;
    qint64 m_timeLeft;
};
