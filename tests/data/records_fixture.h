#pragma once
// Helpers of the record and data-file tests: a scratch folder, the fixture
// files written by tests/fixtures/records/make_records.py, whole-file reads.

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Packed fields are copied out before gtest takes them by reference.
#define EXPECT_FIELD(field, value) EXPECT_EQ(decltype(field)(field), value)

namespace records_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const fs::path& p, const void* data, std::size_t n) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

using ::TempDir;

// Writes the hand-made fixtures into Dir.
inline void MakeFixtures(const fs::path& dir) {
    std::string cmd = "/usr/bin/python3 '" KELVOX_FIXTURES "/records/make_records.py' '" +
                      dir.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Changes the current folder for the life of the object.
class ChangeDir {
public:
    explicit ChangeDir(const fs::path& to) : Old(fs::current_path()) { fs::current_path(to); }
    ~ChangeDir() {
        std::error_code ec;
        fs::current_path(Old, ec);
    }

private:
    fs::path Old;
};

template <typename T>
T Load(const std::vector<uint8_t>& bytes, std::size_t index = 0) {
    T rec;
    std::memset(&rec, 0, sizeof rec);
    EXPECT_GE(bytes.size(), (index + 1) * sizeof(T));
    if (bytes.size() >= (index + 1) * sizeof(T))
        std::memcpy(&rec, bytes.data() + index * sizeof(T), sizeof(T));
    return rec;
}

}  // namespace records_test
