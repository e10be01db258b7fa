#pragma once
// Length-prefixed text fields of the data files: a length byte and N bytes.
// Files written by other programs may carry any length byte, so every read
// clamps it to the capacity; assigning longer text truncates.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "the record files are little-endian and read in place");

#pragma pack(push, 1)
template <std::size_t N>
struct PString {
    static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
    uint8_t Len;
    char Data[N];

    std::size_t size() const { return std::min<std::size_t>(Len, N); }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(Data, size()); }
    std::string_view view() const { return std::string_view(Data, size()); }
    operator std::string() const { return str(); }

    void assign(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        std::memcpy(Data, s.data(), n);
        Len = static_cast<uint8_t>(n);
    }
    PString& operator=(std::string_view s) { assign(s); return *this; }
    PString& operator=(const std::string& s) { assign(s); return *this; }
    PString& operator=(const char* s) { assign(s); return *this; }

    // Zero the whole field, the state of a field in a new record.
    void clear() { std::memset(this, 0, sizeof(*this)); }

    bool operator==(std::string_view s) const { return view() == s; }
};
#pragma pack(pop)

static_assert(sizeof(PString<1>) == 2 && alignof(PString<80>) == 1);
