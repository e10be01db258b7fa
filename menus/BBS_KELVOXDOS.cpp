#include "menus/BBS_KELVOXDOS.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_DOORS.h"
#include "menus/BBS_Menus.h"
#include "menus/BBS_USERCHAT.h"
#include "session/BBS_BaseLists.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

std::string CurDir;

struct THelp {
    const char* Verb;
    const char* Text;
};

const THelp HelpTable[] = {
    {"X:", "Switch drives (non Unix-based systems)"},
    {"ANSI", "Edit Pipe/ANSI file|CR|CRANSI [drive][path][filename]"},
    {"BYE", "Disconnect from BBS"},
    {"CD", "Change directory|CR|CRCD [drive][path]"},
    {"CHAT", "Chat with a user online"},
    {"CLS", "Clears the screen"},
    {"CONFIG", "Open System Configuration"},
    {"COPY", "Copy file(s) to a new location|CR|CRCOPY or CP [source file(s)] [destination dir/filename]"},
    {"DATE", "Display current date"},
    {"DEL", "Delete one or more files|CR|CRDEL or RM [drive][path]filename"},
    {"DIR", "Display a list of files and subdirectories|CR|CRDIR or LS [drive][path][filename or mask]"},
    {"DISKINFO", "Display information about drives"},
    {"DOOR", "Execute an external program/door (door MCI codes active on command line)|CR|CRDOOR command_line"},
    {"EDIT", "Edit a text file|CR|CREDIT [drive][path][filename]"},
    {"EXIT", "Exit Kelvox DOS"},
    {"HELP", "|12Danger, Will Robinson!"},
    {"FIND", "Search directory tree for files|CR|CRFIND [base path] [filemask]"},
    {"KICK", "Disconnect an online user|CR|CRKICK [node number]"},
    {"MASSUL", "Perform a mass upload of files into the BBS"},
    {"MKDIR", "Make new directory|CR|CRMD or MKDIR directoryname"},
    {"MOVE", "Move file(s) to another location and/or filename|CR|CRMOVE or MV [source] [destination]"},
    {"KPL", "Execute compiled KPL program|CR|CRKPL [drive][path]filename"},
    {"MSG", "Send message to online user"},
    {"PYTHON2", "Execute Python 2 script|CR|CRPYTHON2 [drive][path]filename"},
    {"PYTHON3", "Execute Python 3 script|CR|CRPYTHON3 [drive][path]filename"},
    {"RECEIVE", "Receive file by BBS protocol|CR|CRRECEIVE [drive][path]filename"},
    {"RECYCLE", "Recycle BBS session (login)"},
    {"REN", "Rename a file|CR|CRREN or RN or RENAME [source] [destination]"},
    {"RMDIR", "Remove directory|CR|CRRD or RMDIR directoryname"},
    {"SEND", "Send file by BBS protocol|CR|CRSEND [drive][path]filename"},
    {"SNOOP", "Watch a user on another node|CR|CRSNOOP [node number]"},
    {"TIME", "Display current time"},
    {"TYPE", "TYPE or CAT [drive][path]filename"},
    {"UNZIP", "Decompress archive, supports all configured formats|CR|CRUNZIP archive.ext [filemask] [path]"},
    {"VER", "Display Kelvox version"},
    {"VIEW", "View contents of archived file|CR|CRVIEW [drive][path]filename"},
    {"WHO", "Show users online"},
    {"ZIP", "Compress files into archive, supports all configured formats|CR|CRZIP archive.ext [filemask]"},
};

TBBSIO& IO() { return *SESSION->IO; }
bool Ending() { return SESSION->ShutDown != 0; }
void Out(const std::string& T) { IO().OUTFULL(T); }
void OutLn(const std::string& T) { IO().OUTFULLLN(T); }

void HELP(const std::string& Topic);
void ShowHelp(const std::string& Verb) { HELP(Verb); }

void ErrorLine(int32_t Code) { Out("|CR|12" + GETERRORSTRING(Code)); }

