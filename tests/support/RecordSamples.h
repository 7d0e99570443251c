#pragma once

#include "records/VZRecordFields.h"

namespace fixture {

// Fills every field of a record with a distinct value (texts "<field>-<n>", integers n, flags
// true, two elements per list), recursing into nested records, so that a round trip that loses
// or swaps any field shows up.
template <class R> std::shared_ptr<R> filledRecord(qint64 seed = 1)
{
    auto record = std::make_shared<R>();
    qint64 n = seed * 1000;
    R::visitFields([&](const char* name, auto member) {
        auto& field = (*record).*member;
        using T = std::remove_reference_t<decltype(field)>;
        const QString text = QString::fromLatin1(name) + QLatin1Char('-') + QString::number(++n);
        if constexpr (std::is_same_v<T, QString>) {
            field = text;
        } else if constexpr (std::is_same_v<T, qint64>) {
            field = n;
        } else if constexpr (std::is_same_v<T, bool>) {
            field = true;
        } else if constexpr (std::is_same_v<T, VZStringMap>) {
            field = { { QStringLiteral("k1"), text }, { QStringLiteral("k2"), QStringLiteral("二") } };
        } else if constexpr (std::is_same_v<T, QStringList>) {
            field = { text, QStringLiteral("list") };
        } else if constexpr (VZIsRecordPtr<T>::value) {
            field = filledRecord<typename VZIsRecordPtr<T>::Record>(n);
        } else if constexpr (VZIsRecordList<T>::value) {
            using Nested = typename VZIsRecordList<T>::Record;
            field = { filledRecord<Nested>(n), filledRecord<Nested>(n + 1) };
        }
    });
    return record;
}

} // namespace fixture
