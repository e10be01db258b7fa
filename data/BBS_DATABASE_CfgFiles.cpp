#include "data/BBS_DATABASE.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "data/BBS_COMMON.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/LIB_CRYPTO_HASH.h"
#include "foundation/LIB_CRYPTO_KDF.h"
#include "foundation/LIB_CRYPTO_SHA512.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_CRC.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"

// ===== Configuration record files, archivers and programs ===================

namespace {

constexpr int32_t ArchiveRecSize = sizeof(RECARCHIVE);
constexpr int32_t ServerRecSize = sizeof(SERVERINFORECORD);
constexpr std::size_t TextLineMax = 255;
constexpr std::size_t DizLineMax = 50;
// Lines of a text file as a length-prefixed string receives them: line ends
// LF, CR LF or CR; a longer line is cut to 255 and the rest of it skipped.
class TTextLineReader {
public:
    explicit TTextLineReader(const std::string& Name) : File(Name) {
        Opened = IORESET(File, 1, fmReadDenyNone);
    }
    bool IsOpen() const { return Opened; }

    bool ReadLine(std::string& Line) {
        Line.clear();
        uint8_t c;
        if (!Next(c)) return false;
        for (;;) {
            if (c == '\n') return true;
            if (c == '\r') {
                if (Next(c) && c != '\n') --Pos;
                return true;
            }
            if (Line.size() < TextLineMax) Line += static_cast<char>(c);
            if (!Next(c)) return true;
        }
    }

private:
    bool Next(uint8_t& c) {
        if (Pos >= Got) {
            int32_t done = 0;
            if (AtEnd || !IOBLOCKREAD(File, Buf, sizeof Buf, done)) return false;
            Got = static_cast<int32_t>(File.LastBytes);
            Pos = 0;
            AtEnd = Got < static_cast<int32_t>(sizeof Buf);
            if (Got == 0) return false;
        }
        c = Buf[Pos++];
        return true;
    }

    TBinFile File;
    bool Opened = false;
    bool AtEnd = false;
    uint8_t Buf[8192];
    int32_t Got = 0;
    int32_t Pos = 0;
};

// The command line of an archiver template: %1, %2 and %3 become the quoted
// values, any other "%x" (and a "%" at the end) disappears.
std::string BuildArchiveCommand(const std::string& Template, const std::string& ArcName,
                                const std::string& FileMask, const std::string& WorkPath,
                                uint8_t Mode) {
    return EXPANDPERCENTCODES(Template, [&](char C) -> std::string {
        switch (C) {
        case '1': return SHELLQUOTE(ArcName);
        // Packing names files on disk, which only the shell expands; an
        // unpack mask is matched by the archiver against its members.
        case '2': return Mode == 1 ? SHELLQUOTEMASK(FileMask) : SHELLQUOTE(FileMask);
        case '3': return SHELLQUOTE(WorkPath);
        default: return {};
        }
    }) + " > /dev/null 2>&1";
}

}  // namespace

bool OSTYPEMATCH(uint8_t OSType) {
    return OSType == OSTYPE_THISPLATFORM || OSType == OSTYPE_ALL;
}

