#include "foundation/Lib_IniFile.h"

#include "foundation/m_Strings.h"

#include <algorithm>

namespace {

constexpr std::size_t ValueMax = 255;

std::string Trim(const std::string& S) { return STRSTRIPB(S, ' '); }

// A key line's text as names are compared: control characters (tabs
// included) dropped, spaces trimmed, upper-cased.
std::string KeyForm(std::string_view S) {
    return STRUPPER(Trim(STRSTRIPLOW(std::string(S))));
}

bool IsBlank(const std::string& Line) {
    return Line.find_first_not_of(" \t") == std::string::npos;
}

// CR and LF would split the line when the file is saved.
std::string OneLine(std::string_view S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

}  // namespace

TIniFile::TIniFile(const std::string& FileName) : FileName(FileName) {
    Opened = Lines.LOADFILE(FileName, false, false, false) == 0 ? 1 : 0;
}

int32_t TIniFile::FINDCATEGORY(std::string_view Name) const {
    const std::string header = "[" + STRUPPER(std::string(Name)) + "]";
    for (int32_t i = 0; i < Lines.Count; ++i) {
        const std::string line = Lines.STRINGS(i);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';')
            continue;
        if (STRUPPER(line.substr(start, header.size())) == header)
            return i;
    }
    return -1;
}

// The whole key before the "=" must match: a prefix match would let the key
// Bar answer for a BarLow line standing before it.
int32_t TIniFile::FINDKEY(int32_t First, std::string_view Key, int32_t& NextCategory) const {
    NextCategory = -1;
    const std::string key = KeyForm(Key);
    for (int32_t i = std::max<int32_t>(First, 0); i < Lines.Count; ++i) {
        const std::string line = KeyForm(Lines.STRINGS(i));
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            NextCategory = i;
            return -1;
        }
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && Trim(line.substr(0, eq)) == key)
            return i;
    }
    return -1;
}

bool TIniFile::FindValue(std::string_view Category, std::string_view Key, std::string& Value) const {
    int32_t cat = FINDCATEGORY(Category);
    if (cat < 0)
        return false;
    int32_t next = -1;
    int32_t at = FINDKEY(cat + 1, Key, next);
    if (at < 0)
        return false;
    const std::string line = Lines.STRINGS(at);
    // Trimmed before the cut, so that a value of the full 255 characters
    // written as "key = value" reads back whole.
    Value = STRSTRIPR(Trim(line.substr(line.find('=') + 1)).substr(0, ValueMax), ' ');
    return true;
}

std::string TIniFile::READSTRING(std::string_view Category, std::string_view Key,
                                 const std::string& Default) const {
    std::string value;
    return FindValue(Category, Key, value) ? value : Default;
}

int32_t TIniFile::READINTEGER(std::string_view Category, std::string_view Key, int32_t Default) const {
    return static_cast<int32_t>(STRS2I(READSTRING(Category, Key, STRI2S(Default))));
}

int32_t TIniFile::READINTRANGE(std::string_view Category, std::string_view Key, int32_t Default,
                               int32_t Min, int32_t Max) const {
    // Range-checked as read, so a value beyond 32 bits cannot wrap into range.
    int64_t value = STRS2I(READSTRING(Category, Key, STRI2S(Default)));
    if (value < Min || value > Max)
        return Default;
    return static_cast<int32_t>(value);
}

bool TIniFile::READBOOLEAN(std::string_view Category, std::string_view Key, bool Default) const {
    std::string value = STRUPPER(READSTRING(Category, Key, Default ? "TRUE" : "FALSE").substr(0, 6));
    return value == "TRUE" || value == "1";
}

void TIniFile::WRITEVALUE(std::string_view Category, std::string_view Key, const std::string& Value) {
    const std::string line = "\t" + OneLine(Key) + " = " + OneLine(Value);
    int32_t cat = FINDCATEGORY(Category);
    if (cat < 0) {
        Lines.ADD("[" + OneLine(Category) + "]");
        Lines.ADD(line);
    } else {
        int32_t next = -1;
        int32_t at = FINDKEY(cat + 1, Key, next);
        if (at >= 0) {
            Lines.REPLACE(at, line);
        } else if (next >= 0) {
            // Keep the blank separator lines above the next header.
            int32_t pos = next;
            while (pos - 1 > cat && IsBlank(Lines.STRINGS(pos - 1)))
                --pos;
            Lines.INSERT(pos, "");
            Lines.REPLACE(pos, line);  // INSERT keeps only 255 characters
        } else {
            Lines.ADD(line);
        }
    }
    Modified = 1;
}

void TIniFile::WRITEVALUE(std::string_view Category, std::string_view Key, const char* Value) {
    WRITEVALUE(Category, Key, std::string(Value ? Value : ""));
}

void TIniFile::WRITEVALUE(std::string_view Category, std::string_view Key, int32_t Value) {
    WRITEVALUE(Category, Key, STRI2S(Value));
}

void TIniFile::WRITEVALUE(std::string_view Category, std::string_view Key, bool Value) {
    WRITEVALUE(Category, Key, std::string(Value ? "true" : "false"));
}

int32_t TIniFile::SAVEFILE() {
    if (Modified == 0)
        return 0;
    int32_t rc = Lines.SAVEFILE(FileName, false);
    if (rc == 0)
        Modified = 0;
    return rc;
}
