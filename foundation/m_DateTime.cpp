/*
 * Reads the clock and converts dates between DATETIME fields, packed DOS values, Unix seconds,
 * Julian day numbers and texts. DOS and Unix values meet in DATETIME, with DATEG2J and DATEJ2G
 * supplying the calendar arithmetic. The CURDATE and TIMER readings go through clockNow, which
 * adds the shared ClockShift, so SETCLOCKTO moves them together until SETCLOCKREAL. Converting
 * between DATETIME and Unix seconds applies no time zone, so CURDATEUNIX counts local wall-clock
 * seconds. For short waits, TIMERSET gives a due value that TIMERUP tests later.
 */
#include "foundation/m_DateTime.h"

#include "foundation/m_Strings.h"

#include <atomic>
#include <sys/select.h>
#include <time.h>

namespace {

// Julian day number of 1 January 1970, the day on which Unix time is 0.
constexpr int32_t UNIXEPOCHJULIAN = 2440588;
constexpr int32_t SECONDSPERDAY = 86400;

struct LocalNow {
    struct tm Tm;
    long Nanos;
};

// Seconds added to the system's clock; 0 unless a test moved it.
std::atomic<int64_t> ClockShift{0};

struct timespec clockNow() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec = static_cast<time_t>(ts.tv_sec + ClockShift.load(std::memory_order_relaxed));
    return ts;
}

LocalNow localNow() {
    struct timespec ts = clockNow();
    LocalNow n{};
    localtime_r(&ts.tv_sec, &n.Tm);
    n.Nanos = ts.tv_nsec;
    return n;
}

DATETIME fromTm(const struct tm& t) {
    // struct tm counts years from 1900 and months from 0; DATETIME holds the full year and months
    // from 1.
    return DATETIME{uint16_t(t.tm_year + 1900), uint16_t(t.tm_mon + 1),
                    uint16_t(t.tm_mday), uint16_t(t.tm_hour),
                    uint16_t(t.tm_min), uint16_t(t.tm_sec)};
}

std::string yearText(int32_t year) { return STRI2S(year).substr(0, 4); }

std::string twoDigitYear(const std::string& year4) {
    return year4.size() > 2 ? year4.substr(2, 2) : std::string();
}

// Joins the parts in one of the six date formats.
std::string joinDate(const std::string& year4, const std::string& month,
                     const std::string& day, uint8_t format) {
    const std::string yy = twoDigitYear(year4);
    switch (format) {
    case 1: return month + "/" + day + "/" + yy;
    case 2: return day + "/" + month + "/" + yy;
    case 3: return yy + "/" + month + "/" + day;
    case 4: return month + "/" + day + "/" + year4;
    case 5: return day + "/" + month + "/" + year4;
    case 6: return year4 + "/" + month + "/" + day;
    // A format outside 1 to 6 gives an empty text.
    default: return {};
    }
}

int32_t julianOf(const DATETIME& dt) {
    int32_t j;
    DATEG2J(dt.Year, dt.Month, dt.Day, j);
    return j;
}

// 0 is Sunday. For 1 January 1970, (2440588 + 1) % 7 = 4, a Thursday. The second modulo keeps the
// result in 0 to 6 when the day number is negative.
int weekdayOf(const DATETIME& dt) { return ((julianOf(dt) + 1) % 7 + 7) % 7; }

// Characters From..From+1 (1-based) of a text, read as a number.
int64_t numberAt(const std::string& text, std::size_t from) {
    // A text that ends before this position counts as 0, so a date may lack its later parts
    // without substr throwing.
    if (text.size() < from) return 0;
    return STRS2I(text.substr(from - 1, 2));
}

int zoneOffsetMinutes() {
    // Computed on the first call and kept for the rest of the run. tm_gmtoff is in seconds,
    // positive east of UTC.
    static const int offset = [] {
        time_t now = time(nullptr);
        struct tm t {};
        localtime_r(&now, &t);
        return int(t.tm_gmtoff / 60);
    }();
    return offset;
}

}  // namespace

