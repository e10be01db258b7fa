#pragma once
// TQuickSort: up to 10000 (name, value) pairs, numbered from 1, sorted by
// name as bytes or as a number; the value travels with its name. Used by
// the configuration lists that show sorted names with a record number.

#include "foundation/m_PString.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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
    void QuickSort(int32_t Low, int32_t High, TSortMethod Method);
};
