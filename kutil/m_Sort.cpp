/*
 * Collects keys with their record numbers up to a set capacity and sorts them stably as text or as
 * numbers, so equal keys keep the order they were added in, descending too.
 */
#include "kutil/m_Sort.h"

#include "foundation/m_Strings.h"

#include <algorithm>

TSort::TSort(int32_t Cap) : Capacity(std::min(Cap, MaxEntries)) {
    Entries.reserve(std::size_t(std::max(Capacity, 0)));
}

// False means full and the entry is not kept; longer keys are cut to MaxKey, and only the kept
// part is compared.
bool TSort::ADD(const std::string& Key, int32_t RecNum) {
    if (int32_t(Entries.size()) >= Capacity) return false;
    Entries.push_back({Key.substr(0, MaxKey), RecNum});
    return true;
}

void TSort::SORT(TSortMode Mode) {
    const bool numeric = Mode == SortNumberAscending || Mode == SortNumberDescending;
    const bool descending = Mode == SortTextDescending || Mode == SortNumberDescending;
    // As text "10" comes before "9"; as numbers it comes after.
    if (numeric) {
        // Keys are turned into numbers once, not at every comparison.
        std::vector<std::pair<int64_t, Entry>> keyed;
        keyed.reserve(Entries.size());
        for (Entry& e : Entries) keyed.emplace_back(STRS2I(e.Key), std::move(e));
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
            return descending ? a.first > b.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) Entries[i] = std::move(keyed[i].second);
        return;
    }
    std::stable_sort(Entries.begin(), Entries.end(), [descending](const Entry& a, const Entry& b) {
        return descending ? a.Key > b.Key : a.Key < b.Key;
    });
}