// ------------------------------------------------------------ clock readings

void SETCLOCKTO(const DATETIME& Local) {
    struct tm t {};
    t.tm_year = Local.Year - 1900;
    t.tm_mon = Local.Month - 1;
    t.tm_mday = Local.Day;
    t.tm_hour = Local.Hour;
    t.tm_min = Local.Min;
    t.tm_sec = Local.Sec;
    // Lets mktime work out whether daylight saving time applies at that moment.
    t.tm_isdst = -1;
    const time_t wanted = mktime(&t);
    struct timespec ts {};
    // Reads the system's clock directly instead of through clockNow, so that a shift already in
    // force does not enter the new one.
    clock_gettime(CLOCK_REALTIME, &ts);
    ClockShift.store(int64_t(wanted) - int64_t(ts.tv_sec), std::memory_order_relaxed);
}

void SETCLOCKREAL() { ClockShift.store(0, std::memory_order_relaxed); }

DATETIME CURDATEDT() { return fromTm(localNow().Tm); }
uint32_t CURDATEDOS() { return DATEDT2DOS(CURDATEDT()); }
int32_t CURDATEJULIAN() { return julianOf(CURDATEDT()); }
uint32_t CURDATEUNIX() { return DATEDT2UNIX(CURDATEDT()); }

uint64_t TIMERMS() {
    struct timespec ts = clockNow();
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000) / 1000;
}

int32_t TIMERHS() {
    LocalNow n = localNow();
    // Hundredths of a second within the current hour, 0 to 359999, starting again at 0 when the
    // hour turns. The modulo on the seconds folds a leap second (60) back to 0 and so keeps that
    // range.
    return (n.Tm.tm_min % 60) * 6000 + (n.Tm.tm_sec % 60) * 100 +
           int32_t(n.Nanos / 10000000);
}

