#pragma once
// Helpers the foundation tests share: a scratch folder and the system's
// own sort(1) as the judge of byte order.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        static int serial = 0;
        Path = std::filesystem::temp_directory_path() /
               ("kelvox-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string File(const std::string& name) const { return (Path / name).string(); }

    std::filesystem::path Path;
};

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
    ScratchDir dir("sort");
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
