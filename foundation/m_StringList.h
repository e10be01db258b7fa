#pragma once
// TKDLList: a list of pointers it does not own.
// TKDLStringList: lines of text, each stored with the CRC-64 of its first
// 255 characters so that lookups compare 64-bit keys only; loaded from and
// saved to text files opened exclusively (sharing mode 18).

#include "foundation/m_FileIO.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKDLList {
public:
    int32_t Count = 0;

    TKDLList() = default;

    void ADD(void* Item);
    // Index 0..Count; Count appends. Anything else does nothing.
    void INSERT(int32_t Index, void* Item);
    // Index 0..Count-1. Anything else does nothing.
    void DELETE_(int32_t Index);
    // The pointer at Index, or null outside the list.
    void* ITEMS(int32_t Index) const;
    void CLEAR();

private:
    std::vector<void*> Items;
};

enum TKDLStringListSortMethod : uint8_t {
    kdlSortAscending = 0,
    kdlSortDescending = 1,
};

class TKDLStringList {
public:
    int32_t TotalSize = 0;  // sum of the lengths of all lines
    int32_t Count = 0;

    TKDLStringList() = default;
    ~TKDLStringList();
    TKDLStringList(const TKDLStringList&) = delete;
    TKDLStringList& operator=(const TKDLStringList&) = delete;

    void CLEAR();
    void ADD(const std::string& Line);
    // Index 0..Count (Count appends); the text is a short string (255).
    void INSERT(int32_t Index, std::string_view Line);
    void REPLACE(int32_t Index, const std::string& Line);
    void DELETE_(int32_t Index);
    // Line Index, or empty outside the list.
    std::string STRINGS(int32_t Index) const;
    // First line whose key equals the CRC-64 of the text's first 255
    // characters (case-sensitive), or -1.
    int32_t INDEXOF(std::string_view Line) const;
    // INDEXOF; when -1 the text is appended. Returns the INDEXOF result.
    int32_t ADDUNIQUE(std::string_view Line);

    // Appends the file's lines. With SkipBlank, lines that are only spaces
    // are dropped; with Expand, a tab becomes 8 spaces, a form feed "^L"
    // and an escape "^[". With KeepOpen a missing file is created and the
    // file stays open (held) until the next save. Result 0 or the I/O code;
    // on failure the list is unchanged.
    int32_t LOADFILE(const std::string& FileName, bool SkipBlank, bool Expand, bool KeepOpen);
    // Writes every line with a line end; with Unescape "^L" and "^[" are
    // written as a form feed and an escape. Result 0 or the I/O code.
    int32_t SAVEFILE(const std::string& FileName, bool Unescape);

    // Quick sort of lines Low..High (byte order, first 255 characters).
    void SORT(int32_t Low, int32_t High, TKDLStringListSortMethod Method);
    void SORT();

    bool FileHeld() const { return Held.IsOpen(); }

private:
    struct Entry {
        std::string Line;
        int64_t Key;
    };
    std::vector<Entry> Entries;
    TBinFile Held;  // the file kept open (and locked) by a keep-open load

    static Entry MakeEntry(std::string Line);
    void ReleaseHeld();
    void QuickSort(int32_t Low, int32_t High, TKDLStringListSortMethod Method);
};