int32_t TIMERSECONDS() {
    struct tm t = localNow().Tm;
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

int32_t TIMERMINUTES() {
    struct tm t = localNow().Tm;
    return t.tm_hour * 60 + t.tm_min;
}

// -------------------------------------------------------------- conversions

void DATEG2J(int32_t Year, int32_t Month, int32_t Day, int32_t& Julian) {
    int64_t y = Year, m = Month;
    // The year is taken to start in March, which puts the leap day at its end. January 1970
    // becomes month 10 of 1969, counting March as 0.
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    m -= 3;
    int64_t c = y / 100, a = y % 100;
    // Days of the full centuries, of the years within the century and of the months before this
    // one, then the day and the offset of the count. 1 January 1970 gives 693960 + 25202 + 306 + 1
    // + 1721119 = 2440588.
    Julian = int32_t((146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 +
                     Day + 1721119);
}

void DATEJ2G(int32_t Julian, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    int64_t j = int64_t(Julian) - 1721119;
    // Undoes DATEG2J by peeling off centuries, then years, then months of the year that starts in
    // March. For 2440588 that gives century 19, year 69, month 10, day 1.
    int64_t y = (4 * j - 1) / 146097;
    j = 4 * j - 1 - 146097 * y;
    int64_t d = j / 4;
    j = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * j;
    d = (d + 4) / 4;
    int64_t m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + j;
    // Back to a year starting in January: months 0 to 9 are March to December, while 10 and 11
    // belong to the next calendar year. Month 10 of 1969 becomes January 1970.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    Year = uint16_t(y);
    Month = uint16_t(m);
    Day = uint16_t(d);
}

DATETIME DATEDOS2DT(uint32_t Dos) {
    DATETIME dt{};
    dt.Year = uint16_t((Dos >> 25) + 1980);
    dt.Month = uint16_t((Dos >> 21) & 15);
    dt.Day = uint16_t((Dos >> 16) & 31);
    dt.Hour = uint16_t((Dos >> 11) & 31);
    dt.Min = uint16_t((Dos >> 5) & 63);
    // The packed form has five bits for the seconds and stores them in steps of two.
    dt.Sec = uint16_t((Dos & 31) * 2);
    // A zero month or day is raised to 1, so the packed value 0 reads as 1 January 1980, 00:00:00.
    if (dt.Month == 0) dt.Month = 1;
    if (dt.Day == 0) dt.Day = 1;
    return dt;
}

uint32_t DATEDT2DOS(const DATETIME& DT) {
    // The packed form holds 1980 to 2107; a moment outside is held at the
    // nearest end rather than wrapped into a different century.
    if (DT.Year < 1980) return (1u << 21) | (1u << 16);
    if (DT.Year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
               (59u << 5) | 29u;
    // Halving drops an odd second: 59 is stored as 29 and comes back as 58.
    return (uint32_t(DT.Year - 1980) << 25) | (uint32_t(DT.Month & 15) << 21) |
           (uint32_t(DT.Day & 31) << 16) | (uint32_t(DT.Hour & 31) << 11) |
           (uint32_t(DT.Min & 63) << 5) | (uint32_t(DT.Sec / 2) & 31);
}

uint32_t DATEDT2UNIX(const DATETIME& DT) {
    int64_t s = (int64_t(julianOf(DT)) - UNIXEPOCHJULIAN) * SECONDSPERDAY +
                int64_t(DT.Hour) * 3600 + int64_t(DT.Min) * 60 + DT.Sec;
    // Reduced to 32 bits, so a moment before 1970 wraps to a large value: one second before the
    // epoch gives 4294967295.
    return uint32_t(s);
}

uint32_t DATEDOS2UNIX(uint32_t Dos) { return DATEDT2UNIX(DATEDOS2DT(Dos)); }

DATETIME DATEUNIX2DT(uint32_t Unix) {
    DATETIME dt{};
    // Whole days select the date, the remainder the time. 90061 is one day and 3661 seconds, hence
    // 2 January 1970, 01:01:01.
    DATEJ2G(int32_t(Unix / SECONDSPERDAY) + UNIXEPOCHJULIAN, dt.Year,
            dt.Month, dt.Day);
    uint32_t rest = Unix % SECONDSPERDAY;
    dt.Hour = uint16_t(rest / 3600);
    dt.Min = uint16_t(rest / 60 % 60);
    dt.Sec = uint16_t(rest % 60);
    return dt;
}

uint32_t DATEUNIX2DOS(uint32_t Unix) { return DATEDT2DOS(DATEUNIX2DT(Unix)); }

uint32_t DATEWIN2UNIX(uint64_t FileTime) {
    // Zero stays zero instead of wrapping to a date. Other values count steps of 100 ns from 1601,
    // and 11644473600 is the number of seconds from then to 1970.
    if (FileTime == 0) return 0;
    return uint32_t(int64_t(FileTime / 10000000) - 11644473600LL);
}

// --------------------------------------------------------------- date texts

std::string DATEDT2STR(const DATETIME& DT, uint8_t Format) {
    return joinDate(yearText(DT.Year), STRZERO(DT.Month), STRZERO(DT.Day),
                    Format);
}

std::string DATEDOS2STR(uint32_t Dos, uint8_t Format) {
    return DATEDT2STR(DATEDOS2DT(Dos), Format);
}

std::string DATEJULIAN2STR(int32_t Julian, uint8_t Format) {
    // Day number 0 stands for no date and is written in zeros; DATESTR2JULIAN turns such a text
    // back into 0.
    if (Julian == 0) return joinDate("0000", "00", "00", Format);
    // Fliegel and Van Flandern.
    int64_t l = int64_t(Julian) + 68569;
    int64_t k = (4 * l) / 146097;
    l = l - (146097 * k + 3) / 4;
    int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    int64_t j = (80 * l) / 2447;
    int64_t day = l - (2447 * j) / 80;
    l = j / 11;
    int64_t month = j + 2 - 12 * l;
    int64_t year = 100 * (k - 49) + i + l;
    return joinDate(yearText(int32_t(year)), STRZERO(int32_t(month)),
                    STRZERO(int32_t(day)), Format);
}

std::string DATEUNIX2STR(uint32_t Unix, uint8_t Format) {
    return DATEDT2STR(DATEUNIX2DT(Unix), Format);
}

std::string TIMEDT2STR(const DATETIME& DT, uint8_t Format) {
    switch (Format) {
    case 0: return STRZERO(DT.Hour) + ":" + STRZERO(DT.Min);
    case 1: {
        // On the 12-hour clock, hours 0 and 12 both show as 12: hour 0 with "a", hour 12 with "p".
        int h = DT.Hour % 12;
        return STRZERO(h == 0 ? 12 : h) + ":" + STRZERO(DT.Min) +
               (DT.Hour < 12 ? "a" : "p");
    }
    case 2:
        return STRZERO(DT.Hour) + ":" + STRZERO(DT.Min) + ":" +
               STRZERO(DT.Sec);
    default: return {};
    }
}

std::string TIMEDOS2STR(uint32_t Dos, uint8_t Format) {
    return TIMEDT2STR(DATEDOS2DT(Dos), Format);
}

std::string TIMEUNIX2STR(uint32_t Unix, uint8_t Format) {
    return TIMEDT2STR(DATEUNIX2DT(Unix), Format);
}

// ---------------------------------------------------------- text to values

DATETIME DATESTR2DT(const std::string& Text) {
    DATETIME dt{};
    // Parts are found by position alone, as in "03/05/24 14:30:15"; the separators are not looked
    // at.
    dt.Month = uint16_t(numberAt(Text, 1));
    dt.Day = uint16_t(numberAt(Text, 4));
    int64_t y = numberAt(Text, 7);
    // Two-digit years below 80 belong to the 2000s: 79 is 2079, 80 is 1980.
    dt.Year = uint16_t(y < 80 ? 2000 + y : 1900 + y);
    if (Text.size() > 8) {
        dt.Hour = uint16_t(numberAt(Text, 10));
        dt.Min = uint16_t(numberAt(Text, 13));
    }
    // Seconds need the full 17 characters; a shorter text leaves them 0.
    if (Text.size() > 16) dt.Sec = uint16_t(numberAt(Text, 16));
    return dt;
}

uint32_t DATESTR2DOS(const std::string& Text) {
    return DATEDT2DOS(DATESTR2DT(Text));
}

uint32_t DATESTR2UNIX(const std::string& Text) {
    return DATEDT2UNIX(DATESTR2DT(Text));
}

int32_t DATESTR2JULIAN(const std::string& Text) {
    int64_t month = numberAt(Text, 1);
    int64_t day = numberAt(Text, 4);
    int64_t year = numberAt(Text, 7);
    if (month == 0 && day == 0 && year == 0) return 0;
    // The century turns at 40 here, not at 80 as in DATESTR2DT: year 50 is 1950 here and 2050
    // there.
    year += year < 40 ? 2000 : 1900;
    // The result is -1 for January and February and 0 from March on, which moves those two months
    // to the end of the previous year. Rounding down would give -1 for later months too.
    int64_t a = (month - 14) / 12;  // truncates toward zero
    return int32_t(day - 32075 + (1461 * (year + 4800 + a)) / 4 +
                   (367 * (month - 2 - 12 * a)) / 12 -
                   (3 * ((year + 4900 + a) / 100)) / 4);
}

bool DATEVALID(const std::string& Text) {
    int64_t month = numberAt(Text, 1);
    int64_t day = numberAt(Text, 4);
    // Only the ranges are tested, not the length of the month or the year, so "02/30/24" passes.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// ------------------------------------------------------------------- others

int DAYOFWEEK(uint32_t Dos) { return weekdayOf(DATEDOS2DT(Dos)); }

int32_t DAYSAGO(int64_t Value, int Kind) {
    // DOS and Unix values are counted from their own full date; a detour
    // through a two-digit-year text would put dates from 2040 on a century
    // back.
    switch (Kind) {
    // The result is positive for days gone by and negative for days ahead. Kind 1 is a Julian day
    // number, 2 a packed DOS value, 3 Unix seconds.
    case 1: return CURDATEJULIAN() - int32_t(Value);
    case 2: return CURDATEJULIAN() - julianOf(DATEDOS2DT(uint32_t(Value)));
    case 3: return CURDATEJULIAN() - julianOf(DATEUNIX2DT(uint32_t(Value)));
    default: return 0;
    }
}

std::string FORMATDATE(const DATETIME& DT, const std::string& Mask) {
    const std::string year4 = yearText(DT.Year);
    const int h12 = DT.Hour % 12 == 0 ? 12 : DT.Hour % 12;
    const std::string ampm = DT.Hour < 12 ? "am" : "pm";
    std::string s = Mask;
    // Longer codes are replaced before the shorter ones they contain: YYYY before YY, DDD before
    // DD, AA before A. The other way round, YY would break up a YYYY.
    s = STRREPLACE(s, "YYYY", year4);
    s = STRREPLACE(s, "YY", twoDigitYear(year4));
    s = STRREPLACE(s, "MM", STRZERO(DT.Month));
    s = STRREPLACE(s, "DDD", DAYSTRING[weekdayOf(DT)]);
    s = STRREPLACE(s, "DD", STRZERO(DT.Day));
    s = STRREPLACE(s, "HH", STRZERO(DT.Hour));
    s = STRREPLACE(s, "hh", STRZERO(h12));
    s = STRREPLACE(s, "II", STRZERO(DT.Min));
    s = STRREPLACE(s, "SS", STRZERO(DT.Sec));
    s = STRREPLACE(s, "AA", ampm);
    s = STRREPLACE(s, "A", ampm.substr(0, 1));
    // The month name goes in last, so that an "A" in it is not taken for the am/pm code. A month
    // outside 1 to 12 gives an empty name.
    const std::string month =
        DT.Month >= 1 && DT.Month <= 12 ? MONTHSTRING[DT.Month - 1] : "";
    s = STRREPLACE(s, "NNN", month);
    return s;
}

std::string GETTIMEZONESTR(bool WithPlus) {
    int off = zoneOffsetMinutes();
    std::string sign = off < 0 ? "-" : (off > 0 && WithPlus ? "+" : "");
    // The sign is split off first, because division and remainder of a negative offset would both
    // be negative. -210 becomes "-", 3 hours and 30 minutes.
    int a = off < 0 ? -off : off;
    return sign + STRZERO(a / 60) + STRZERO(a % 60);
}

int64_t MAX_(int64_t A, int64_t B) { return A > B ? A : B; }

// ------------------------------------------------------------------- timers

int32_t TIMERSET(int32_t Interval) { return TIMERHS() + Interval; }

bool TIMERUPAT(int32_t Timer, int32_t Now) {
    int64_t now = Now;
    // Far ahead means the hour has turned since the timer was set.
    if (int64_t(Timer) - 65536 > now) now += 360000;
    return now >= Timer;
}

bool TIMERUP(int32_t Timer) { return TIMERUPAT(Timer, TIMERHS()); }

void WAITMS(uint16_t Milliseconds) {
    struct timeval tv {};
    tv.tv_sec = Milliseconds / 1000;
    // The microseconds must stay below one million, so whole seconds go into tv_sec: 1500 ms is 1
    // s and 500000 µs.
    tv.tv_usec = (Milliseconds % 1000) * 1000;
    // With no descriptors to watch, select just sleeps until the timeout, though a signal can end
    // it sooner.
    select(0, nullptr, nullptr, nullptr, &tv);
}
