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
    auto at = [this](int32_t i) -> TSortEntry& { return *Entries[static_cast<std::size_t>(i)]; };
    auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    auto compare = [&](int32_t i, const TSortEntry& pivot) {
        switch (Method) {
            case qAscending: return order(at(i).Name.view(), pivot.Name.view());
            case qDescending: return -order(at(i).Name.view(), pivot.Name.view());
            case qNumAscending: return order(STRS2I(at(i).Name.str()), STRS2I(pivot.Name.str()));
            default: return -order(STRS2I(at(i).Name.str()), STRS2I(pivot.Name.str()));
        }
    };
    QuickSortRange(
        Low - 1, High - 1, [&](int32_t i) { return at(i); }, compare,
        [this](int32_t i, int32_t j) {
            std::swap(Entries[static_cast<std::size_t>(i)], Entries[static_cast<std::size_t>(j)]);
        });
}
