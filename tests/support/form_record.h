#pragma once
// One variable of every kind a menu form edits, for the form tests (the
// unit tests and ui_driver's form step).

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"

struct FormRecord {
    std::string Text = "old", Path, Pipe = "|14hi", Caps = "abc", Pass = "pw", Mask = "m";
    bool Flag = false, Shared1 = false, Shared2 = false;
    uint8_t Byte = 5, Tog = 1, Attr = 0x1E;
    uint16_t Word = 7;
    int32_t Long = -3, Julian = 0;
    uint32_t Unix = 1700000000, Bits = 1;
    char Ch = 'A';
    ACCESSFLAGTYPE Flags = 0;
    AFDESCTYPE Desc{};
    RECPERCENT Bar{};
    RECECHOMAILADDR Addr{1, 2, 3, 0};
};
