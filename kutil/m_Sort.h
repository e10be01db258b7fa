#pragma once
// TSort: a sort list of (key, record number) entries for the file list sort:
// keys of up to 200 characters, at most 250000 entries, sorted as text or as
// numbers, ascending or descending. Equal keys keep the order they were
// added in, so a sort never shuffles files it need not move.

#include <cstdint>
#include <string>
#include <vector>

enum TSortMode : uint8_t {
    SortTextAscending = 0,
    SortTextDescending = 1,
    SortNumberAscending = 2,
    SortNumberDescending = 3,
};

class TSort {
public:
    static constexpr int32_t MaxEntries = 250000;
    static constexpr std::size_t MaxKey = 200;

    struct Entry {
        std::string Key;
        int32_t RecNum;
    };

    explicit TSort(int32_t Capacity);  // CREATE
    // False when the list is full.
    bool ADD(const std::string& Key, int32_t RecNum);
    void SORT(TSortMode Mode);
    int32_t Total() const { return int32_t(Entries.size()); }
    const Entry& Data(int32_t N) const { return Entries[std::size_t(N)]; }  // from 0

private:
    int32_t Capacity;
    std::vector<Entry> Entries;
};
