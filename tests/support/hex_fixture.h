#pragma once
// Reader of hand-written binary fixtures. A fixture is a text file that
// describes the bytes at explicit offsets, so a layout can be checked against
// the table it was written from rather than against our own writer:
//
//   size 121               total length; bytes not given are zero
//   @71  39 30 00 00       cursor to offset 71, then hex bytes
//   @0   0a "README.TXT"   text in double quotes is copied byte for byte
//   # ...                  comment to the end of the line
//
// Overlapping or out-of-range bytes are fixture errors and fail the test.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> LoadHexFixture(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot open fixture " << path;
    std::vector<uint8_t> bytes;
    std::vector<bool> given;
    std::size_t cursor = 0;
    std::string line;
    int lineNo = 0;
    auto put = [&](uint8_t b) {
        if (cursor >= bytes.size()) {
            ADD_FAILURE() << path << ":" << lineNo << ": byte past the size";
            return;
        }
        if (given[cursor]) ADD_FAILURE() << path << ":" << lineNo << ": offset " << cursor << " given twice";
        bytes[cursor] = b;
        given[cursor] = true;
        ++cursor;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
            if (c == '#') break;
            if (c == '"') {
                std::size_t end = line.find('"', i + 1);
                if (end == std::string::npos) {
                    ADD_FAILURE() << path << ":" << lineNo << ": unterminated text";
                    break;
                }
                for (std::size_t k = i + 1; k < end; ++k) put(static_cast<uint8_t>(line[k]));
                i = end + 1;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            std::string tok = line.substr(i, end - i);
            i = end;
            if (tok == "size") {
                std::size_t n = 0;
                std::istringstream(line.substr(i)) >> n;
                bytes.assign(n, 0);
                given.assign(n, false);
                break;
            }
            if (tok[0] == '@') {
                cursor = std::stoul(tok.substr(1));
                continue;
            }
            if (tok.size() != 2 || !std::isxdigit(static_cast<unsigned char>(tok[0])) ||
                !std::isxdigit(static_cast<unsigned char>(tok[1]))) {
                ADD_FAILURE() << path << ":" << lineNo << ": bad token '" << tok << "'";
                continue;
            }
            put(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
        }
    }
    return bytes;
}

// Copies a fixture into a record of the same size; fails on a size mismatch.
template <typename Rec>
bool FixtureToRecord(const std::vector<uint8_t>& bytes, Rec& rec) {
    EXPECT_EQ(bytes.size(), sizeof(Rec));
    if (bytes.size() != sizeof(Rec)) return false;
    std::memcpy(&rec, bytes.data(), sizeof(Rec));
    return true;
}

template <typename Rec>
std::vector<uint8_t> RecordBytes(const Rec& rec) {
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return std::vector<uint8_t>(p, p + sizeof(Rec));
}
