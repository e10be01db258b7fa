#pragma once
// Helpers the foundation tests share: the scratch folder (TempDir), file
// bytes and the system's own sort(1) as the judge of byte order.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

inline void WriteBytes(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines as `LC_ALL=C sort <Options>` orders them.
inline std::vector<std::string> SortedBySortCommand(const std::vector<std::string>& Lines,
                                                    const std::string& Options) {
    TempDir dir("sort");
    std::string in;
    for (const auto& l : Lines) in += l + "\n";
    WriteBytes(dir.File("in"), in);
    std::string cmd = "LC_ALL=C sort " + Options + " '" + dir.File("in") + "'";
    std::vector<std::string> out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::string cur;
    for (int c; (c = std::fgetc(p)) != EOF;) {
        if (c == '\n') { out.push_back(cur); cur.clear(); }
        else cur += static_cast<char>(c);
    }
    ::pclose(p);
    return out;
}
