// Helpers shared by the fuzz targets: cutting one input into several files,
// a scratch folder for them, the checks on what a file receiver wrote, and
// checks that name the failing line.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// This process's own folder for the files a target writes, made on first
// use (in memory where /dev/shm is there: every input writes) and removed
// when the run ends. Kept in a plain array so it outlives every destructor
// that runs before the removal.
inline const char* ScratchFolder(const char* Stem) {
    static char Name[256];
    if (Name[0] == 0) {
        const std::string base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::snprintf(Name, sizeof Name, "%s/%s.XXXXXX", base.c_str(), Stem);
        if (::mkdtemp(Name) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Name, ec);
        });
    }
    return Name;
}

// What a receiver made of the name a sender gave: nothing yet, or a plain
// name in Dest (which ends in a slash).
inline bool NamedIn(const std::string& Path, const std::string& Dest) {
    return Path.empty() ||
           (Path.compare(0, Dest.size(), Dest) == 0 && Path.find('/', Dest.size()) == std::string::npos);
}

// The scratch folder of a file receiver, with its upload folder "in" made.
inline const std::filesystem::path& ReceiveFolder(const char* Stem) {
    static const std::filesystem::path Dir = [Stem] {
        std::filesystem::path d = ScratchFolder(Stem);
        std::filesystem::create_directories(d / "in");
        return d;
    }();
    return Dir;
}

// Nothing a sender named may land outside Folder/in, the receivers' upload
// folder, and only files in it; then it is emptied for the next input.
inline void OnlyIn(const std::filesystem::path& Folder) {
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.path().filename() != "in") std::abort();
    for (const auto& e : std::filesystem::recursive_directory_iterator(Folder / "in"))
        if (!e.is_regular_file()) std::abort();
    std::filesystem::remove_all(Folder / "in");
    std::filesystem::create_directories(Folder / "in");
}

inline void CheckAt(bool Ok, const char* File, int Line) {
    if (!Ok) {
        std::fprintf(stderr, "%s:%d: check failed\n", File, Line);
        std::abort();
    }
}

}  // namespace fuzzparts

#define FUZZ_CHECK(ok) fuzzparts::CheckAt((ok), __FILE__, __LINE__)
