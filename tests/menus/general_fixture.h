#pragma once
// A scratch BBS root with a session whose caller types from a pipe and
// whose screen is caught in memory, for the general commands. Records are
// built and read at the offsets of their layout tables, not through the
// structs of the code under test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "tests/foundation/console_capture.h"
#include "tests/session/session_fixture.h"

namespace general_test {

using namespace session_test;

// ---- Bytes at offsets ------------------------------------------------------

inline void Put(std::string& Rec, std::size_t Off, const std::string& Bytes) {
    Rec.replace(Off, Bytes.size(), Bytes);
}
inline std::string PStr(const std::string& Text, std::size_t Capacity) {
    std::string s(Capacity + 1, '\0');
    s[0] = static_cast<char>(Text.size());
    s.replace(1, Text.size(), Text);
    return s;
}
inline std::string Le(uint64_t V, int Bytes) {
    std::string s;
    for (int i = 0; i < Bytes; ++i) s += static_cast<char>((V >> (8 * i)) & 0xFF);
    return s;
}
inline uint32_t Get(const std::string& Rec, std::size_t Off, int Bytes) {
    uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(Rec[Off + static_cast<std::size_t>(i)]);
    return v;
}
inline std::string GetPStr(const std::string& Rec, std::size_t Off) {
    return Rec.substr(Off + 1, static_cast<uint8_t>(Rec[Off]));
}

// votes.dat, 822 bytes: Votes 0, AnsCount 2, ACS 34, AddACS 55, ForceACS 76,
// Question 97, answers from 177 (43 bytes: text, votes at 41).
struct Answer {
    std::string Text;
    uint16_t Votes;
};
inline std::string VoteRecord(const std::string& Question, const std::vector<Answer>& Answers,
                              const std::string& ACS = "", const std::string& AddACS = "s999") {
    std::string r(822, '\0');
    uint32_t total = 0;
    for (std::size_t i = 0; i < Answers.size(); ++i) {
        Put(r, 177 + 43 * i, PStr(Answers[i].Text, 40));
        Put(r, 177 + 43 * i + 41, Le(Answers[i].Votes, 2));
        total += Answers[i].Votes;
    }
    Put(r, 0, Le(total, 2));
    r[2] = static_cast<char>(Answers.size());
    Put(r, 34, PStr(ACS, 20));
    Put(r, 55, PStr(AddACS, 20));
    Put(r, 76, PStr("s999", 20));
    Put(r, 97, PStr(Question, 79));
    return r;
}
inline uint16_t AnswerVotes(const std::string& Rec, int N) {
    return static_cast<uint16_t>(Get(Rec, 177 + 43 * static_cast<std::size_t>(N - 1) + 41, 2));
}

// users.dat, 1536 bytes: Flags 4, Handle 109, City 202, Security 1006,
// Voted 1289..1308.
inline std::string UserRecord(const std::string& Handle, uint32_t Flags = 0,
                              const std::vector<uint8_t>& Voted = {}) {
    std::string r(1536, '\0');
    Put(r, 4, Le(Flags, 4));
    Put(r, 109, PStr(Handle, 30));
    Put(r, 202, PStr("Town", 25));
    Put(r, 1006, Le(10, 2));
    for (std::size_t i = 0; i < Voted.size(); ++i) r[1289 + i] = static_cast<char>(Voted[i]);
    return r;
}

inline std::vector<std::string> Records(const std::string& File, std::size_t Size) {
    std::vector<std::string> out;
    for (std::size_t off = 0; off + Size <= File.size(); off += Size) out.push_back(File.substr(off, Size));
    return out;
}

inline int Count(const std::string& Text, const std::string& Part) {
    int n = 0;
    for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

// ---- The session -------------------------------------------------------------

class GeneralRoot : public SessionRoot {
protected:
    void SetUp() override {
        CONSOLE = new TOutput(true, Out.fd());
        SessionRoot::SetUp();
        BBSCFG.SysopACS = "s255";
        BBSCFG.MaxAutoSigLines = 5;
        Core->SetMinute(600);
        // The installed theme's prompts, then markers for the ones a test reads.
        Core->LOADTHEMEPROMPTS(std::string(KELVOX_SOURCE_DIR) + "/install/themes/default/prompts.txt",
                               4, Core->Prompts, Core->PromptSource);
        IO = Core->IO;
        IO->Graphics = 0;
        TBBSUser& u = *Core->User;
        u.UserNum = 1;
        u.ThisUser.Handle = "Tester";
        u.ThisUser.Security = 10;
        u.ThisUser.DateType = 1;
        u.Security.Time = 60;
        Core->SETTIMELEFT(60);
    }
    void TearDown() override {
        SessionRoot::TearDown();
        FreeKeys();
        delete CONSOLE;
        CONSOLE = nullptr;
    }

    // What the caller types next; when it runs out the caller hangs up.
    void Keys(const std::string& Typed) {
        OpenKeys(Typed);
        ASSERT_EQ(::write(LaterFd, Typed.data(), Typed.size()), static_cast<ssize_t>(Typed.size()));
        ::close(LaterFd);
        LaterFd = -1;
    }
    // Keys typed only once the node waits for a key, for a prompt that takes
    // no key typed before it was shown (the more prompt); then the caller
    // hangs up.
    void KeysAtWait(const std::string& Typed) {
        OpenKeys(Typed);
        IO->GetKeyHook = &TypeAtWait;
        IO->GetKeyHookData = this;
        IO->LastPollSecond = 0;
    }
    // A new keyboard on a pipe whose write end (LaterFd) is to carry Typed.
    void OpenKeys(const std::string& Typed) {
        FreeKeys();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        KeyFd = fds[0];
        LaterFd = fds[1];
        Later = Typed;
        KEYBOARD = new TInput(KeyFd, Out.fd());
        Core->ShutDown = 0;
        Out.Take();
    }
    void FreeKeys() {
        delete KEYBOARD;
        KEYBOARD = nullptr;
        if (KeyFd >= 0) ::close(KeyFd);
        KeyFd = -1;
        if (LaterFd >= 0) ::close(LaterFd);
        LaterFd = -1;
    }
    static bool TypeAtWait(void* Data, bool) {
        auto* t = static_cast<GeneralRoot*>(Data);
        if (t->LaterFd >= 0) {
            if (::write(t->LaterFd, t->Later.data(), t->Later.size()) < 0) t->Later.clear();
            ::close(t->LaterFd);
            t->LaterFd = -1;
        }
        return false;
    }
    std::string Screen() {
        IO->BUFFLUSH();
        return Out.Take();
    }
    void Prompt(uint16_t N, const std::string& Text) { Core->Prompts[N] = Text; }
    RECUSER& Caller() { return Core->User->ThisUser; }
    std::string DataPath(const std::string& Name) const { return (Data() / Name).string(); }

    OutputCapture Out;
    TBBSIO* IO = nullptr;
    int KeyFd = -1;
    int LaterFd = -1;
    std::string Later;
};

}  // namespace general_test
