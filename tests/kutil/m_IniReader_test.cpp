#include "kutil/m_IniReader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

std::string Write(const TempDir& Dir, const std::string& Text) {
    std::string name = Dir.File("kutil.ini");
    std::ofstream(name, std::ios::binary) << Text;
    return name;
}

const char* Sample =
    "; a comment [General] in it\r\n"
    "   [General]   \r\n"
    "  loglevel = 3 \r\n"
    "logfile=first.log\r\n"
    "logfile=second.log\r\n"
    "value=a=b ; kept\r\n"
    "; logtype=2\r\n"
    "yes=yes\r\n"
    "one=1\r\n"
    "true=true\r\n"
    "truest=TRUEST\r\n"
    "range=7\r\n"
    "text=abc\r\n"
    "stray no equals\r\n"
    "[ Spaced ]\r\n"
    "key=spaced\r\n"
    "x; [Tasks] header inside a line\r\n"
    "file=one\r\n"
    "\r\n"
    "file=two\r\n"
    "other=1\r\n"
    "file=three\r\n"
    "[Next]\r\n"
    "file=next\r\n";

}  // namespace

TEST(IniReader, LookupsKeepEveryQuirk) {
    TempDir dir;
    TIniReader ini(Write(dir, Sample));
    ASSERT_TRUE(ini.Opened);
    struct Case {
        const char* Section;
        const char* Key;
        const char* Want;
    } cases[] = {
        {"general", "LOGLEVEL", "3"},          // spaces and case ignored
        {"General", "log", "3"},               // prefix: the first line beginning LOG
        {"General", "logfile", "first.log"},   // first match wins
        {"General", "value", "a=b ; kept"},    // after the first "=", ";" included
        {"General", "logtype", "dflt"},        // whole-line comments only
        {"General", "stray", "dflt"},          // no "=": no match
        {"Spaced", "key", "dflt"},             // brackets must enclose the name
        {"Tasks", "file", "one"},              // a header anywhere in its line
        {"Missing", "x", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.READSTRING(c.Section, c.Key, "dflt"), c.Want) << c.Section << "/" << c.Key;
}

TEST(IniReader, NumbersAndBooleans) {
    TempDir dir;
    TIniReader ini(Write(dir, Sample));
    EXPECT_EQ(ini.READINTEGER("General", "loglevel", 0), 3);
    EXPECT_EQ(ini.READINTEGER("General", "text", 5), 0);  // no number
    EXPECT_EQ(ini.READINTEGER("General", "missing", 5), 5);
    EXPECT_EQ(ini.READINTRANGE("General", "range", 0, 0, 2), 2);
    EXPECT_EQ(ini.READINTRANGE("General", "missing", -4, 0, 2), 0);
    struct Case {
        const char* Key;
        bool Default;
        bool Want;
    } cases[] = {{"yes", true, false},   {"one", false, true},   {"true", false, true},
                 {"truest", false, false}, {"missing", true, true}, {"missing", false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.READBOOLEAN("General", c.Key, c.Default), c.Want) << c.Key;
}

TEST(IniReader, SequentialModeYieldsEveryOccurrenceThenDefaults) {
    TempDir dir;
    TIniReader ini(Write(dir, Sample));
    ini.SETSEQUENTIAL(true);
    std::vector<std::string> got;
    for (std::string v; !(v = ini.READSTRING("Tasks", "file", "")).empty();) got.push_back(v);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
    // The section's end was reached: it stays at its end until the mode is set again.
    EXPECT_EQ(ini.READSTRING("Tasks", "other", "none"), "none");
    ini.SETSEQUENTIAL(true);
    EXPECT_EQ(ini.READSTRING("Tasks", "other", "none"), "1");
    ini.SETSEQUENTIAL(false);
    EXPECT_EQ(ini.READSTRING("Tasks", "file", ""), "one");
}

TEST(IniReader, MissingFileGivesDefaults) {
    TempDir dir;
    TIniReader ini(dir.File("none.ini"));
    EXPECT_FALSE(ini.Opened);
    EXPECT_EQ(ini.READSTRING("General", "logfile", "x"), "x");
    EXPECT_TRUE(ini.READBOOLEAN("General", "logcache", true));
}
