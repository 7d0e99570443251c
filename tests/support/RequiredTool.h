#pragma once

#include <QTest>
#include <QtGlobal>

// A test whose tool (a program, a browser, a bus daemon) is missing skips on a developer's
// machine; under CI (the variable CI set, as .ci/run sets it) it fails, so a run that tested
// nothing cannot pass for one that did.
inline bool ksRunsUnderCI()
{
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

#define KS_REQUIRE_TOOL(found, message)                                                                      \
    do {                                                                                                     \
        if (!(found)) {                                                                                      \
            if (ksRunsUnderCI())                                                                             \
                QFAIL(message " (required under CI)");                                                       \
            QSKIP(message);                                                                                  \
        }                                                                                                    \
    } while (false)
