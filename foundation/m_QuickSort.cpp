#include "foundation/m_QuickSort.h"

#include "foundation/m_Strings.h"

#include <new>

void TQuickSort::CLEAR() {
    Entries.clear();
    Total = 0;
}

bool TQuickSort::ADD(std::string_view Name, int64_t Value) {
    if (Total >= MaxEntries)
        return false;
    std::unique_ptr<TSortEntry> e(new (std::nothrow) TSortEntry{});
    if (!e)
        return false;
    e->Name = Name;
    e->Value = Value;
    try {
        Entries.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++Total;
    return true;
}

void TQuickSort::SORT(uint16_t Low, uint16_t High, TSortMethod Method) {
    if (Entries.empty() || Low < 1 || High > Entries.size() || Low >= High ||
        Method > qNumDescending)
        return;
    QuickSort(Low - 1, High - 1, Method);
}

void TQuickSort::QuickSort(int32_t Low, int32_t High, TSortMethod Method) {
    // a sorts strictly before b under the method
    auto before = [Method](const TSortEntry& a, const TSortEntry& b) {
        switch (Method) {
            case qAscending: return a.Name.view() < b.Name.view();
            case qDescending: return a.Name.view() > b.Name.view();
            case qNumAscending: return STRS2I(a.Name.str()) < STRS2I(b.Name.str());
            default: return STRS2I(a.Name.str()) > STRS2I(b.Name.str());
        }
    };
    int32_t i = Low;
    int32_t j = High;
    const TSortEntry pivot = *Entries[static_cast<std::size_t>((Low + High) / 2)];
    while (i <= j) {
        while (before(*Entries[static_cast<std::size_t>(i)], pivot))
            ++i;
        while (before(pivot, *Entries[static_cast<std::size_t>(j)]))
            --j;
        if (i <= j) {
            std::swap(Entries[static_cast<std::size_t>(i)], Entries[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    }
    if (Low < j)
        QuickSort(Low, j, Method);
    if (i < High)
        QuickSort(i, High, Method);
}
