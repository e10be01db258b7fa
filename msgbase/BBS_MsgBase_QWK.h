#pragma once
// BBS_MsgBase_QWK: the byte layouts of QWK and QWKE packets (the QWK format
// document: 128-byte blocks of messages.dat, 5-byte .ndx records with the
// block number as an MS Binary Format single, control.dat, door.id) and of
// reply packets. TMsgBase::DOWNLOADQWK and UPLOADREP build on these; the
// tests check them byte for byte against the layout tables.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/m_DateTime.h"

inline constexpr int QwkBlockSize = 128;
// Block numbers stay below 2^24 (the single's mantissa), positions in the
// packet fit 16 bits, a block count 6 digits.
inline constexpr int64_t QwkMaxBlocks = 16777216;
inline constexpr int64_t QwkMaxPosition = 65535;
inline constexpr int64_t QwkMaxMsgBlocks = 999999;
// Line end inside message text.
inline constexpr char QwkLineEnd = '\xE3';

// The block number N as an MS Binary Format single; 0 gives four zero bytes.
std::array<uint8_t, 4> LONG2MSB(uint32_t N);
// Blocks of a message whose text (every character and every $E3) has Length
// bytes, header block included.
int64_t QwkBlocks(int64_t Length);

struct TQwkHeader {
    char Status = ' ';
    int64_t Number = 0;
    DATETIME Written{};
    std::string To, From, Subject;
    int64_t ReplyTo = 0;
    int64_t Blocks = 1;
    uint16_t Conference = 0;
    uint16_t Position = 0;
};
// The 128-byte header block.
std::string QwkHeaderBlock(const TQwkHeader& H);
// Status letter: private received "+", private "*", public received "-",
// public " ".
char QwkStatus(bool Private, bool Received);
// Block 0 of messages.dat.
std::string QwkProducerBlock();
// "007.ndx", "1234.ndx".
std::string QwkNdxName(uint16_t Conference);
// The text of one message cut into blocks (the last padded with blanks).
std::string QwkTextBlocks(const std::string& Text);

// ---- Reply packets ----------------------------------------------------------
struct TRepHeader {
    std::string To;       // trailing blanks removed, at most 50
    std::string Subject;  // trailing blanks removed
    int64_t ReplyTo = 0;  // 0 when the field holds no number
    int64_t Blocks = 0;   // 0 when the count is below 1 or not a number
    uint16_t Conference = 0;
};
TRepHeader QwkReadRepHeader(const std::string& Block);

// One reply's text split into the lines to post: the QWKE "From:", "To:",
// "Subject:" lines among the first three set To and Subject and are dropped
// with the empty line after them, "--- " becomes "___ ", and a leading byte 1
// (a kludge mark) is dropped.
std::vector<std::string> QwkReplyLines(const std::string& Text, std::string& To,
                                       std::string& Subject);

