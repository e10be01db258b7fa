// Helpers of the fuzz targets that cut one input into several files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzparts {

// The next part of the input: a 16-bit length, then that many bytes (fewer
// when the input ends first).
inline std::string Part(const uint8_t*& Data, size_t& Size) {
    if (Size < 2) return {};
    size_t n = Data[0] | size_t(Data[1]) << 8;
    Data += 2;
    Size -= 2;
    n = std::min(n, Size);
    std::string out(reinterpret_cast<const char*>(Data), n);
    Data += n;
    Size -= n;
    return out;
}

inline void Write(const std::filesystem::path& Name, const std::string& Bytes) {
    std::ofstream(Name, std::ios::binary | std::ios::trunc).write(Bytes.data(), std::streamsize(Bytes.size()));
}

}  // namespace fuzzparts
