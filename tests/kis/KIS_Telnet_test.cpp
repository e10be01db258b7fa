/*
 * Feeds hand-written byte strings to TKisTelnet and compares the data for the program, the reply
 * for the client and the state left in the object. Client bytes go in through Receive, program
 * output goes out through Send. Negotiation and half-read sequences are kept in the object between
 * calls, so a test calls Start, feeds the client's answers and then checks the data path in NVT or
 * binary mode. The last test covers the free function PLAINTEXT, which needs no connection.
 */
#include "platform/kis/KIS_Telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Expected bytes are written out from RFC 854 (IAC 255, WILL 251, WONT 252,
// DO 253, DONT 254, SB 250, SE 240) and the option RFCs: BINARY 0, ECHO 1,
// SGA 3, TTYPE 24 (IS 0, SEND 1), NAWS 31.

namespace {

// Takes ints so that 255 and 'a' can stand in one list, and counts the list itself, so a 0 byte is
// kept where a plain string literal would end.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

struct Result {
    std::string Data;
    std::string Reply;
};

// The Result is new for each call and holds just what this chunk produced, while t carries the
// parser state on. That lets a test split one sequence over several calls.
Result Feed(TKisTelnet& t, const std::string& in) {
    Result r;
    t.Receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), r.Data, r.Reply);
    return r;
}

std::string Encode(TKisTelnet& t, const std::string& in) {
    std::string out;
    t.Send(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
    return out;
}

// A connection after Start, with the client agreeing to everything asked.
TKisTelnet Agreed(bool binary) {
    TKisTelnet t;
    t.Start();
    Feed(t, B({255, 253, 1, 255, 253, 3}));  // DO ECHO, DO SGA
    // BINARY is agreed for each direction apart: DO 0 lets us send it, WILL 0 announces that the
    // client will. DONT and WONT refuse both. TTYPE and NAWS get no answer here.
    if (binary) Feed(t, B({255, 253, 0, 255, 251, 0}));
    else Feed(t, B({255, 254, 0, 255, 252, 0}));
    return t;
}

}  // namespace

// The reply is six triples: WILL 1, 3 and 0, then DO 0, 24 and 31. An offer alone switches nothing
// on, so both binary flags stay false until the client answers.
TEST(KisTelnet, StartOffersEchoSgaBinaryAndAsksForTypeAndSize) {
    TKisTelnet t;
    EXPECT_EQ(t.Start(), B({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 24, 255, 253, 31}));
    EXPECT_FALSE(t.Settled());
    EXPECT_FALSE(t.BinaryIn());
    EXPECT_FALSE(t.BinaryOut());
}

TEST(KisTelnet, NegotiationAnswersWithoutLoops) {
    struct Case {
        const char* what;
        std::string in;
        std::string reply;
    } cases[] = {
        {"agreement to our DO TTYPE asks for the type", B({255, 251, 24}), B({255, 250, 24, 1, 255, 240})},
        {"agreement to our WILL ECHO needs no answer", B({255, 253, 1}), ""},
        {"refusal of our DO NAWS needs no answer", B({255, 252, 31}), ""},
        {"refusal of our WILL BINARY needs no answer", B({255, 254, 0}), ""},
        {"an option we do not perform is refused", B({255, 253, 5}), B({255, 252, 5})},
        {"an option we do not want is refused", B({255, 251, 34}), B({255, 254, 34})},
        {"the client's own offer of SGA is taken", B({255, 251, 3}), B({255, 253, 3})},
        {"a DONT for something never on is ignored", B({255, 254, 24}), ""},
        {"a WONT for something never asked is ignored", B({255, 252, 5}), ""},
        {"a repeated agreement is ignored", B({255, 251, 31, 255, 251, 31}), ""},
    };
    // Each case starts from a fresh connection with all of Start's requests still open. An answer
    // to one of those needs no acknowledgement, because two sides confirming each other's
    // confirmations would never stop.
    for (const auto& c : cases) {
        TKisTelnet t;
        t.Start();
        Result r = Feed(t, c.in);
        EXPECT_EQ(r.Reply, c.reply) << c.what;
        EXPECT_EQ(r.Data, "") << c.what;
    }
}

