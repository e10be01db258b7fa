#pragma once
// TMSGID: serial numbers for the MSGID kludge of echomail and netmail.
// A serial is the CRC-32 of the seed (the node number), the date, the time to
// the hundredth and a counter that separates serials asked for within the
// same hundredth, so two nodes, or two calls on one node, never collide.

#include <cstdint>
#include <string>

class TMSGID {
public:
    int32_t Counter = 0;
    std::string LastStamp;  // "HHMMSSCC" of the last serial
    uint16_t Seed = 0;

    explicit TMSGID(uint16_t seed) : Seed(seed) {}  // CREATE
    virtual ~TMSGID() = default;

    // The next serial: eight lower-case hexadecimal digits.
    std::string GETID();
    // GETID at a given clock reading (the clock GETID reads itself).
    std::string GETIDAT(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour,
                        uint16_t Min, uint16_t Sec, uint16_t Hund);
};
