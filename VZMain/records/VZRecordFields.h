#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>

// Records are plain structs. Each one lists its fields once, in a static visitFields(v) that
// calls v("fieldName", &Record::fieldName) in declaration order; JSON, archives, equality and
// the source editor all walk that list.
//
// Field types: QString (null = nil), qint64, bool, VZStringMap (dictionary), QStringList (key
// path or text list), std::shared_ptr<Record> (nested record) and QList<std::shared_ptr<Record>>
// (array of records).

using VZStringMap = QMap<QString, QString>;

template <class T> struct VZIsRecordPtr : std::false_type {
};
template <class R> struct VZIsRecordPtr<std::shared_ptr<R>> : std::true_type {
    using Record = R;
};

template <class T> struct VZIsRecordList : std::false_type {
};
template <class R> struct VZIsRecordList<QList<std::shared_ptr<R>>> : std::true_type {
    using Record = R;
};

template <class R> bool VZFieldsEqual(const R& a, const R& b);

// Nil and empty texts differ; nested records compare by content.
template <class T> bool VZFieldValueEqual(const T& a, const T& b)
{
    if constexpr (VZIsRecordPtr<T>::value) {
        if (!a || !b)
            return !a && !b;
        return VZFieldsEqual(*a, *b);
    } else if constexpr (VZIsRecordList<T>::value) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!VZFieldValueEqual(a.at(i), b.at(i)))
                return false;
        }
        return true;
    } else if constexpr (std::is_same_v<T, QString>) {
        return a == b && a.isNull() == b.isNull();
    } else {
        return a == b;
    }
}

template <class R> bool VZFieldsEqual(const R& a, const R& b)
{
    bool equal = true;
    R::visitFields([&](const char*, auto member) {
        if (equal && !VZFieldValueEqual(a.*member, b.*member))
            equal = false;
    });
    return equal;
}

// A deep copy: nested records are copied, not shared.
template <class R> std::shared_ptr<R> VZRecordClone(const R& record)
{
    auto copy = std::make_shared<R>(record);
    R::visitFields([&](const char*, auto member) {
        using T = std::remove_reference_t<decltype(copy.get()->*member)>;
        if constexpr (VZIsRecordPtr<T>::value) {
            if (auto& nested = (*copy).*member)
                nested = VZRecordClone(*nested);
        } else if constexpr (VZIsRecordList<T>::value) {
            for (auto& nested : (*copy).*member) {
                if (nested)
                    nested = VZRecordClone(*nested);
            }
        }
    });
    return copy;
}