void EXECUTEARCHIVE(std::string& Result, const std::string& WorkPath,
                    const std::string& ArcName, const std::string& ArcType,
                    const std::string& FileMask, uint8_t Mode) {
    Result.clear();
    // The extension of the file part: a dot in a folder name is no type.
    const std::string type = STRUPPER(ArcType.empty() ? JUSTFILEEXT(JUSTFILE(ArcName)) : ArcType);

    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, BBSCFG.DataPath.str() + "archive.dat", 4096, ArchiveRecSize, 1,
                fmRWDenyNone, 0))
        return;
    RECARCHIVE arc{};
    bool found = false;
    while (!fb->EOF_()) {
        if (!fb->READRECORD(&arc)) break;
        if (arc.Active && OSTYPEMATCH(arc.OSType) && STRUPPER(arc.Ext.str()) == type) {
            found = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    if (!found) return;

    std::string command;
    if (Mode == 1) command = arc.Pack.str();
    else if (Mode == 2) command = arc.Unpack.str();

    if (STRUPPER(command) == "@TEXTDIZ") {
        CREATETEXTFILEDIZ(ArcName, WorkPath);
        return;
    }
    if (command.empty() || command[0] == '@') return;

    const std::string line = BuildArchiveCommand(command, ArcName, FileMask, WorkPath, Mode);
    const int32_t code = EXECUTEPROGRAM("", line);
    Result = "Execute Res: " + STRI2S(code) + " Cmd: " + line;
}

void CREATETEXTFILEDIZ(const std::string& TextFile, const std::string& TargetPath) {
    TTextLineReader in(TextFile);
    if (!in.IsOpen()) return;
    std::string line;
    bool begun = false;
    while (!begun && in.ReadLine(line))
        begun = STRUPPER(line).find("@BEGIN_FILE_ID_DIZ") != std::string::npos;
    if (!begun) return;

    std::string text;
    while (in.ReadLine(line)) {
        if (STRUPPER(line).find("@END_FILE_ID_DIZ") != std::string::npos) break;
        std::string kept = STRSTRIPB(line, ' ').substr(0, DizLineMax);
        if (!kept.empty()) text += kept + "\n";
    }
    if (text.empty()) return;

    // Opened without truncation and emptied only once the lock is held, so
    // a file another process has open is never cut under it.
    TBinFile out(TargetPath + "file_id.diz");
    if (!IOREWRITE(out, 1, fmRWExclusive)) return;
    int32_t done = 0;
    IOBLOCKWRITE(out, text.data(), static_cast<int32_t>(text.size()), done);
    out.Close();
}

int32_t EXECUTEPROGRAM(const std::string& Folder, const std::string& Command) {
    std::unique_ptr<TBUFFERIMAGEREC> screen;
    if (CONSOLE) {
        screen = std::make_unique<TBUFFERIMAGEREC>();
        CONSOLE->GETSCREENIMAGE(1, 1, 80, 25, *screen);
    }
    const std::string back = DIRCURRENT();
    int32_t result = -1;
    // Archivers are the system's own work: no terminal, no input, a time
    // limit, and ended with the call.
    TProgramRun how;
    how.Use = TProgramUse::System;
    how.TimeLimit = SystemProgramTimeLimit;
    how.Abandon = CALLERGONE;
    // A program meant for another folder is not run in this one.
    if (Folder.empty() || DIRCHANGE(Folder)) result = SHELLRUN(Command, how);
    if (!back.empty()) DIRCHANGE(back);
    if (screen) CONSOLE->PUTSCREENIMAGE(*screen);
    return result;
}

std::string GETSERVERPORT(int32_t ServerType) {
    TBinFile f(BBSCFG.DataPath.str() + "servers.dat");
    if (!IORESET(f, ServerRecSize, fmRWDenyNone)) return std::string();
    SERVERINFORECORD rec;
    std::string port;
    while (!f.Eof() && IOREAD(f, &rec)) {
        if (rec.Active && rec.ServerType == ServerType) {
            port = ":" + STRI2S(rec.Port);
            break;
        }
    }
    f.Close();
    return port;
}

std::string GETERRORSTRING(int32_t Code) {
    const char* text;
    switch (Code) {
    case 0: text = "Normal"; break;
    case 2: text = "File not found"; break;
    case 3: text = "Path not found"; break;
    case 5: text = "Access denied"; break;
    case 100: text = "Disk read error"; break;
    case 101: text = "Disk write error"; break;
    case 102: text = "File not assigned"; break;
    case 103: case 104: case 105: text = "File not open"; break;
    case 123: text = "Invalid name"; break;
    case 215: text = "Math overflow"; break;
    case 216: text = "Corrupted memory"; break;
    default: text = "Runtime error"; break;
    }
    return std::string(text) + " (" + STRI2S(Code) + ")";
}

// ===== end of configuration record files, archivers and programs ============
