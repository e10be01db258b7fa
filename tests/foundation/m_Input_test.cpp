#include "foundation/m_Input.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<int>;

// A keyboard reading the far end of a pipe; DelIsBackspace from `sized`.
struct Keyboard {
    int p[2] = {-1, -1};
    int master = -1, slave = -1;
    std::unique_ptr<TInput> kb;
    explicit Keyboard(bool sized = false) {
        EXPECT_EQ(pipe(p), 0);
        if (sized) {
            struct winsize ws {};
            ws.ws_col = 80;
            ws.ws_row = 25;
            EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        } else {
            slave = memfd_create("notatty", 0);
        }
        kb = std::make_unique<TInput>(p[0], slave);
    }
    ~Keyboard() {
        kb.reset();
        for (int fd : {p[0], p[1], master, slave})
            if (fd >= 0) close(fd);
    }
    void Send(const std::string& s) { ASSERT_EQ(write(p[1], s.data(), s.size()), ssize_t(s.size())); }
    void HangUp() {
        close(p[1]);
        p[1] = -1;
    }
    // Every key up to the end of the input.
    Keys All() {
        Keys got;
        for (;;) {
            char k = kb->READKEY();
            if (k == 0 && !kb->Connected) break;
            got.push_back(static_cast<uint8_t>(k));
        }
        return got;
    }
};

Keys Decode(const std::string& bytes, bool sized = false) {
    Keyboard k(sized);
    k.Send(bytes);
    k.HangUp();
    return k.All();
}

