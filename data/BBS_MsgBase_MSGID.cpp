#include "data/BBS_MsgBase_MSGID.h"

#include <ctime>

#include "foundation/m_CRC.h"
#include "foundation/m_Strings.h"

std::string TMSGID::GETIDAT(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour,
                            uint16_t Min, uint16_t Sec, uint16_t Hund) {
    std::string stamp = STRZERO(Hour) + STRZERO(Min) + STRZERO(Sec) + STRZERO(Hund);
    if (stamp == LastStamp)
        ++Counter;
    else
        Counter = 0;
    LastStamp = stamp;
    // Padded to three digits, never cut: node 1000 must not read as node 100.
    std::string seed = STRI2S(Seed);
    if (seed.size() < 3) seed = STRPADL(seed, 3, '0');
    std::string text = seed + STRI2S(Year) + STRZERO(Month) +
                       STRZERO(Day) + stamp + STRI2S(Counter);
    return STRI2H(static_cast<int32_t>(STRINGCRC32(text)), 8);
}

std::string TMSGID::GETID() {
    // One reading of the clock for both date and time, to the hundredth.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt{};
    localtime_r(&ts.tv_sec, &lt);
    return GETIDAT(static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint16_t>(lt.tm_mon + 1),
                   static_cast<uint16_t>(lt.tm_mday), static_cast<uint16_t>(lt.tm_hour),
                   static_cast<uint16_t>(lt.tm_min), static_cast<uint16_t>(lt.tm_sec),
                   static_cast<uint16_t>(ts.tv_nsec / 10000000));
}
