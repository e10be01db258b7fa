/*
 * Tests date conversion, date texts and timers. Fixed tables of days and stamps, worked out in
 * Python, are run through the Julian, DOS, Unix and text forms in both directions where both
 * exist. Readings of the current time cannot be fixed, so those tests bracket them between two
 * clock readings, repeat them, or move the clock with SETCLOCKTO. Time zones are tried in a child
 * process, which leaves the zone of the test process alone. The moved clock is shared state and
 * has to be put back with SETCLOCKREAL.
 */
#include "foundation/m_DateTime.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Day numbers and weekdays (0 = Sunday) from Python:
//   date(y, m, d).toordinal() + 1721425, date(y, m, d).isoweekday() % 7
struct KnownDay { int y, m, d; int32_t jd; int wd; };
// The days sit around leap rules and year ends. 1900 has no 29 February, so 28 February and 1
// March are neighbours (2415079, 2415080); 2000 has one, so 2451604 lies before 1 March.
const KnownDay KNOWN_DAYS[] = {
    {1583, 1, 1, 2299239, 6},   {1600, 3, 1, 2305508, 3},
    {1900, 2, 28, 2415079, 3},  {1900, 3, 1, 2415080, 4},
    {1940, 1, 1, 2429630, 1},   {1969, 12, 31, 2440587, 3},
    {1970, 1, 1, 2440588, 4},   {1980, 1, 1, 2444240, 2},
    {1999, 12, 31, 2451544, 5}, {2000, 1, 1, 2451545, 6},
    {2000, 2, 29, 2451604, 2},  {2000, 3, 1, 2451605, 3},
    {2024, 2, 29, 2460370, 4},  {2025, 3, 5, 2460740, 3},
    {2038, 1, 19, 2465443, 2},  {2039, 12, 31, 2466154, 6},
    {2100, 3, 1, 2488129, 1},   {2107, 12, 31, 2490990, 6},
};

// DOS stamps as Python's zipfile writes them into a local header
// (date << 16 | time), with calendar.timegm of the same wall-clock time.
struct KnownStamp { DATETIME dt; uint32_t dos; int64_t unix; };
// Worked example for 2025-03-05 14:07:08: the date half is (2025 - 1980) << 9 | 3 << 5 | 5 =
// 0x5a65, the time half 14 << 11 | 7 << 5 | 8 / 2 = 0x70e4. Seconds are stored halved, so the
// table uses even ones. A unix value of -1 marks a stamp without a Unix counterpart.
const KnownStamp KNOWN_STAMPS[] = {
    {{2025, 3, 5, 14, 7, 8}, 0x5a6570e4, 1741183628},
    {{1980, 1, 1, 0, 0, 0}, 0x00210000, 315532800},
    {{2000, 2, 29, 12, 30, 44}, 0x285d63d6, 951827444},
    {{2107, 12, 31, 23, 59, 58}, 0xff9fbf7d, -1},  // beyond 32-bit Unix time
};

