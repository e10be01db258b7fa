/*
 * Turns message data into the fixed byte layouts of packet files and reads reply blocks back,
 * working on its arguments alone. On download the caller counts blocks with QwkBlocks, then writes
 * QwkHeaderBlock and QwkTextBlocks, so the count and the padded text must agree; LONG2MSB encodes
 * the block number for the index. On upload QwkReadRepHeader comes first, because its Blocks tells
 * how much text to read. QwkReplyLines then splits that text and may replace the To and Subject
 * from the header.
 */
#include "msgbase/BBS_MsgBase_QWK.h"

#include <cstdio>

#include "foundation/m_Strings.h"

namespace {

// A text field: cut to Width, padded with blanks.
std::string Field(const std::string& Text, int Width) {
    // The offsets in QwkHeaderBlock rest on this giving exactly Width bytes.
    return STRPADR(Text.substr(0, static_cast<std::size_t>(Width)), Width, ' ');
}

std::string TwoDigits(int Value) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", Value % 100);
    return b;
}

// A decimal field of the header: blanks removed, then the leading digits.
int64_t Number(const std::string& Text, bool& Valid) {
    const std::string t = STRSTRIPB(Text, ' ');
    Valid = !t.empty();
    int64_t v = 0;
    for (char c : t) {
        // One other character makes the whole field invalid: "12a" gives 0, not 12.
        if (c < '0' || c > '9') {
            Valid = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::array<uint8_t, 4> LONG2MSB(uint32_t N) {
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    if (N == 0 || N >= QwkMaxBlocks) return out;
    uint32_t v = N;
    int s = 0;
    // Ends because N is neither 0 nor longer than 24 bits. N = 5 is shifted 21 times to 0xA00000;
    // the top bit is implied by the format and removed, leaving 0x200000, and the exponent byte is
    // 152 - 21 = 131. The bytes are 0x00, 0x00, 0x20, 0x83.
    while ((v & 0x800000u) == 0) {
        v <<= 1;
        ++s;
    }
    v &= 0x7FFFFFu;
    out[0] = static_cast<uint8_t>(v & 0xFF);
    out[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    out[3] = static_cast<uint8_t>(152 - s);
    return out;
}

// Rounds up and adds the header: 0 bytes give 1 block, 128 give 2, 129 give 3.
int64_t QwkBlocks(int64_t Length) { return 1 + (Length + QwkBlockSize - 1) / QwkBlockSize; }

char QwkStatus(bool Private, bool Received) {
    if (Private) return Received ? '+' : '*';
    return Received ? '-' : ' ';
}

std::string QwkHeaderBlock(const TQwkHeader& H) {
    std::string b;
    b.reserve(QwkBlockSize);
    b += H.Status;
    b += Field(STRI2S(H.Number), 7);
    b += TwoDigits(H.Written.Month) + "/" + TwoDigits(H.Written.Day) + "/" + TwoDigits(H.Written.Year);
    b += TwoDigits(H.Written.Hour) + ":" + TwoDigits(H.Written.Min);
    b += Field(H.To, 25);
    b += Field(H.From, 25);
    b += Field(H.Subject, 25);
    b += std::string(12, ' ');
    b += Field(STRI2S(H.ReplyTo), 8);
    b += Field(STRI2S(H.Blocks), 6);
    b += '\xFF';
    // Low byte first: conference 300 is stored as 44, 1.
    b += static_cast<char>(H.Conference & 0xFF);
    b += static_cast<char>(H.Conference >> 8);
    b += static_cast<char>(H.Position & 0xFF);
    b += static_cast<char>(H.Position >> 8);
    b += ' ';
    return b;
}

std::string QwkProducerBlock() {
    // 34 + 38 characters, then blanks.
    return Field("Produced By Kelvox BBS v1.12 A48. Copyright (C) 2026 the Kelvox authors.", QwkBlockSize);
}

std::string QwkNdxName(uint16_t Conference) {
    std::string n = STRI2S(Conference);
    if (Conference < 1000) n = STRPADL(n, 3, '0');
    return n + ".ndx";
}

std::string QwkTextBlocks(const std::string& Text) {
    std::string out = Text;
    // A text that ends exactly on a block gets no padding and an empty one gives no block, in step
    // with QwkBlocks.
    const std::size_t rest = out.size() % QwkBlockSize;
    if (rest != 0) out.append(QwkBlockSize - rest, ' ');
    return out;
}

TRepHeader QwkReadRepHeader(const std::string& Block) {
    TRepHeader h;
    // A short block is padded so that the fixed offsets below stay inside the string.
    const std::string b = Block.size() >= QwkBlockSize ? Block : STRPADR(Block, QwkBlockSize, ' ');
    h.To = STRSTRIPR(b.substr(21, 25), ' ').substr(0, 50);
    h.Subject = STRSTRIPR(b.substr(71, 25), ' ');
    bool valid = false;
    // Readers write the number left- or right-aligned (" 123").
    h.ReplyTo = Number(STRSTRIPR(b.substr(108, 6), ' '), valid);
    if (!valid) h.ReplyTo = 0;
    h.Blocks = Number(b.substr(116, 6), valid);
    if (!valid || h.Blocks < 1) h.Blocks = 0;
    // Plain char may be signed; without the casts a byte from 128 up would set the high bits of
    // the number.
    h.Conference = static_cast<uint16_t>(static_cast<uint8_t>(b[123]) |
                                         (static_cast<uint8_t>(b[124]) << 8));
    return h;
}

std::vector<std::string> QwkReplyLines(const std::string& Text, std::string& To,
                                       std::string& Subject) {
    std::vector<std::string> out;
    bool headerSeen = false;
    int handled = 0;
    std::size_t start = 0;
    auto plain = [](std::string Line) {
        // A byte 1 would make the line a kludge in every exported packet,
        // and a tear line would end the message for the tossers; a kludge
        // mark in front of one must not let it through.
        while (!Line.empty() && Line[0] == '\x01') Line.erase(0, 1);
        if (Line.rfind("--- ", 0) == 0) Line.replace(0, 3, "___");
        return Line;
    };
    while (true) {
        const std::size_t end = Text.find(QwkLineEnd, start);
        if (end == std::string::npos) break;
        std::string line = Text.substr(start, end - start);
        start = end + 1;
        const int n = handled++;
        // The line is dropped without use: PostReply takes no sender from the packet. n counts
        // dropped lines too.
        if (n < 3 && line.rfind("From:", 0) == 0) {
            headerSeen = true;
            continue;
        }
        if (n < 3 && line.rfind("To:", 0) == 0) {
            To = STRSTRIPB(line.substr(3), ' ').substr(0, 50);
            headerSeen = true;
            continue;
        }
        if (n < 3 && line.rfind("Subject:", 0) == 0) {
            Subject = STRSTRIPB(line.substr(8), ' ');
            headerSeen = true;
            continue;
        }
        if (headerSeen && line.empty()) {
            headerSeen = false;
            continue;
        }
        out.push_back(plain(line));
    }
    // Text after the last line end is still a line; text that stops on a line end gives no extra
    // empty one.
    if (start < Text.size()) out.push_back(plain(Text.substr(start)));
    return out;
}

