#pragma once
// TIniFile: an INI-style text file held in memory as its lines, so that
// comments, blank lines and the order of lines survive an update. Writes
// change the lines in memory; SAVEFILE writes them back. Category and key
// names compare whole, ignoring case.

#include "foundation/m_StringList.h"

#include <cstdint>
#include <string>
#include <string_view>

class TIniFile {
public:
    std::string FileName;
    TKDLStringList Lines;
    uint8_t Opened = 0;    // 1 when the file was read at creation
    uint8_t Modified = 0;  // 1 when a value was written since the last save

    explicit TIniFile(const std::string& FileName);  // CREATE

    // Line index (from 0) of the category header, or -1.
    int32_t FINDCATEGORY(std::string_view Name) const;
    // Line index of Key's line from First on, or -1; NextCategory receives
    // the header that ended the search, or -1 at the end of the file.
    int32_t FINDKEY(int32_t First, std::string_view Key, int32_t& NextCategory) const;

    std::string READSTRING(std::string_view Category, std::string_view Key,
                           const std::string& Default) const;
    int32_t READINTEGER(std::string_view Category, std::string_view Key, int32_t Default) const;
    int32_t READINTRANGE(std::string_view Category, std::string_view Key, int32_t Default,
                         int32_t Min, int32_t Max) const;
    bool READBOOLEAN(std::string_view Category, std::string_view Key, bool Default) const;

    void WRITEVALUE(std::string_view Category, std::string_view Key, const std::string& Value);
    void WRITEVALUE(std::string_view Category, std::string_view Key, const char* Value);
    void WRITEVALUE(std::string_view Category, std::string_view Key, int32_t Value);
    void WRITEVALUE(std::string_view Category, std::string_view Key, bool Value);

    // 0 when nothing needed saving or the save worked, else the I/O code
    // (the changes then stay marked as unsaved).
    int32_t SAVEFILE();

private:
    // The key line's whole value text, or false when category or key is missing.
    bool FindValue(std::string_view Category, std::string_view Key, std::string& Value) const;
};
