/*
 * Looks up values in an INI file by scanning its lines, holding no parsed copy. READSTRING does
 * the work: it finds the section header, then the next line of that section that matches the key;
 * the number and boolean lookups convert its text. The file position, LastSection and SectionDone
 * carry over between calls and matter in sequential mode, where a lookup goes on from the last
 * line read.
 */
#include "kutil/m_IniReader.h"

#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::string plainLine(const std::string& Line) { return STRSTRIPB(Line, ' '); }

// Control characters such as tabs are dropped, so an indented key still matches; the cast keeps
// characters above 127 from counting as negative and being dropped too.
std::string testLine(const std::string& Plain) {
    std::string t;
    t.reserve(Plain.size());
    for (char c : Plain)
        if (static_cast<uint8_t>(c) >= 32) t += UPCASE(c);
    return t;
}

bool isSkipped(const std::string& Plain) { return Plain.empty() || Plain[0] == ';'; }

}  // namespace

TIniReader::TIniReader(const std::string& Name) : FileName(Name) {
    // Deny none: a shared hold only, so an editor saving the file (which
    // replaces it) never waits on us. The stream keeps the hold: its
    // descriptor shares the held open file.
    const TFileHold hold(Name, O_RDONLY, true);
    if (hold.Held()) {
        const int fd = ::dup(hold.Fd);
        File = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
        // fdopen takes over the descriptor only on success, so after a failure it is closed here.
        if (!File && fd >= 0) ::close(fd);
    }
    if (File) std::setvbuf(File, nullptr, _IOFBF, 8192);
    Opened = File != nullptr;
}

TIniReader::~TIniReader() {
    if (File) std::fclose(File);
}

void TIniReader::Rewind() {
    if (File) std::rewind(File);
}

void TIniReader::SETSEQUENTIAL(bool On) {
    Sequential = On;
    SectionDone = false;
    LastSection.clear();
    Rewind();
}

// A last line without a newline still counts; only end of file with nothing read gives false, so
// blank lines do not end a scan.
bool TIniReader::ReadLine(std::string& Line) {
    Line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(File)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') Line += static_cast<char>(c);
    }
    return any;
}

std::string TIniReader::READSTRING(const std::string& Section, const std::string& Key,
                                   const std::string& Default) {
    Found = false;
    if (!Opened) return Default;
    if (!Sequential) Rewind();
    const std::string section = STRUPPER(Section);
    const std::string key = STRUPPER(Key);
    std::string line;

    if (Sequential && section == LastSection) {
        Found = true;
        if (SectionDone) return Default;
    } else {
        const std::string header = "[" + section + "]";
        while (ReadLine(line)) {
            std::string plain = plainLine(line);
            if (isSkipped(plain)) continue;
            if (testLine(plain).find(header) != std::string::npos) {
                Found = true;
                break;
            }
        }
    }
    if (!Found) return Default;
    LastSection = section;
    SectionDone = false;
    while (ReadLine(line)) {
        std::string plain = plainLine(line);
        if (isSkipped(plain)) continue;
        if (plain[0] == '[') {
            SectionDone = true;
            return Default;
        }
        // The key is tested on the upper-cased text but the value is cut from the plain line, so
        // its case stays. It starts after the first '=': "a=b=c" gives "b=c".
        std::string test = testLine(plain);
        if (test.compare(0, key.size(), key) == 0 && test.find('=') != std::string::npos)
            return STRSTRIPB(plain.substr(plain.find('=') + 1), ' ');
    }
    SectionDone = true;
    return Default;
}

int64_t TIniReader::READINTEGER(const std::string& Section, const std::string& Key,
                                int64_t Default) {
    return STRS2I(READSTRING(Section, Key, STRI2S(Default)));
}

int64_t TIniReader::READINTRANGE(const std::string& Section, const std::string& Key,
                                 int64_t Default, int64_t Min, int64_t Max) {
    int64_t v = READINTEGER(Section, Key, Default);
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    return v;
}

bool TIniReader::READBOOLEAN(const std::string& Section, const std::string& Key,
                             bool Default) {
    // Anything but TRUE or 1 reads as false, even when Default is true.
    std::string v = STRUPPER(READSTRING(Section, Key, Default ? "TRUE" : "FALSE")).substr(0, 6);
    return v == "TRUE" || v == "1";
}