std::string GETPARAM(std::string& Text) {
    Text = STRSTRIPB(Text, ' ');
    std::string Word;
    if (!Text.empty() && Text[0] == '"') {
        auto End = Text.find('"', 1);
        Word = Text.substr(1, End == std::string::npos ? std::string::npos : End - 1);
        Text = End == std::string::npos ? "" : Text.substr(End + 1);
    } else {
        auto Space = Text.find(' ');
        Word = Text.substr(0, Space);
        Text = Space == std::string::npos ? "" : Text.substr(Space + 1);
    }
    Text = STRSTRIPB(Text, ' ');
    return Word;
}

std::string ADDDIR(const std::string& Name) {
    if (Name.empty() || Name.find('/') != std::string::npos) return Name;
    return DIRSLASH(CurDir) + Name;
}

bool IsFolder(const std::string& Path) {
    struct stat St {};
    return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool IsFile(const std::string& Path) {
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

// Two names of one file (same device and inode).
bool SameFile(const std::string& A, const std::string& B) {
    struct stat SA {}, SB {};
    return ::stat(A.c_str(), &SA) == 0 && ::stat(B.c_str(), &SB) == 0 && SA.st_dev == SB.st_dev &&
           SA.st_ino == SB.st_ino;
}

// The entries of a folder in the order the file system gives them.
std::vector<std::string> Entries(const std::string& Folder) {
    std::vector<std::string> Names;
    if (DIR* D = ::opendir(Folder.empty() ? "." : Folder.c_str())) {
        while (dirent* E = ::readdir(D)) {
            std::string Name = E->d_name;
            if (Name != "." && Name != "..") Names.push_back(Name);
        }
        ::closedir(D);
    }
    return Names;
}

bool HasWild(const std::string& S) { return S.find_first_of("*?") != std::string::npos; }

// After a list line: the more prompt once the page is full; false to stop.
bool NextLine() { return LISTNEXTLINE(SESSION); }

void StartPaging() {
    IO().PausePtr = 1;
    IO().AllowPause = 1;
}

void VERSION() {
    Out("|CR|08K|07e|15lv|07o|08x-D|07O|15S |08V|07e|15rsi|07o|08n |151.12 A48 |08(Linux/64 Compiled "
        "2023/01/15 15:59:02)");
}

void HELP(const std::string& Topic) {
    if (!Topic.empty()) {
        for (const THelp& H : HelpTable)
            if (Topic == H.Verb) {
                Out(std::string("|CR|07") + H.Text);
                return;
            }
        return;
    }
    Out("|CR|15Kelvox-DOS Supported Commands");
    Out("|CR|08" + std::string(29, char(196)) + "|07|CR");
    std::string Row;
    int N = 0;
    for (const THelp& H : HelpTable) {
        ++N;
        if (N % 5 != 0) Row += STRPADR(H.Verb, 12, ' ');
        else {
            IO().OUTRAWLN(Row + H.Verb);
            Row.clear();
        }
    }
    if (!Row.empty()) IO().OUTRAWLN(STRSTRIPR(Row, ' '));
    IO().OUTRAWLN("");
    Out("|CR|10Type HELP or ? [Command] for help on a specific command");
}

void CMDCD(const std::string& Folder) {
    if (::chdir(Folder.c_str()) != 0) ErrorLine(IOCODEFROMERRNO(errno));
}

std::string TimePicture(time_t T) {
    struct tm Tm {};
    ::localtime_r(&T, &Tm);
    auto Two = [](int V) { return STRPADL(STRI2S(V), 2, '0'); };
    return "|03" + Two(Tm.tm_mon + 1) + "|11.|03" + Two(Tm.tm_mday) + "|11.|03" +
           STRI2S(Tm.tm_year + 1900) + " |12" + Two(Tm.tm_hour) + "|04:|12" + Two(Tm.tm_min);
}

std::string FC(const std::string& Name) {
    if (Name.empty()) return "";
    std::string S = "|15" + Name.substr(0, 1);
    if (Name.size() > 1) S += "|07" + Name.substr(1, 1);
    if (Name.size() > 2) S += "|09" + Name.substr(2);
    return S;
}

int64_t FreeBytes(const std::string& Folder) {
    struct statvfs V {};
    if (::statvfs(Folder.empty() ? "." : Folder.c_str(), &V) != 0) return 0;
    return static_cast<int64_t>(V.f_bavail) * static_cast<int64_t>(V.f_frsize);
}

void CMDDIR(std::string Arg) {
    if (!Arg.empty() && Arg[0] == '-') GETPARAM(Arg);
    std::string Folder = JUSTPATH(Arg);
    std::string Mask = JUSTFILE(Arg);
    if (Folder.empty()) Folder = DIRSLASH(CurDir);
    if (Mask.empty()) Mask = "*";
    if (IsFolder(Folder + Mask)) {
        Folder = DIRSLASH(Folder + Mask);
        Mask = "*";
    }
    StartPaging();
    OutLn("|CR|07Directory of |15" + Folder + Mask + "|CR");
    int64_t Files = 0, Bytes = 0;
    for (const std::string& Name : Entries(Folder)) {
        if (Ending()) break;
        if (!WILDMATCH(Mask, Name, false)) continue;
        struct stat St {};
        if (::lstat((Folder + Name).c_str(), &St) != 0) continue;
        std::string Line = TimePicture(St.st_mtime);
        if (S_ISDIR(St.st_mode)) {
            Line += " |09<|08DIR|09>           ";
        } else {
            int64_t Size = St.st_size;
            std::string Text = Size > 99999999999LL ? STRCOMMA(Size / 1024 / 1024) + "mb" : STRCOMMA(Size);
            Line += " |09" + STRPADL(Text, 15, ' ') + " ";
            ++Files;
            Bytes += Size;
        }
        OutLn(Line + FC(Name));
        if (!NextLine()) break;
    }
    Out("|10" + STRPADL(STRCOMMA(Files), 16, ' ') + " file|02(|10s|02) |10" +
        STRPADL(STRCOMMA(Bytes), 16, ' ') + " |02bytes|10");
    OutLn("");
    Out("|10" + STRPADL(STRCOMMA(FreeBytes(Folder)), 41, ' ') + " |02bytes free");
}

// Linux has no drive letters, so no drive reports free space here.
void DISKINFO() { OutLn(""); }

// Copies, moves or renames one file; the same file is never its own target.
// A move or rename is a rename, a copy only across file systems.
bool CopyOne(const std::string& From, const std::string& To, int Mode) {
    if (SameFile(From, To)) {
        Out("|CR|12Source and target are the same file");
        return false;
    }
    if (Mode == 0) {
        if (!FILECOPY(From, To, false)) {
            ErrorLine(IOCODE);
            return false;
        }
        return true;
    }
    int32_t R = FILEMOVE(From, To);
    if (R != 0) {
        ErrorLine(R);
        return false;
    }
    return true;
}

void CMDCOPY(std::string Arg, int Mode) {
    static const char* const Verbs[] = {"Copy", "Move", "Rename"};
    static const char* const HelpVerbs[] = {"COPY", "MOVE", "REN"};
    std::string Source = GETPARAM(Arg);
    std::string Target = GETPARAM(Arg);
    const std::string Src = ADDDIR(Source);
    bool Help = Source.empty() || IsFolder(Src);
    if (Mode == 2 && (HasWild(Source) || HasWild(Target) || IsFolder(ADDDIR(Target)))) Help = true;
    if (HasWild(Source) && !IsFolder(ADDDIR(Target))) Help = true;
    if (Help) {
        ShowHelp(HelpVerbs[Mode]);
        return;
    }
    Out(std::string("|CR|07") + Verbs[Mode] + "|08: |15" + Source + " |07to |15" + Target);
    if (HasWild(Source)) {
        const std::string From = JUSTPATH(Src), Mask = JUSTFILE(Src);
        const std::string To = DIRSLASH(ADDDIR(Target));
        bool First = true;
        for (const std::string& Name : Entries(From)) {
            if (Ending()) break;
            if (!WILDMATCH(Mask, Name, false) || IsFolder(From + Name)) continue;
            if (First) OutLn("");
            First = false;
            Out(std::string("|CR|07") + Verbs[Mode] + "|08: |15" + Name);
            CopyOne(From + Name, To + Name, Mode);
        }
        return;
    }
    std::string To = Target.find('/') == std::string::npos ? DIRSLASH(CurDir) + Target : Target;
    if (JUSTFILE(To).empty()) To += JUSTFILE(Src);
    else if (IsFolder(To)) To = DIRSLASH(To) + JUSTFILE(Src);
    CopyOne(Src, To, Mode);
}

void CMDDEL(const std::string& Arg) {
    if (Arg.empty()) {
        ShowHelp("DEL");
        return;
    }
    const std::string Name = ADDDIR(Arg);
    if (HasWild(Name)) {
        if (!IO().GETYN("|CR|12Are you sure? |11", false)) return;
        const std::string From = JUSTPATH(Name), Mask = JUSTFILE(Name);
        bool First = true;
        for (const std::string& E : Entries(From)) {
            if (Ending()) break;
            if (!WILDMATCH(Mask, E, false) || IsFolder(From + E)) continue;
            if (First) OutLn("");
            First = false;
            Out("|CR|07Delete|08: |15" + From + E);
            FILEERASE(From + E);
        }
        return;
    }
    if (IsFolder(Name)) {
        Out("|CR|12Not a file");
        return;
    }
    if (IsFile(Name)) {
        Out("|CR|07Delete|08: |15" + Name);
        FILEERASE(Name);
    }
}

// Lists the matches of Mask below Folder, depth first; never follows a
// link to a folder, so a link to an ancestor cannot loop. False: stop.
bool FIND(const std::string& Folder, const std::string& Mask, int& Found) {
    for (const std::string& Name : Entries(Folder)) {
        if (Ending()) return false;
        const std::string Path = Folder + Name;
        struct stat St {};
        if (::lstat(Path.c_str(), &St) != 0) continue;
        const bool Dir = S_ISDIR(St.st_mode);
        if (!Dir || Name[0] == '.') {
            if (WILDMATCH(Mask, Name, true)) {
                if (Found++ == 0) {
                    StartPaging();
                    OutLn("");
                }
                OutLn("|07Found|08: |15" + Path);
                if (!NextLine()) return false;
            }
        }
        if (Dir && Name[0] != '.' && !FIND(DIRSLASH(Path), Mask, Found)) return false;
    }
    return true;
}

void CMDFIND(std::string Arg) {
    std::string Base = GETPARAM(Arg);
    std::string Mask = GETPARAM(Arg);
    if (!IsFolder(ADDDIR(Base)) || Mask.empty()) {
        ShowHelp("FIND");
        return;
    }
    int Found = 0;
    FIND(DIRSLASH(ADDDIR(Base)), Mask, Found);
}

std::string ArcType(const std::string& Archive) {
    return STRUPPER(JUSTFILEEXT(Archive)).substr(0, 4);
}

void CMDZIP(std::string Arg) {
    std::string Archive = GETPARAM(Arg);
    std::string Mask = GETPARAM(Arg);
    if (Mask.empty()) Mask = "*";
    if (Archive.empty() || JUSTFILEEXT(Archive).empty() || HasWild(Archive)) {
        ShowHelp("ZIP");
        return;
    }
    std::string Result;
    EXECUTEARCHIVE(Result, CurDir, ADDDIR(Archive), ArcType(Archive), Mask, 1);
    CMDCD(CurDir);
}

void CMDUNZIP(std::string Arg) {
    std::string Archive = GETPARAM(Arg);
    std::string Mask = GETPARAM(Arg);
    std::string Folder = GETPARAM(Arg);
    if (Mask.empty()) Mask = "*";
    if (Folder.empty()) Folder = CurDir;
    if (Archive.empty()) {
        ShowHelp("UNZIP");
        return;
    }
    std::string Result;
    EXECUTEARCHIVE(Result, ADDDIR(Folder), ADDDIR(Archive), ArcType(Archive), Mask, 2);
    CMDCD(CurDir);
}

void CMDDOOR(const std::string& Arg) {
    if (Arg.empty()) {
        ShowHelp("DOOR");
        return;
    }
    Out("|CR|12WARNING: Running a program not designed to be a BBS door could cause the");
    IO().OUTRAWLN("");
    IO().OUTRAW("         session to lock up with a stuck process.  Use this command carefully!");
    if (!IO().GETYN("|CR|09Execute on Node |ND? |11", false)) return;
    IO().ANSICOLOR(7);
    EXECUTEDOOR(false, false, Arg);
    CMDCD(CurDir);
}

void AfterEditor() {
    IO().ANSICOLOR(7);
    IO().ANSICLEAR();
}

void Python(bool Three, const std::string& Arg, const char* Verb) {
    if (Arg.empty()) {
        ShowHelp(Verb);
        return;
    }
    CMDCD(BBSCFG.SystemPath.str());
    SESSIONLINKS->ExecutePython(Three, ADDDIR(Arg));
    CMDCD(CurDir);
}

void Run(const std::string& Verb, const std::string& Arg) {
    TFileBaseLink* Files = SESSION->FileBase;
    if (Verb == "ANSI") {
        EDITANSIFILE(false, true, ADDDIR(Arg));
        AfterEditor();
    } else if (Verb == "BYE") SESSION->CLOSESESSION(0);
    else if (Verb == "CD") {
        if (Arg.empty()) ShowHelp("CD");
        else CMDCD(Arg);
    } else if (Verb == "CHAT") PAGEUSERFORCHAT(0);
    else if (Verb == "CLS") IO().ANSICLEAR();
    else if (Verb == "CONFIG") {
        MENULINKS->ConfigMainMenu();
        AfterEditor();
    } else if (Verb == "COPY" || Verb == "CP") CMDCOPY(Arg, 0);
    else if (Verb == "DATE") Out("|CR|07Current date is|08: |15" + FORMATDATE(DATEDOS2DT(CURDATEDOS()), "DDD, NNN DD YYYY"));
    else if (Verb == "DEL" || Verb == "RM") CMDDEL(Arg);
    else if (Verb == "DIR" || Verb == "LS") CMDDIR(Arg);
    else if (Verb == "DISKINFO") DISKINFO();
    else if (Verb == "EDIT" || Verb == "NANO" || Verb == "NOTEPAD") {
        EDITTEXTFILE(false, true, ADDDIR(Arg), false);
        AfterEditor();
    } else if (Verb == "DOOR") CMDDOOR(Arg);
    else if (Verb == "FIND") CMDFIND(Arg);
    else if (Verb == "HELP" || Verb == "?") HELP(STRUPPER(Arg));
    else if (Verb == "KICK") {
        int64_t Node = STRS2I(Arg);
        bool Number = !Arg.empty() && Arg.find_first_not_of("0123456789") == std::string::npos;
        if (!Number || Node == 0) ShowHelp("KICK");
        else if (IO().GETYN("|CR|12Kick user on node " + Arg + "? ", false))
            SEND_NODE_MESSAGE(13, Arg + ";K", 0);
    } else if (Verb == "MASSUL") {
        if (Files) Files->MASSUPLOAD();
    } else if (Verb == "MD" || Verb == "MKDIR") {
        if (Arg.empty()) ShowHelp("MKDIR");
        else if (::mkdir(ADDDIR(Arg).c_str(), DirPermShared) != 0) ErrorLine(IOCODEFROMERRNO(errno));
    } else if (Verb == "MOVE" || Verb == "MV") CMDCOPY(Arg, 1);
    else if (Verb == "KPL") {
        if (Arg.empty()) ShowHelp("KPL");
        else SESSIONLINKS->ExecuteKPL(SESSION, ADDDIR(Arg), false);
    } else if (Verb == "MSG") SEND_NODE_MESSAGE(3, "", 0);
    else if (Verb == "PYTHON2") Python(false, Arg, "PYTHON2");
    else if (Verb == "PYTHON3") Python(true, Arg, "PYTHON3");
    else if (Verb == "RD" || Verb == "RMDIR") {
        if (Arg.empty()) ShowHelp("RMDIR");
        else if (::rmdir(ADDDIR(Arg).c_str()) != 0) ErrorLine(IOCODEFROMERRNO(errno));
        else Out("|CR|10Directory removed");
    } else if (Verb == "RECEIVE") {
        if (JUSTFILE(Arg).empty()) ShowHelp("RECEIVE");
        else if (Files && Files->SELECTPROTOCOL(true, false, ' ') != 'Q')
            Files->EXECUTEPROTOCOL(1, ADDDIR(Arg), false);
    } else if (Verb == "RECYCLE") {
        SESSION->Recycle = 1;
        SESSION->CLOSESESSION(0);
    } else if (Verb == "REN" || Verb == "RENAME" || Verb == "RN") CMDCOPY(Arg, 2);
    else if (Verb == "SEND") {
        if (Arg.empty()) ShowHelp("SEND");
        else if (Files) Files->SENDFILE(ADDDIR(Arg));
    } else if (Verb == "SNOOP") NODESNOOP();
    else if (Verb == "TIME")
        Out("|CR|07Current time is|08: |15" + TIMEDOS2STR(CURDATEDOS(), 1) + " " + GETTIMEZONESTR(false));
    else if (Verb == "TYPE" || Verb == "CAT") {
        if (Arg.empty()) ShowHelp("TYPE");
        else IO().OUTFILE(ADDDIR(Arg), true, 0, false, true, true);
    } else if (Verb == "UNZIP") CMDUNZIP(Arg);
    else if (Verb == "VER") VERSION();
    else if (Verb == "VIEW") {
        if (Arg.empty()) ShowHelp("VIEW");
        else if (Files) {
            Files->ARCHIVEVIEW(ADDDIR(Arg), true);
            AfterEditor();
        }
    } else if (Verb == "WHO") WHOSONLINE(false);
    else if (Verb == "ZIP") CMDZIP(Arg);
    else Out("|CR|12Bad command or syntax: Type HELP for reference");
}

}  // namespace

void KELVOXDOS() {
    if (!SESSION || !SESSION->IO) return;
    CurDir = BBSCFG.SystemPath.str();
    VERSION();
    Out("|CR|07Type HELP or ? for a list of supported commands");
    while (!Ending()) {
        CurDir = DIRCURRENT();
        Out("|CR|01[|09" + CurDir + "|01] |07");
        const int Width = std::max(1, 78 - int(CONSOLE ? CONSOLE->CursorX : 1));
        std::string Line = IO().GETINPUT(uint8_t(std::min(Width, 255)), 255, 1, "");
        if (Ending()) break;
        if (!Line.empty()) SESSION->LOG(1, "KDOS: " + Line);
        if (STRUPPER(Line.substr(0, 3)) == "CD/") Line.insert(2, " ");
        auto Space = Line.find(' ');
        std::string Verb = STRUPPER(Line.substr(0, Space));
        std::string Arg = Space == std::string::npos ? "" : STRSTRIPB(Line.substr(Space + 1), ' ');
        if (Verb.empty()) continue;
        if (Verb == "EXIT") break;
        if (Verb.size() >= 2 && Verb[0] >= 'A' && Verb[0] <= 'Z' && Verb[1] == ':') {
            CMDCD(Verb);
            continue;
        }
        Run(Verb, Arg);
    }
    CMDCD(BBSCFG.SystemPath.str());
}
