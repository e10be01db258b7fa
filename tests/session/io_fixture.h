#pragma once
// A session whose terminal layer writes to an in-memory console and reads
// keys from a pipe. Keys are written into the pipe by the key-wait hook, so
// they arrive after any "drop typed-ahead keys" of the routine under test,
// and a wait that finds no more keys ends the session after a few idle
// seconds instead of hanging the test.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "tests/foundation/console_capture.h"
#include "tests/session/session_fixture.h"

namespace session_test {

class IOTest : public SessionRoot {
protected:
    void SetUp() override {
        Console = new TOutput(true, Screen.fd());
        CONSOLE = Console;
        ASSERT_EQ(::pipe(KeyPipe), 0);
        Keyboard = new TInput(KeyPipe[0], Screen.fd());
        KEYBOARD = Keyboard;
        SessionRoot::SetUp();
        IO = Core->IO;
        IO->Graphics = 1;
        CONSOLE->NoPositioning = 0;
        IO->GetKeyHook = &IOTest::Feed;
        IO->GetKeyHookData = this;
        Core->Prompts[522] = "NY No Yes";
        Core->Prompts[523] = "Off On";
    }
    void TearDown() override {
        SessionRoot::TearDown();
        KEYBOARD = nullptr;
        delete Keyboard;
        CONSOLE = nullptr;
        delete Console;
        ::close(KeyPipe[0]);
        if (KeyPipe[1] >= 0) ::close(KeyPipe[1]);
    }

    // Keys typed at a later wait than those of Type: for a wait that first
    // drops the keys typed ahead (a pause).
    void TypeLater(const std::string& Keys) {
        Later += Keys;
        IO->LastPollSecond = 0;
        IdleWaits = 0;
    }

    // Keys for the next key waits; they are typed at the first wait.
    void Type(const std::string& Keys) {
        Pending += Keys;
        IO->LastPollSecond = 0;  // the hook runs at the next key wait
        IdleWaits = 0;
    }

    // The bytes the layer sent since the last call (nothing may have
    // flushed in between).
    std::string Sent() {
        std::string s(reinterpret_cast<const char*>(IO->OutBuf), IO->OutBufPos);
        IO->OutBufPos = 0;
        return s;
    }

    // Text of a row of the console's screen image, trailing blanks cut.
    std::string Row(int Y) const {
        std::string s;
        for (int x = 1; x <= 80; ++x) {
            const TScreenCell* c = Console->Cell(x, Y);
            s += c && c->Ch ? static_cast<char>(c->Ch) : ' ';
        }
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    OutputCapture Screen;
    TOutput* Console = nullptr;
    TInput* Keyboard = nullptr;
    TBBSIO* IO = nullptr;
    int KeyPipe[2] = {-1, -1};
    std::string Pending;
    std::string Later;
    int IdleWaits = 0;
    // The screen rows at the moment the last keys were typed.
    std::vector<std::string> Snapshot;

private:
    static bool Feed(void* Data, bool) {
        auto* t = static_cast<IOTest*>(Data);
        if (!t->Pending.empty()) {
            // What the caller sees when the keys are typed.
            t->Snapshot.clear();
            for (int y = 1; y <= t->IO->ScreenRows; ++y) t->Snapshot.push_back(t->Row(y));
            const ssize_t n = ::write(t->KeyPipe[1], t->Pending.data(), t->Pending.size());
            if (n > 0) t->Pending.erase(0, static_cast<std::size_t>(n));
            t->IdleWaits = 0;
        } else if (!t->Later.empty()) {
            // Keys typed earlier and not yet read: the later wait has not
            // come, however many polls a slow run takes to get there.
            if (t->Keyboard->KEYWAIT(0)) return false;
            t->Pending.swap(t->Later);
            t->IO->LastPollSecond = 0;
        } else if (++t->IdleWaits > 5) {
            t->Core->CLOSESESSION(0);  // the test typed too little
        }
        return false;
    }
};

}  // namespace session_test
