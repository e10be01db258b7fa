#include "foundation/m_Bits.h"

namespace {

// The byte holding the bit and the bit's mask in it, or null when the size
// or the bit number is out of range. Fields are little-endian, so bit n
// lives in byte (n-1) div 8.
template <typename P>
P* LocateBit(uint8_t Bit, uint8_t Size, P* Value, uint8_t& Mask) {
    if (Value == nullptr || (Size != 1 && Size != 2 && Size != 4))
        return nullptr;
    if (Bit < 1 || Bit > 8 * Size)
        return nullptr;
    Mask = static_cast<uint8_t>(1u << ((Bit - 1) % 8));
    return static_cast<P*>(Value) + (Bit - 1) / 8;
}

}  // namespace

bool BITCHECK(uint8_t Bit, uint8_t Size, const void* Value) {
    uint8_t mask = 0;
    const auto* byte = LocateBit(Bit, Size, static_cast<const uint8_t*>(Value), mask);
    return byte != nullptr && (*byte & mask) != 0;
}

void BITTOGGLE(uint8_t Bit, uint8_t Size, void* Value) {
    uint8_t mask = 0;
    if (auto* byte = LocateBit(Bit, Size, static_cast<uint8_t*>(Value), mask))
        *byte ^= mask;
}

void BITSET(uint8_t Bit, uint8_t Size, void* Value, bool On) {
    uint8_t mask = 0;
    if (auto* byte = LocateBit(Bit, Size, static_cast<uint8_t*>(Value), mask)) {
        if (On)
            *byte |= mask;
        else
            *byte = static_cast<uint8_t>(*byte & ~mask);
    }
}
