#pragma once
// A scratch BBS root for the session tests: the folders of BBSCFG inside a
// temporary folder, and a session object that may be given the time of day.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wired_links.h"

namespace session_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << data;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The day every session test runs on, whatever the real clock says: a
// Wednesday morning, far from midnight and from the ends of the month.
inline constexpr DATETIME TestDay{2026, 6, 17, 10, 0, 0};

// Sets the session's clock to a minute of the test day.
inline void SetClockMinute(int Minute) {
    DATETIME at = TestDay;
    at.Hour = static_cast<uint16_t>(Minute / 60);
    at.Min = static_cast<uint16_t>(Minute % 60);
    SETCLOCKTO(at);
}

// A session whose clock may be set to a minute of the day.
class TTestCore : public TBBSCore {
public:
    void SetMinute(int Minute) { SetClockMinute(Minute); }
};

class SessionRoot : public ::testing::Test {
protected:
    void SetUp() override {
        BBSCFG = RECCONFIG{};
        BBSCFG.DataVersion = KelvoxDataVersion;
        auto folder = [this](const char* name) {
            fs::create_directories(Root / name);
            return (Root / name).string() + "/";
        };
        BBSCFG.SystemPath = Root.string() + "/";
        BBSCFG.DataPath = folder("data");
        BBSCFG.LogPath = folder("logs");
        BBSCFG.SemaphorePath = folder("semaphore");
        BBSCFG.ThemePath = folder("themes");
        BBSCFG.MsgsPath = folder("msgs");
        BBSCFG.DefaultTheme = "default";
        BBSCFG.MaxNodes = 4;
        BBSCFGPATH = Root.string() + "/";
        EXITCODE = 0;
        SETCLOCKTO(TestDay);
        Core = std::make_unique<TTestCore>();
        SESSION = Core.get();
        // Key waits that find no key poll every 20 ms, not every second.
        if (Core->IO) Core->IO->PollMs = 20;
    }
    void TearDown() override {
        SESSION = nullptr;
        Core.reset();
        SETCLOCKREAL();
    }

    fs::path Data() const { return Root / "data"; }
    fs::path Logs() const { return Root / "logs"; }

    TempDir Scratch{"kelvox-session"};
    fs::path Root = Scratch.Path;
    std::unique_ptr<TTestCore> Core;
};

}  // namespace session_test
