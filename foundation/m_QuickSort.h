#pragma once
// TQuickSort: up to 10000 (name, value) pairs, numbered from 1, sorted by
// name as bytes or as a number; the value travels with its name. Used by
// the configuration lists that show sorted names with a record number.

#include "foundation/m_PString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <string_view>
#include <vector>

// The quick sort of both sorted lists: the pivot is the item at
// (Low + High) / 2, taken once by value through MakePivot(index); i runs up
// while Compare(i, pivot) < 0, j runs down while Compare(j, pivot) > 0, and
// Swap(i, j) exchanges two items. Compare must be a consistent order, so the
// pivot item itself stops both scans inside the range.
template <class MakePivot, class Compare, class Swap>
void QuickSortRange(int32_t Low, int32_t High, const MakePivot& Pivot, const Compare& Cmp,
                    const Swap& Exchange) {
    int32_t i = Low;
    int32_t j = High;
    const auto pivot = Pivot((Low + High) / 2);
    while (i <= j) {
        while (Cmp(i, pivot) < 0)
            ++i;
        while (Cmp(j, pivot) > 0)
            --j;
        if (i <= j) {
            Exchange(i, j);
            ++i;
            --j;
        }
    }
    if (Low < j)
        QuickSortRange(Low, j, Pivot, Cmp, Exchange);
    if (i < High)
        QuickSortRange(i, High, Pivot, Cmp, Exchange);
}

enum TSortMethod : uint8_t {
    qAscending = 0,      // name, byte order
    qDescending = 1,
    qNumAscending = 2,   // the name's numeric value (not a number counts 0)
    qNumDescending = 3,
};

// Held in memory only, so not packed: callers may bind to Value.
struct TSortEntry {
    PString<160> Name;
    int64_t Value;
};

class TQuickSort {
public:
    static constexpr uint16_t MaxEntries = 10000;

    uint16_t Total = 0;

    TQuickSort() = default;
    TQuickSort(const TQuickSort&) = delete;
    TQuickSort& operator=(const TQuickSort&) = delete;

    void CLEAR();
    // The name is cut to 160 characters. False when the list is full or
    // memory runs out.
    bool ADD(std::string_view Name, int64_t Value);
    // Sorts entries Low..High (from 1); an empty list or a range outside
    // 1..Total is left alone.
    void SORT(uint16_t Low, uint16_t High, TSortMethod Method);

    // Entry N (1..Total).
    const TSortEntry& Data(uint16_t N) const { return *Entries[N - 1u]; }

private:
    std::vector<std::unique_ptr<TSortEntry>> Entries;
};