TEST(KisTelnet, OptionsSwitchedOffLaterAreAcknowledged) {
    TKisTelnet t = Agreed(true);
    ASSERT_TRUE(t.BinaryIn());
    ASSERT_TRUE(t.BinaryOut());
    EXPECT_EQ(Feed(t, B({255, 254, 0})).Reply, B({255, 252, 0}));  // DONT BINARY -> WONT
    // The two directions fall separately: this DONT ends our binary output, and input stays binary
    // until the client's own WONT.
    EXPECT_FALSE(t.BinaryOut());
    EXPECT_EQ(Feed(t, B({255, 252, 0})).Reply, B({255, 254, 0}));  // WONT BINARY -> DONT
    EXPECT_FALSE(t.BinaryIn());
    EXPECT_EQ(Feed(t, B({255, 252, 0})).Reply, "");  // already off
    EXPECT_TRUE(t.Echoing());
}

// Width and height are two bytes each, high byte first, so 0 100 0 30 is 100 by 30. SizeReports
// goes up for accepted reports, not for the one with a zero in it.
TEST(KisTelnet, WindowSizeReports) {
    TKisTelnet t;
    t.Start();
    Feed(t, B({255, 251, 31}));
    Feed(t, B({255, 250, 31, 0, 100, 0, 30, 255, 240}));
    EXPECT_EQ(t.Width, 100);
    EXPECT_EQ(t.Height, 30);
    EXPECT_EQ(t.SizeReports, 1u);

    // 255 columns: the byte 255 is doubled inside the subnegotiation.
    Feed(t, B({255, 250, 31, 0, 255, 255, 1, 44, 255, 240}));
    // The doubled 255 folds to one, leaving 0 255 1 44: width 255, height 1 * 256 + 44 = 300.
    EXPECT_EQ(t.Width, 255);
    EXPECT_EQ(t.Height, 300);
    EXPECT_EQ(t.SizeReports, 2u);

    // A zero dimension means "unknown": the last size stays.
    Feed(t, B({255, 250, 31, 0, 0, 0, 50, 255, 240}));
    EXPECT_EQ(t.Width, 255);
    EXPECT_EQ(t.SizeReports, 2u);

    // Split over several reads, one byte at a time.
    const std::string sb = B({255, 250, 31, 0, 132, 0, 43, 255, 240});
    // With one byte per call, even the IAC and the SE after it arrive apart, so the place inside
    // the subnegotiation must survive between calls.
    for (char c : sb) Feed(t, std::string(1, c));
    EXPECT_EQ(t.Width, 132);
    EXPECT_EQ(t.Height, 43);

    // A report of the wrong length is ignored.
    Feed(t, B({255, 250, 31, 0, 90, 0, 20, 7, 255, 240}));
    // Five bytes came instead of four. Using the first four anyway would have given 90.
    EXPECT_EQ(t.Width, 132);
}

// Blanks, control characters and bytes above 127 are dropped from the name, and what is left is
// cut at 40. The escape sequence in the third case loses its ESC and stays as harmless-looking
// text, "[2J".
TEST(KisTelnet, TerminalTypeIsKeptPlainAndShort) {
    struct Case {
        std::string sent;
        std::string kept;
    } cases[] = {
        {"XTERM-256COLOR", "XTERM-256COLOR"},
        {"vt100", "vt100"},
        {std::string("AN SI\x1b[2J;\r\n") + "\x80\xfe", "ANSI[2J;"},
        {std::string(60, 'A'), std::string(40, 'A')},
    };
    for (const auto& c : cases) {
        TKisTelnet t;
        t.Start();
        Feed(t, B({255, 251, 24}));
        std::string sb = B({255, 250, 24, 0});
        for (char ch : c.sent) {
            sb += ch;
            // A 255 in the name has to be doubled like any other, or it would start a command
            // inside the subnegotiation.
            if (static_cast<uint8_t>(ch) == 255) sb += ch;
        }
        sb += B({255, 240});
        Feed(t, sb);
        EXPECT_EQ(t.TermType, c.kept.substr(0, 40));
    }
}

// A question is closed by a refusal or by the value itself. WILL merely promises a value, so it
// does not count.
TEST(KisTelnet, SettledOnceBothQuestionsHaveAnAnswer) {
    TKisTelnet a;
    a.Start();
    Feed(a, B({255, 251, 24, 255, 251, 31}));
    EXPECT_FALSE(a.Settled());  // agreed, but no values yet
    Feed(a, B({255, 250, 24, 0, 'A', 'N', 'S', 'I', 255, 240}));
    EXPECT_FALSE(a.Settled());
    Feed(a, B({255, 250, 31, 0, 80, 0, 25, 255, 240}));
    EXPECT_TRUE(a.Settled());

    TKisTelnet b;
    b.Start();
    Feed(b, B({255, 252, 24, 255, 252, 31}));  // refuses both
    EXPECT_TRUE(b.Settled());
    EXPECT_EQ(b.Width, 0);
    EXPECT_EQ(b.TermType, "");
}

