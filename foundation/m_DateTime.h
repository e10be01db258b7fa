#pragma once
// M_DATETIME: date and time conversions and the interval timers.
//
// All times are local wall-clock times. "Unix" times count the local date
// and time as if they were UTC (no zone correction either way), which is
// what the data files hold. Julian day numbers are the astronomical ones
// (1 January 2000 is 2,451,545); 0 stands for "no date".

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct DATETIME {
    uint16_t Year;
    uint16_t Month;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Min;
    uint16_t Sec;

    bool operator==(const DATETIME&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(DATETIME) == 12);

inline constexpr const char* DAYSTRING[7] = {"Sun", "Mon", "Tue", "Wed",
                                             "Thu", "Fri", "Sat"};
inline constexpr const char* MONTHSTRING[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Clock readings. Every reading of the date or the time of day goes through
// one clock: the system's, or one moved by SETCLOCKTO, which then runs on
// from the moment given at the real rate (timers and time-outs keep working).
// Only tests move it; SETCLOCKREAL puts the system's clock back.
void SETCLOCKTO(const DATETIME& Local);
void SETCLOCKREAL();
uint32_t CURDATEDOS();
int32_t CURDATEJULIAN();
DATETIME CURDATEDT();
uint32_t CURDATEUNIX();
uint64_t TIMERMS();
int32_t TIMERHS();
int32_t TIMERSECONDS();
int32_t TIMERMINUTES();

// Conversions.
void DATEG2J(int32_t Year, int32_t Month, int32_t Day, int32_t& Julian);
void DATEJ2G(int32_t Julian, uint16_t& Year, uint16_t& Month, uint16_t& Day);
DATETIME DATEDOS2DT(uint32_t Dos);
uint32_t DATEDT2DOS(const DATETIME& DT);
uint32_t DATEDT2UNIX(const DATETIME& DT);
uint32_t DATEDOS2UNIX(uint32_t Dos);
DATETIME DATEUNIX2DT(uint32_t Unix);
uint32_t DATEUNIX2DOS(uint32_t Unix);
uint32_t DATEWIN2UNIX(uint64_t FileTime);

// Date texts in formats 1 to 6 (MM/DD/YY, DD/MM/YY, YY/MM/DD, MM/DD/YYYY,
// DD/MM/YYYY, YYYY/MM/DD); another format gives "".
std::string DATEDT2STR(const DATETIME& DT, uint8_t Format);
std::string DATEDOS2STR(uint32_t Dos, uint8_t Format);
std::string DATEJULIAN2STR(int32_t Julian, uint8_t Format);
std::string DATEUNIX2STR(uint32_t Unix, uint8_t Format);

// Time texts: 0 "HH:II", 1 "HH:II" on a 12-hour clock with "a"/"p",
// 2 "HH:II:SS"; another format gives "".
std::string TIMEDT2STR(const DATETIME& DT, uint8_t Format);
std::string TIMEDOS2STR(uint32_t Dos, uint8_t Format);
std::string TIMEUNIX2STR(uint32_t Unix, uint8_t Format);

// "MM/DD/YY" texts, optionally followed by " HH:II" or " HH:II:SS".
DATETIME DATESTR2DT(const std::string& Text);
uint32_t DATESTR2DOS(const std::string& Text);
uint32_t DATESTR2UNIX(const std::string& Text);
int32_t DATESTR2JULIAN(const std::string& Text);
bool DATEVALID(const std::string& Text);

int DAYOFWEEK(uint32_t Dos);
// Kind 1: Julian day number, 2: DOS packed, 3: Unix time.
int32_t DAYSAGO(int64_t Value, int Kind);
std::string FORMATDATE(const DATETIME& DT, const std::string& Mask);
std::string GETTIMEZONESTR(bool WithPlus);
// MAX of the routine list; the underscore keeps clear of <sys/param.h>.
int64_t MAX_(int64_t A, int64_t B);

// Timers in hundredths of a second within the hour.
int32_t TIMERSET(int32_t Interval);
bool TIMERUP(int32_t Timer);
// TIMERUP against a given reading of TIMERHS.
bool TIMERUPAT(int32_t Timer, int32_t Now);
void WAITMS(uint16_t Milliseconds);
