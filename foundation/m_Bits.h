#pragma once
// Flag bits of a 1-, 2- or 4-byte little-endian field. Bits are numbered
// from 1 (the least significant). Fields are reached through a pointer so
// that packed, unaligned record members and script variables work alike;
// a size other than 1, 2 or 4, or a bit outside 1..8*size, does nothing.

#include <cstdint>

bool BITCHECK(uint8_t Bit, uint8_t Size, const void* Value);
void BITTOGGLE(uint8_t Bit, uint8_t Size, void* Value);
void BITSET(uint8_t Bit, uint8_t Size, void* Value, bool On);