TEST(Keyboard, EscapeSequencesBecomePcKeys) {
    const int E = 27;
    struct Case {
        const char* bytes;
        Keys keys;
    } cases[] = {
        {"\x1b[A", {0, 72}},   {"\x1b[B", {0, 80}},  {"\x1b[C", {0, 77}},  {"\x1b[D", {0, 75}},
        {"\x1bOA", {0, 72}},   {"\x1bOD", {0, 75}},  {"\x1bOF", {0, 79}},  {"\x1bOH", {0, 71}},
        {"\x1bOP", {0, 59}},   {"\x1bOS", {0, 62}},  {"\x1b[H", {0, 71}},  {"\x1b[F", {0, 79}},
        {"\x1b[K", {0, 79}},   {"\x1b[I", {0, 73}},  {"\x1b[V", {0, 73}},  {"\x1b[G", {0, 81}},
        {"\x1b[U", {0, 81}},   {"\x1b[@", {0, 82}},  {"\x1b[L", {0, 82}},  {"\x1b[4~", {0, 79}},
        {"\x1b[5~", {0, 73}},  {"\x1b[6~", {0, 81}}, {"\x1b[N", {0, 60}},  {"\x1b[T", {0, 66}},
        {"\x1b[W", {0, 133}},  {"\x1b[X", {0, 134}}, {"\x1b[Y", {0, 84}},  {"\x1b[Z", {0, 85}},
        {"\x1b[a", {0, 86}},   {"\x1b[h", {0, 93}},  {"\x1b[i", {0, 135}}, {"\x1b[j", {0, 136}},
        {"\x1b[k", {0, 94}},   {"\x1b[t", {0, 103}}, {"\x1b[u", {0, 137}}, {"\x1b[v", {0, 138}},
        {"\x1b[[A", {0, 59}},  {"\x1b[[E", {0, 63}}, {"\x1b[1~", {0, 71}}, {"\x1b[12~", {0, 60}},
        {"\x1b[15~", {0, 63}}, {"\x1b[17~", {0, 64}}, {"\x1b[19~", {0, 66}}, {"\x1b[2~", {0, 82}},
        {"\x1b[20~", {0, 67}}, {"\x1b[21~", {0, 68}}, {"\x1b[23~", {0, 133}}, {"\x1b[24~", {0, 134}},
        {"\x1b[25~", {0, 86}}, {"\x1b[29~", {0, 89}}, {"\x1b[3~", {0, 83}}, {"\x1b[31~", {0, 90}},
        {"\x1b[34~", {0, 93}},
        // Alt combinations: lower-case letters, digits, "-" and "=".
        {"\x1bx", {0, 45}},    {"\x1bq", {0, 16}},   {"\x1bl", {0, 38}},   {"\x1b" "1", {0, 120}},
        {"\x1b" "0", {0, 129}}, {"\x1b-", {0, 130}}, {"\x1b=", {0, 131}},
        // Known to give no key (READKEY gives 0 with nothing queued); the "~"
        // goes with them.
        {"\x1b[11~", {0}},     {"\x1b[13~", {0}},    {"\x1b[14~z", {0, 'z'}},
        // Not in the table: the bytes come back as keys.
        {"\x1bX", {E, 'X'}},   {"\x1b[1;5A", {E, '[', '1', ';', '5', 'A'}},
        {"\x1b[7~", {E, '[', '7', '~'}}, {"\x1b[16~", {E, '[', '1', '6', '~'}},
        {"\x1b[[Z", {E, '[', '[', 'Z'}}, {"\x1bOx", {E, 'O', 'x'}}, {"\x1b[z", {E, '[', 'z'}},
        {"\x1b\n", {10}},      {"\x1b\x1b[A", {E, 0x1b, '[', 'A'}},
        // Cut off by the end of the input: nothing for the sequence.
        {"\x1b[", {}},         {"\x1b[2", {}},       {"\x1bO", {}},        {"\x1b[M!", {}},
        {"\x1b", {E}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(Keyboard, PlainBytesAndDelete) {
    EXPECT_EQ(Decode("ab\r\x08\xe1"), (Keys{'a', 'b', 13, 8, 0xe1}));
    EXPECT_EQ(Decode("\x7f", true), (Keys{8}));
    EXPECT_EQ(Decode("\x7f", false), (Keys{0, 83}));
}

TEST(Keyboard, Utf8InputBecomesCp437) {
    // Each case: what a UTF-8 terminal sends, the CP437 keys that come out.
    const struct {
        std::string Bytes;
        Keys Want;
    } cases[] = {
        {"J\xc3\xbcrgen", {'J', 0x81, 'r', 'g', 'e', 'n'}},  // u umlaut
        {"\xc3\x9f\xe2\x96\x91\xcf\x80", {0xE1, 0xB0, 0xE3}},  // sharp s, light shade, pi
        {"\xe2\x82\xac", {'?'}},                               // euro sign: not in CP437
        {"\xf0\x9f\x98\x80!", {'?', '!'}},                     // emoji: not in CP437
        {"\xc3" "a", {'?', 'a'}},                                   // a cut sequence
        {"\x80\xff", {'?', '?'}},                               // no lead byte
        {"\xc3\x84\x1b[A", {0x8E, 0, 72}},                     // then an arrow key
    };
    for (const auto& c : cases) {
        Keyboard k(false);
        k.kb->UTF8Input = 1;
        k.Send(c.Bytes);
        k.HangUp();
        EXPECT_EQ(k.All(), c.Want) << c.Bytes;
    }
    // Without UTF-8 the bytes are CP437 already.
    EXPECT_EQ(Decode("J\xc3\xbc"), (Keys{'J', 0xC3, 0xBC}));
}

TEST(Keyboard, CreationAsksTheOutputForItsSize) {
    Keyboard sized(true), plain(false);
    EXPECT_EQ(sized.kb->DelIsBackspace, 1);
    EXPECT_EQ(plain.kb->DelIsBackspace, 0);
    EXPECT_EQ(plain.kb->Connected, 1);
}

TEST(Keyboard, MouseReportsFillTheMouseFields) {
    Keyboard k;
    // Press of button 0 at column 10, row 5; release at 12, 6; wheel up, down.
    k.Send(std::string("\x1b[M") + char(32 + 0) + char(32 + 10) + char(32 + 5));
    k.Send(std::string("\x1b[M") + char(32 + 3) + char(32 + 12) + char(32 + 6));
    k.Send(std::string("\x1b[M") + char(96) + "!!" + "\x1b[M" + char(97) + "!!");
    k.Send(std::string("\x1b[M") + char(32 + 2 + 8) + char(32 + 1) + char(32 + 2));  // button 2, meta bit masked
    k.HangUp();
    // A press or a release gives a 0 with nothing queued.
    EXPECT_EQ(k.All(), (Keys{0, 0, 0, 72, 0, 80, 0}));
    EXPECT_EQ(k.kb->PressX, 1);
    EXPECT_EQ(k.kb->PressY, 2);
    EXPECT_EQ(k.kb->PressButton, 10 & 71);
    EXPECT_EQ(k.kb->ReleaseX, 12);
    EXPECT_EQ(k.kb->ReleaseY, 6);
}

TEST(Keyboard, ALoneEscapeIsTheEscapeKey) {
    Keyboard k;
    k.Send("\x1b");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(k.kb->READKEY(), 27);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9));
    EXPECT_EQ(k.kb->Connected, 1);
    k.Send("\x1b[");  // cut off with the line still up: nothing, and no blocking
    EXPECT_EQ(k.kb->READKEY(), 0);
    EXPECT_EQ(k.kb->Connected, 1);
    k.Send("q");
    EXPECT_EQ(k.kb->READKEY(), 'q');
}

TEST(Keyboard, TheCodeAfterANulIsWaitedForOnlyBriefly) {
    Keyboard k;
    uint8_t code = 99;
    struct Case {
        const char* bytes;
        std::size_t size;
        bool got;
        int code;
    } cases[] = {
        {"\0H", 2, true, 72},          // a raw PC client: NUL and the scan code
        {"\x1b[A", 3, true, 72},       // a decoded key: the code is queued
        {"\0", 1, false, 0},           // a lone NUL
        {"\x1b[", 2, false, 0},        // cut sequences: a 0 with nothing queued
        {"\x1b[M", 3, false, 0},       {"\x1bO", 2, false, 0}, {"\x1b[2", 3, false, 0},
        {"\x1b[M !!", 6, true, 0},     // a mouse press: code 0, no byte read
    };
    for (const Case& c : cases) {
        k.Send(std::string(c.bytes, c.size));
        ASSERT_EQ(k.kb->READKEY(), 0) << c.bytes;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(k.kb->READEXTCODE(code), c.got) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.bytes;
        EXPECT_EQ(k.kb->Connected, 1);
    }
    k.Send("z");  // nothing was swallowed
    EXPECT_EQ(k.kb->READKEY(), 'z');
    k.Send(std::string("\0", 1));
    k.HangUp();
    EXPECT_EQ(k.kb->READKEY(), 0);
    EXPECT_FALSE(k.kb->READEXTCODE(code));
    EXPECT_EQ(k.kb->Connected, 0);
}

TEST(Keyboard, ASignalEndsAWaitForAKey) {
    Keyboard k;
    struct sigaction sa {}, old {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    struct itimerval t {};
    t.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &t, nullptr);
    // Nothing typed: the blocking read comes back with no key when the
    // signal arrives, the line still up.
    EXPECT_EQ(k.kb->READKEY(), 0);
    EXPECT_EQ(k.kb->Connected, 1);
    setitimer(ITIMER_REAL, &t, nullptr);
    EXPECT_FALSE(k.kb->KEYWAIT(60000));
    sigaction(SIGALRM, &old, nullptr);
}

TEST(Keyboard, AHangUpEndsInputAtOnce) {
    Keyboard k;
    k.Send("z");
    k.HangUp();
    EXPECT_EQ(k.kb->READKEY(), 'z');
    EXPECT_EQ(k.kb->READKEY(), 0);
    EXPECT_EQ(k.kb->Connected, 0);
    EXPECT_EQ(k.kb->READKEY(), 0);
    EXPECT_FALSE(k.kb->KEYPRESSED() && k.kb->Connected);
}

TEST(Keyboard, WaitingAndPressedReflectTheInput) {
    Keyboard k;
    EXPECT_FALSE(k.kb->KEYPRESSED());
    EXPECT_FALSE(k.kb->KEYWAIT(20));
    EXPECT_FALSE(k.kb->SYSKEYPRESSED());
    k.Send("ab");
    EXPECT_TRUE(k.kb->KEYWAIT(1000));
    EXPECT_TRUE(k.kb->SYSKEYPRESSED());
    EXPECT_EQ(k.kb->TTYRECVCHAR(), 'a');
    EXPECT_TRUE(k.kb->SYSKEYPRESSED());  // 'b' is in the ring now
    k.kb->PURGEINPUTDATA();
    EXPECT_FALSE(k.kb->KEYPRESSED());
    k.kb->PUSHKEY('k');
    EXPECT_TRUE(k.kb->KEYPRESSED());
    EXPECT_TRUE(k.kb->KEYWAIT(0));
    EXPECT_EQ(k.kb->READKEY(), 'k');
}

TEST(Keyboard, TheQueueHolds127Keys) {
    Keyboard k;
    for (int i = 0; i < 127; i++) k.kb->PUSHKEY(static_cast<char>('A' + i % 26));
    k.kb->PUSHKEY('!');  // dropped
    for (int i = 0; i < 127; i++) ASSERT_EQ(k.kb->POPKEY(), 'A' + i % 26);
    EXPECT_EQ(k.kb->POPKEY(), 0);
    // An extended key goes in whole or not at all.
    for (int i = 0; i < 126; i++) k.kb->PUSHKEY('x');
    k.kb->PUSHEXT(72);
    for (int i = 0; i < 126; i++) k.kb->POPKEY();
    EXPECT_EQ(k.kb->POPKEY(), 0);
    k.kb->PUSHEXT(72);
    EXPECT_EQ(k.kb->POPKEY(), 0);
    EXPECT_EQ(k.kb->POPKEY(), 72);
}

TEST(Keyboard, AltCodesAreThePcScanCodes) {
    Keyboard k;
    struct Case {
        char ch;
        int code;
    } cases[] = {{'q', 16}, {'p', 25}, {'a', 30}, {'l', 38}, {'z', 44}, {'m', 50}, {'1', 120},
                 {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131}, {'Q', 0}, {'!', 0}, {'\0', 0}};
    for (const Case& c : cases) EXPECT_EQ(k.kb->FALTKEY(c.ch), c.code) << c.ch;
}

TEST(Keyboard, LongInputWrapsAroundTheRing) {
    std::string many;
    Keys want;
    for (int i = 0; i < 1000; i++) {
        char c = static_cast<char>('a' + i % 26);
        many += c;
        want.push_back(c);
        if (i % 97 == 0) {
            many += "\x1b[A";
            want.push_back(0);
            want.push_back(72);
        }
    }
    EXPECT_EQ(Decode(many), want);
}

}  // namespace