// A subnegotiation that is too long is dropped whole, not cut like a 60-character name. The parser
// must still look for its IAC SE, or "hi" would be lost with it.
TEST(KisTelnet, OverlongSubnegotiationIsDroppedAndDataGoesOn) {
    TKisTelnet t;
    t.Start();
    Feed(t, B({255, 251, 24}));
    std::string sb = B({255, 250, 24, 0}) + std::string(5000, 'X') + B({255, 240});
    Result r = Feed(t, sb + "hi");
    EXPECT_EQ(t.TermType, "");
    EXPECT_EQ(r.Data, "hi");
}

TEST(KisTelnet, DataFromAClientInNvtMode) {
    struct Case {
        const char* what;
        std::string in;
        std::string data;
    } cases[] = {
        {"IAC IAC is one 255", B({'a', 255, 255, 'b'}), B({'a', 255, 'b'})},
        {"CR NUL is CR", B({'a', 13, 0, 'b'}), B({'a', 13, 'b'})},
        {"CR LF is CR", B({'a', 13, 10, 'b'}), B({'a', 13, 'b'})},
        {"CR and another byte stay", B({13, 'x', 13, 13, 0}), B({13, 'x', 13, 13})},
        {"LF alone stays", B({10, 0}), B({10, 0})},
        {"two-byte commands vanish", B({'a', 255, 241, 'b', 255, 246, 'c'}), "abc"},
        {"negotiation inside data vanishes", B({'a', 255, 253, 1, 'b'}), "ab"},
        {"a command ends an unfinished subnegotiation", B({255, 250, 31, 0, 80, 255, 253, 1, 'z'}), "z"},
    };
    // A new connection for each case, since a CR at the end of one input would change how the next
    // one begins.
    for (const auto& c : cases) {
        TKisTelnet t = Agreed(false);
        EXPECT_EQ(Feed(t, c.in).Data, c.data) << c.what;
    }

    // CR and its NUL in two reads.
    TKisTelnet t = Agreed(false);
    EXPECT_EQ(Feed(t, B({'a', 13})).Data, B({'a', 13}));
    // The CR was handed over at once, so the object has to remember it and swallow the NUL that
    // opens the next read.
    EXPECT_EQ(Feed(t, B({0, 'b'})).Data, "b");
}

TEST(KisTelnet, BinaryInputPassesEveryByte) {
    TKisTelnet t = Agreed(true);
    std::string wire;
    std::string want;
    // The second round puts a 0 right after the doubled 255, which checks that the parser is back
    // in plain data after the pair.
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) {
            want += static_cast<char>(b);
            wire += static_cast<char>(b);
            if (b == 255) wire += static_cast<char>(b);
        }
    EXPECT_EQ(Feed(t, wire).Data, want);
}

TEST(KisTelnet, OutputEncoding) {
    TKisTelnet nvt = Agreed(false);
    EXPECT_EQ(Encode(nvt, B({'a', 255, 'b'})), B({'a', 255, 255, 'b'}));
    EXPECT_EQ(Encode(nvt, B({'a', 13, 10, 'b'})), B({'a', 13, 10, 'b'}));
    EXPECT_EQ(Encode(nvt, B({'a', 13, 'b'})), B({'a', 13, 0, 'b'}));
    EXPECT_EQ(Encode(nvt, B({'a', 13})), B({'a', 13, 0}));  // its LF may come in the next chunk
    // The first CR is followed by another CR, not LF, and gets its NUL. The second one pairs with
    // the LF and is left alone.
    EXPECT_EQ(Encode(nvt, B({13, 13, 10})), B({13, 0, 13, 10}));

    TKisTelnet bin = Agreed(true);
    std::string all;
    std::string want;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        want += static_cast<char>(b);
        if (b == 255) want += static_cast<char>(b);
    }
    EXPECT_EQ(Encode(bin, all), want);
    // In binary mode a bare CR gets no NUL; 255 is still doubled.
    EXPECT_EQ(Encode(bin, B({'a', 13, 'b'})), B({'a', 13, 'b'}));
}

TEST(KisTelnet, PlainTextKeepsPrintableAscii) {
    EXPECT_EQ(PLAINTEXT("host.example.com", 80), "host.example.com");
    // Blank, tab, DEL and both bytes of the accented letter go. The literal is split after \x7f
    // because the hex escape would otherwise take the d as a further digit.
    EXPECT_EQ(PLAINTEXT("a b\tc\x7f" "d\xc3\xa9", 80), "abcd");
    EXPECT_EQ(PLAINTEXT("abcdef", 3), "abc");
    EXPECT_EQ(PLAINTEXT("", 3), "");
}
