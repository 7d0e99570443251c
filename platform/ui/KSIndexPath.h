/*
 * A value type for a position in a sectioned list; it is comparable, orderable and hashable, so it
 * can key Qt containers and be carried in QVariant.
 */
#pragma once

#include <QHashFunctions>
#include <QMetaType>

// A position in a sectioned list: the item (or row) within its section.
struct KSIndexPath {
    int section = 0;
    int item = 0;

    int row() const { return item; }
    // The arguments run row then section, the reverse of the field order.
    static KSIndexPath forRow(int row, int section) { return { section, row }; }

    friend bool operator==(const KSIndexPath& a, const KSIndexPath& b)
    {
        return a.section == b.section && a.item == b.item;
    }
    friend bool operator!=(const KSIndexPath& a, const KSIndexPath& b) { return !(a == b); }
    friend bool operator<(const KSIndexPath& a, const KSIndexPath& b)
    {
        // Sorts by section first and then by item, so (0,5) comes before (1,0).
        return a.section != b.section ? a.section < b.section : a.item < b.item;
    }
    friend size_t qHash(const KSIndexPath& p, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, p.section, p.item);
    }
};

Q_DECLARE_METATYPE(KSIndexPath)