std::string twoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Runs Fn in a child process with the zone TZ and returns what it wrote.
std::string inZone(const char* tz, const std::function<std::string()>& fn) {
    int fd[2];
    // This text matches no expected result, so a failed pipe shows up as a failed comparison.
    if (pipe(fd) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        setenv("TZ", tz, 1);
        // setenv alone does not reach the C library's zone data; tzset makes it read TZ again.
        tzset();
        std::string out = fn();
        ssize_t w = write(fd[1], out.data(), out.size());
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // process, which would otherwise run twice.
        _exit(w == ssize_t(out.size()) ? 0 : 1);
    }
    // The parent must give up its write end, or the read loop below would never see end of file.
    close(fd[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    close(fd[0]);
    int status = 0;
    // Waiting comes after reading to the end, so the child cannot block on a full pipe while the
    // parent waits for it.
    waitpid(pid, &status, 0);
    return out;
}

// ---------------------------------------------------------- Julian days

TEST(DateJulian, CalendarAndBackAgainstPython) {
    for (const auto& k : KNOWN_DAYS) {
        int32_t jd = 0;
        DATEG2J(k.y, k.m, k.d, jd);
        EXPECT_EQ(jd, k.jd) << k.y << "-" << k.m << "-" << k.d;
        uint16_t y, m, d;
        DATEJ2G(k.jd, y, m, d);
        EXPECT_EQ(y, k.y) << k.jd;
        EXPECT_EQ(m, k.m) << k.jd;
        EXPECT_EQ(d, k.d) << k.jd;
        // Format 6 is YYYY/MM/DD. The years in the table have four digits, so to_string needs no
        // padding.
        EXPECT_EQ(DATEJULIAN2STR(k.jd, 6),
                  std::to_string(k.y) + "/" + twoDigits(k.m) + "/" +
                      twoDigits(k.d))
            << k.jd;
    }
}

TEST(DateJulian, EveryDayOfFourCenturiesRoundTrips) {
    // From 1600-03-01 to 2400-03-01: each day number turns into the next
    // calendar date and back.
    int32_t first, last;
    DATEG2J(1600, 3, 1, first);
    DATEG2J(2400, 3, 1, last);
    EXPECT_EQ(last - first, 292194);  // 2 × 146097, Gregorian cycles
    uint16_t py, pm, pd;
    DATEJ2G(first, py, pm, pd);
    for (int32_t j = first + 1; j <= last; ++j) {
        uint16_t y, m, d;
        DATEJ2G(j, y, m, d);
        int32_t back;
        DATEG2J(y, m, d, back);
        ASSERT_EQ(back, j);
        // Three steps are allowed: the next day in the same month, the first of the next month, or
        // 1 January after a December date.
        const bool nextDay = (y == py && m == pm && d == pd + 1) ||
                             (y == py && m == pm + 1 && d == 1) ||
                             (y == py + 1 && m == 1 && d == 1 && pm == 12);
        ASSERT_TRUE(nextDay) << y << "-" << m << "-" << d;
        // The text form uses its own method and must agree.
        if (j % 97 == 0) {
            ASSERT_EQ(DATEJULIAN2STR(j, 6), std::to_string(y) + "/" +
                                                twoDigits(m) + "/" +
                                                twoDigits(d));
        }
        // The current date becomes the previous one for the next turn; without this the comparison
        // would stay with the first day.
        py = y; pm = m; pd = d;
    }
}

TEST(DateJulian, TextsAndTwoDigitYears) {
    EXPECT_EQ(DATEJULIAN2STR(2451545, 1), "01/01/00");
    EXPECT_EQ(DATEJULIAN2STR(2451545, 6), "2000/01/01");
    // Day number 0 stands for "no date": it prints as zeros in the shape of the chosen format, and
    // the zero text reads back as 0.
    EXPECT_EQ(DATEJULIAN2STR(0, 1), "00/00/00");
    EXPECT_EQ(DATEJULIAN2STR(0, 4), "00/00/0000");
    EXPECT_EQ(DATEJULIAN2STR(0, 5), "00/00/0000");
    EXPECT_EQ(DATESTR2JULIAN("00/00/00"), 0);
    struct Case { const char* text; int32_t jd; };
    // The century limit here is 40. DATESTR2DT uses 80 instead, so "01/01/70" means 1970 to
    // DATESTR2JULIAN but 2070 to DATESTR2DT.
    const Case cases[] = {
        {"01/01/00", 2451545}, {"02/29/00", 2451604}, {"03/05/25", 2460740},
        {"12/31/39", 2466154},  // below 40: 2039
        {"01/01/40", 2429630},  // 40 and above: 1940
        {"12/31/69", 2440587}, {"01/01/70", 2440588}, {"12/31/99", 2451544},
        {"01/01/80 12:34", 2444240},  // a time after the date is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(DATESTR2JULIAN(c.text), c.jd) << c.text;
}

// ------------------------------------------------------------ date formats

TEST(DateFormats, SixFormatsAndOthers) {
    const DATETIME dt{2025, 3, 5, 14, 7, 9};
    // The index is the format number: 1 to 3 have two-digit years, 4 to 6 four-digit years.
    // Numbers outside 1 to 6 give an empty text.
    const char* expected[] = {"", "03/05/25", "05/03/25", "25/03/05",
                              "03/05/2025", "05/03/2025", "2025/03/05", ""};
    for (int f = 0; f <= 7; ++f) {
        EXPECT_EQ(DATEDT2STR(dt, uint8_t(f)), expected[f]) << f;
        EXPECT_EQ(DATEJULIAN2STR(2460740, uint8_t(f)), expected[f]) << f;
        EXPECT_EQ(DATEDOS2STR(0x5a6570e4, uint8_t(f)), expected[f]) << f;
        EXPECT_EQ(DATEUNIX2STR(1741183628, uint8_t(f)), expected[f]) << f;
    }
    // A year with more than four digits is cut to its first four, which keeps the text at its
    // fixed width.
    EXPECT_EQ(DATEDT2STR({12345, 1, 2, 0, 0, 0}, 4), "01/02/1234");
}

TEST(DateFormats, Times) {
    struct Case { DATETIME dt; int fmt; const char* text; };
    // Format 1 is the 12-hour clock, where hour 0 shows as 12a and hour 12 as 12p. Format 2 adds
    // seconds, 0 is plain 24-hour time, and 3 is unknown and gives an empty text.
    const Case cases[] = {
        {{2025, 1, 1, 0, 5, 0}, 1, "12:05a"},
        {{2025, 1, 1, 12, 30, 0}, 1, "12:30p"},
        {{2025, 1, 1, 13, 7, 0}, 1, "01:07p"},
        {{2025, 1, 1, 11, 59, 0}, 1, "11:59a"},
        {{2025, 1, 1, 9, 8, 7}, 2, "09:08:07"},
        {{2025, 1, 1, 9, 8, 7}, 0, "09:08"},
        {{2025, 1, 1, 23, 59, 0}, 0, "23:59"},
        {{2025, 1, 1, 9, 8, 7}, 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIMEDT2STR(c.dt, uint8_t(c.fmt)), c.text) << c.text;
    EXPECT_EQ(TIMEDOS2STR(0x5a6570e4, 2), "14:07:08");
    // The Unix value is read as it stands, with no zone shift: 1741183628 is 14:07:08, hence
    // 02:07p.
    EXPECT_EQ(TIMEUNIX2STR(1741183628, 1), "02:07p");
}

TEST(DateFormats, Pictures) {
    const DATETIME dt{2025, 3, 5, 14, 7, 9};  // a Wednesday
    struct Case { const char* mask; const char* text; };
    // MM is the month and II the minutes, so the two cannot be confused. HH counts 24 hours, hh
    // 12; DDD and NNN are the names of weekday and month.
    const Case cases[] = {
        {"DDD NNN DD YYYY hh:II AA", "Wed Mar 05 2025 02:07 pm"},
        {"YYYY.MM.DD HH:II:SS", "2025.03.05 14:07:09"},
        {"YYYY.DD.MM HH:II:SS", "2025.05.03 14:07:09"},
        {"YYYYMMDD.HHIISS", "20250305.140709"},
        {"DDD, NNN DD YYYY", "Wed, Mar 05 2025"},
        {"YY-A", "25-p"},
        {"A Day", "p Day"},  // every capital A left over becomes a or p
        {"no tokens here", "no tokens here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FORMATDATE(dt, c.mask), c.text) << c.mask;
    // The capital A of an inserted "Aug" must survive. If leftover A letters were replaced after
    // the month name went in, midnight would turn it into "aug".
    EXPECT_EQ(FORMATDATE({2025, 8, 3, 0, 0, 0}, "hh AA NNN DDD"),
              "12 am Aug Sun");
    EXPECT_EQ(FORMATDATE({2025, 12, 1, 12, 0, 0}, "hh AA NNN"),
              "12 pm Dec");
}

// ----------------------------------------------------- DOS and Unix times

TEST(DateStamps, DosAndUnixAgainstPython) {
    for (const auto& k : KNOWN_STAMPS) {
        EXPECT_EQ(DATEDOS2DT(k.dos), k.dt) << std::hex << k.dos;
        EXPECT_EQ(DATEDT2DOS(k.dt), k.dos) << std::hex << k.dos;
        // The 2107 stamp lies past the last unsigned 32-bit second, so just its DOS side is
        // checked.
        if (k.unix < 0) continue;
        EXPECT_EQ(DATEDT2UNIX(k.dt), uint32_t(k.unix));
        EXPECT_EQ(DATEDOS2UNIX(k.dos), uint32_t(k.unix));
        EXPECT_EQ(DATEUNIX2DT(uint32_t(k.unix)), k.dt);
        EXPECT_EQ(DATEUNIX2DOS(uint32_t(k.unix)), k.dos);
    }
    // The last second of unsigned 32-bit time (calendar.timegm).
    EXPECT_EQ(DATEUNIX2DT(4294967295u), (DATETIME{2106, 2, 7, 6, 28, 15}));
    // This is the largest signed 32-bit value. Together with the line above it shows that values
    // past it are taken as unsigned, not as negative times.
    EXPECT_EQ(DATEUNIX2DT(2147483647u), (DATETIME{2038, 1, 19, 3, 14, 7}));
    EXPECT_EQ(DATEUNIX2DT(0), (DATETIME{1970, 1, 1, 0, 0, 0}));
}

TEST(DateStamps, DosEdges) {
    // Month and day 0 read as 1; odd seconds are lost in packing.
    EXPECT_EQ(DATEDOS2DT(0), (DATETIME{1980, 1, 1, 0, 0, 0}));
    // Second 9 is stored as 9 / 2 = 4 and reads back as 8, which gives the same stamp as 14:07:08.
    EXPECT_EQ(DATEDT2DOS({2025, 3, 5, 14, 7, 9}), 0x5a6570e4u);
    // Outside 1980..2107 a moment is held at the nearest end of the range.
    EXPECT_EQ(DATEUNIX2DOS(0), 0x00210000u);
    // 0x00210000 is 1980-01-01 00:00:00: month 1 << 5 plus day 1 is 0x21, with the year offset at
    // 0.
    EXPECT_EQ(DATEDT2DOS({1979, 12, 31, 23, 59, 59}), 0x00210000u);
    // The upper end is 2107-12-31 23:59:58, the last even second the format can hold.
    EXPECT_EQ(DATEDT2DOS({2200, 1, 1, 0, 0, 0}), 0xff9fbf7du);
}

TEST(DateStamps, WindowsFileTime) {
    // File times count 100-nanosecond steps from 1601, and this number is the start of 1970.
    // Earlier values, such as 0 on the next line, are held at 0 instead of wrapping to a huge
    // unsigned number.
    EXPECT_EQ(DATEWIN2UNIX(116444736000000000ULL), 0u);
    EXPECT_EQ(DATEWIN2UNIX(0), 0u);
    // 2020-01-01 00:00:00 UTC
    EXPECT_EQ(DATEWIN2UNIX(132223104000000000ULL), 1577836800u);
    // The extra 9,999,999 steps are one short of a full second and are dropped, not rounded up.
    EXPECT_EQ(DATEWIN2UNIX(132223104009999999ULL), 1577836800u);
}

TEST(DateText, ReadingDateTexts) {
    struct Case { const char* text; DATETIME dt; };
    // Unreadable parts are not rejected here, so month and day can come back as 0. The empty text
    // has year 00, which falls below 80 and becomes 2000. Callers who need a usable date check
    // with DATEVALID.
    const Case cases[] = {
        {"01/01/79", {2079, 1, 1, 0, 0, 0}},  // below 80: 20xx
        {"01/01/80", {1980, 1, 1, 0, 0, 0}},
        {"12/31/99", {1999, 12, 31, 0, 0, 0}},
        {"03/05/25 14:07", {2025, 3, 5, 14, 7, 0}},
        {"03/05/25 14:07:09", {2025, 3, 5, 14, 7, 9}},
        {"0x/05/25", {2025, 0, 5, 0, 0, 0}},  // a bad part reads as 0
        {"", {2000, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(DATESTR2DT(c.text), c.dt) << c.text;
    EXPECT_EQ(DATESTR2DOS("03/05/25 14:07:08"), 0x5a6570e4u);
    EXPECT_EQ(DATESTR2UNIX("03/05/25 14:07:08"), 1741183628u);
    EXPECT_EQ(DATESTR2UNIX("01/01/80"), 315532800u);
    // 100 years with 25 leap days are 36525 days, times 86400 seconds. The result is above the
    // signed 32-bit range, so it must stay unsigned.
    EXPECT_EQ(DATESTR2UNIX("01/01/70"), 3155760000u);  // 2070, below 80
}

TEST(DateText, Valid) {
    struct Case { const char* text; bool ok; };
    // Month and day are checked against 1..12 and 1..31 separately, without regard to the length
    // of the month: 02/31/25 passes.
    const Case cases[] = {
        {"12/31/99", true}, {"01/01/00", true}, {"02/31/25", true},
        {"13/01/25", false}, {"00/10/25", false}, {"01/32/25", false},
        {"01/00/25", false}, {"ab/cd/ef", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DATEVALID(c.text), c.ok) << c.text;
}

TEST(DateOther, DayOfWeekAgainstPython) {
    for (const auto& k : KNOWN_DAYS) {
        // DAYOFWEEK takes a DOS stamp, and DATEDT2DOS holds years outside this range at its ends,
        // so such days would give the weekday of another date.
        if (k.y < 1980 || k.y > 2107) continue;
        DATETIME dt{uint16_t(k.y), uint16_t(k.m), uint16_t(k.d), 0, 0, 0};
        EXPECT_EQ(DAYOFWEEK(DATEDT2DOS(dt)), k.wd) << k.jd;
    }
    // Both name tables count from 0: Sunday is 0 and Saturday 6, January is 0 and December 11.
    EXPECT_EQ(DAYSTRING[6], std::string("Sat"));
    EXPECT_EQ(MONTHSTRING[11], std::string("Dec"));
}

TEST(DateOther, DaysAgo) {
    // Repeat when midnight passes between the readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int32_t today = CURDATEJULIAN();
        const uint32_t now = CURDATEUNIX();
        const uint32_t dosNow = CURDATEDOS();
        // The second argument tells how to read the first: 1 is a Julian day, 2 a DOS stamp, 3 a
        // Unix time.
        const int32_t byJulian = DAYSAGO(today - 5, 1);
        const int32_t byUnix = DAYSAGO(now - 3 * 86400, 3);
        const int32_t byDos = DAYSAGO(dosNow, 2);
        // A file dated 2045 lies in the future, not a century back.
        const int32_t future =
            DAYSAGO(DATEDT2DOS({2045, 6, 1, 0, 0, 0}), 2);
        int32_t jd2045;
        DATEG2J(2045, 6, 1, jd2045);
        // If the day changed since the first reading, the values may belong to different days, so
        // the round is thrown away.
        if (CURDATEJULIAN() != today) continue;
        EXPECT_EQ(byJulian, 5);
        EXPECT_EQ(byUnix, 3);
        EXPECT_EQ(byDos, 0);
        EXPECT_EQ(future, today - jd2045);
        EXPECT_LT(future, 0);
        break;
    }
    // Unknown kinds give 0 days, whatever the number is.
    EXPECT_EQ(DAYSAGO(12345, 4), 0);
    EXPECT_EQ(DAYSAGO(12345, 0), 0);
    EXPECT_EQ(MAX_(-3, 2), 2);
    // Neighbours at the bottom of the 64-bit range show that the comparison is not narrowed to 32
    // bits.
    EXPECT_EQ(MAX_(INT64_MIN, INT64_MIN + 1), INT64_MIN + 1);
}

TEST(DateOther, ZoneTexts) {
    // POSIX zone strings: the sign after the name is west-positive.
    struct Case { const char* tz; bool plus; const char* text; };
    // The flag just decides whether an eastern offset gets its "+". A western one keeps its "-"
    // either way, and a zero offset has no sign at all.
    const Case cases[] = {
        {"<-05>5", true, "-0500"},     {"<-05>5", false, "-0500"},
        {"<+01>-1", true, "+0100"},    {"<+01>-1", false, "0100"},
        {"UTC0", true, "0000"},        {"UTC0", false, "0000"},
        {"<+0530>-5:30", true, "+0530"}, {"<-0930>9:30", true, "-0930"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inZone(c.tz, [&] { return GETTIMEZONESTR(c.plus); }),
                  c.text)
            << c.tz;
}

TEST(DateOther, UnixTimesCountLocalWallClock) {
    // Two hours east of UTC: the local reading is UTC + 7200 seconds.
    std::string r = inZone("<+02>-2", [] {
        // time() reads the coarse clock, which may lag the precise one by a
        // tick: allow a second on either side.
        const time_t before = time(nullptr) - 1;
        const uint32_t local = CURDATEUNIX();
        const DATETIME dt = CURDATEDT();
        const time_t after = time(nullptr) + 1;
        // The difference is taken in signed 64-bit numbers, so subtracting 7200 cannot wrap
        // around.
        const bool unixOk = int64_t(local) - 7200 >= int64_t(before) &&
                            int64_t(local) - 7200 <= int64_t(after);
        // The record read between the two clock readings, shifted by hand.
        bool dtOk = false;
        // The exact second of the reading is unknown, so a match with one of the few seconds
        // between the two readings is enough.
        for (time_t t = before; t <= after; ++t) {
            const time_t shifted = t + 7200;
            struct tm u {};
            // gmtime_r applies no zone of its own, so the two hours added by hand are the whole
            // shift.
            gmtime_r(&shifted, &u);
            dtOk |= dt == DATETIME{uint16_t(u.tm_year + 1900),
                                   uint16_t(u.tm_mon + 1), uint16_t(u.tm_mday),
                                   uint16_t(u.tm_hour), uint16_t(u.tm_min),
                                   uint16_t(u.tm_sec)};
        }
        // The checks ran in the child, where a failed EXPECT would not reach the parent's results.
        // The outcome therefore goes back as text that names the failing part.
        return std::string(unixOk ? "unix" : "UNIX?") + (dtOk ? " dt" : " DT?");
    });
    EXPECT_EQ(r, "unix dt");
}

// ------------------------------------------------------------------- timers

TEST(Timers, TurnOfTheHour) {
    // Set for 500 hundredths at 59:58.00 (359,800): due at 00:03.00.
    const int32_t t = 359800 + 500;
    struct Case { int32_t now; bool up; };
    const Case cases[] = {
        {359800, false}, {359999, false},  // still in the old hour
        {0, false}, {299, false},          // the new hour, not yet
        {300, true}, {301, true}, {5000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIMERUPAT(t, c.now), c.up) << c.now;
}

TEST(Timers, IntervalsBeyondTheWrapLimitExpireAtOnce) {
    struct Case { int32_t now; int32_t interval; bool up; };
    // The limit is measured from now to the due time: 65,536 ahead still waits, 65,537 counts as
    // expired. Even the longest wait is thus about 655 seconds.
    const Case cases[] = {
        {1000, 70000, true},  {1000, 65537, true},  // more than 65,536 ahead
        {1000, 65536, false}, {1000, 1, false},     {1000, 0, true},
        {300000, 70000, true},  // runs into the next hour, still too long
        {300000, 50000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIMERUPAT(c.now + c.interval, c.now), c.up)
            << c.now << " + " << c.interval;
    // An interval that is too long is not cut to the limit; the timer is simply up already, as
    // with 0.
    EXPECT_TRUE(TIMERUP(TIMERSET(70000)));
    EXPECT_TRUE(TIMERUP(TIMERSET(0)));
}

TEST(Timers, RealClock) {
    const int32_t hs = TIMERHS();
    EXPECT_GE(hs, 0);
    // This count starts again each hour, while the seconds and minutes below run over the whole
    // day.
    EXPECT_LT(hs, 360000);
    const int32_t secs = TIMERSECONDS();
    EXPECT_GE(secs, 0);
    EXPECT_LT(secs, 86400);
    const int32_t mins = TIMERMINUTES();
    EXPECT_GE(mins, 0);
    EXPECT_LT(mins, 1440);

    // 20 hundredths are 200 ms, so the 300 ms wait below is enough to pass the due time.
    const int32_t timer = TIMERSET(20);
    EXPECT_FALSE(TIMERUP(timer));
    const auto start = std::chrono::steady_clock::now();
    const uint64_t ms0 = TIMERMS();
    WAITMS(300);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The steady clock judges the wait independently of the clock under test. The 10 ms below 300
    // leave room for coarse ticks, and the wide upper limit for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_TRUE(TIMERUP(timer));
    const uint64_t ms1 = TIMERMS();
    EXPECT_GE(ms1 - ms0, 290u);
    EXPECT_LT(ms1 - ms0, 3000u);
    // Milliseconds of the wall clock.
    const uint64_t wall = uint64_t(time(nullptr)) * 1000;
    // The smaller value is taken from the larger because an unsigned difference would wrap. Two
    // seconds of room cover the part of a second that time() cuts off.
    EXPECT_LT(TIMERMS() > wall ? TIMERMS() - wall : wall - TIMERMS(), 2000u);
}

// A moved clock starts at the moment given and runs on from there, across
// midnight and a leap day, for every reading; the system's clock comes back.
TEST(Timers, AMovedClockRunsOnFromTheMomentGiven) {
    // One second before midnight on a leap day, so that the 1100 ms wait below crosses both the
    // day and the month.
    SETCLOCKTO({2028, 2, 29, 23, 59, 59});
    const DATETIME first = CURDATEDT();
    EXPECT_EQ(first.Year, 2028);
    EXPECT_EQ(first.Month, 2);
    EXPECT_EQ(first.Day, 29);
    EXPECT_EQ(TIMERMINUTES(), 23 * 60 + 59);
    const uint64_t ms0 = TIMERMS();
    WAITMS(1100);
    const DATETIME later = CURDATEDT();
    EXPECT_EQ(later.Month, 3);
    EXPECT_EQ(later.Day, 1);
    EXPECT_EQ(later.Hour, 0);
    EXPECT_LT(TIMERSECONDS(), 60);
    EXPECT_EQ(DATEDOS2STR(CURDATEDOS(), 6), "2028/03/01");
    EXPECT_GE(TIMERMS() - ms0, 1000u);
    // The moved clock would otherwise stay in force for later tests in this process. The checks
    // above are EXPECT, not ASSERT, so a failure does not return before this call.
    SETCLOCKREAL();
    const uint64_t wall = uint64_t(time(nullptr)) * 1000;
    EXPECT_LT(TIMERMS() > wall ? TIMERMS() - wall : wall - TIMERMS(), 2000u);
}

}  // namespace
