// KPL_Execute: the script entry, the engine's life and the loader.
#include "script/KPL_Execute.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "script/KPL_Code.h"
#include "script/KPL_Objects.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Indexed by ErrorCode, so the order is fixed and GETERRORMSG's upper bound of 10 must grow with
// the table. Entries ending in a colon expect ErrorText to follow.
const char* const ErrorMessages[] = {
    "",
    "Unexpected end of file",
    "Invalid executable: ",
    "Version mismatch. Script:",
    "Unknown Token: ",
    "Unable to initialize variable",
    "Division by zero",
    "Parsing error",
    "Too many open classes",
    "Invalid class type: ",
    "Invalid class handle",
};

// The first word of a command and the rest from its second word on.
void SplitCommand(const std::string& Command, std::string& Name, std::string& Rest) {
    // Spaces between the two parts are dropped, but later ones stay: "menu  a  b" gives "menu" and
    // "a  b".
    std::string C = STRSTRIPL(Command, ' ');
    auto Space = C.find(' ');
    if (Space == std::string::npos) {
        Name = C;
        Rest.clear();
        return;
    }
    Name = C.substr(0, Space);
    auto Next = C.find_first_not_of(' ', Space);
    Rest = Next == std::string::npos ? "" : C.substr(Next);
}

// "menu" becomes "menu.kpx", while a name holding a dot keeps its form and one holding a slash
// skips the theme search. The order is the session theme, its fallback, then the default theme.
// That last path is returned without an existence test, so EXECUTE's size check has to catch a
// missing file.
std::string ResolveName(std::string Name) {
    if (Name.find('.') == std::string::npos) Name += ".kpx";
    if (Name.find('/') != std::string::npos || SESSION == nullptr) return Name;
    const std::string Themes = BBSCFG.ThemePath.str();
    const RECTHEME& T = SESSION->Theme;
    std::string Own = Themes + T.FileName.str() + "/scripts/" + Name;
    if (FILEEXIST(Own)) return Own;
    if (!T.ScriptFallback.empty()) {
        std::string Fallback = Themes + T.ScriptFallback.str() + "/scripts/" + Name;
        if (FILEEXIST(Fallback)) return Fallback;
    }
    if (T.DefScript) return Themes + BBSCFG.DefaultTheme.str() + "/scripts/" + Name;
    return Name;
}

// Buf needs 256 bytes: one for the length and up to 255 of text. Longer text is cut, and bytes
// past the new length keep their old contents.
void PutPString(uint8_t* Buf, const std::string& Text) {
    std::size_t Len = std::min<std::size_t>(Text.size(), 255);
    Buf[0] = static_cast<uint8_t>(Len);
    std::memcpy(Buf + 1, Text.data(), Len);
}

}  // namespace

TInterpEngine::TInterpEngine(void* Owner_) : Owner(Owner_) {}

TInterpEngine::~TInterpEngine() {
    FREEVARS(0);
    for (auto& Slot : Classes) {
        Slot.Object.reset();
        Slot.Kind = 0;
    }
    // Descriptor 0 is valid, so only negative values mark a slot with nothing to close.
    for (auto& F : Files)
        if (F.Fd >= 0) ::close(F.Fd);
}

void TInterpEngine::ERROR(uint8_t Code_, const std::string& Text) {
    // The first error wins, so follow-on failures while the interpreter unwinds can't hide the
    // cause.
    if (ErrorCode != 0) return;
    ErrorCode = Code_;
    ErrorText = Text.substr(0, 255);
}

std::string TInterpEngine::GETERRORMSG() const {
    if (ErrorCode == 0 || ErrorCode > 10) return "";
    std::string Msg = ErrorMessages[ErrorCode];
    if (ErrorCode == 3)
        return Msg + ErrorText + " / Kelvox:" + std::string(kpx::Header, kpx::HeaderSize);
    return Msg + ErrorText;
}

bool TInterpEngine::Stopped() const {
    return ErrorCode != 0 || ExitFlag != 0 || (SESSION != nullptr && SESSION->ShutDown != 0);
}

uint8_t TInterpEngine::GETTOKEN() {
    if (Position < 0 || Position >= DataSize) {
        ERROR(1, "");
        // Position advances even on failure, so a following STEPBACK returns to where the read
        // began.
        ++Position;
        CurToken = 0;
        return 0;
    }
    CurToken = Code[static_cast<std::size_t>(Position++)];
    return CurToken;
}

uint16_t TInterpEngine::GETWORD() {
    if (Position < 0 || Position + 2 > DataSize) {
        ERROR(1, "");
        Position += 2;
        CurWord = 0;
        return 0;
    }
    auto P = static_cast<std::size_t>(Position);
    // Words are stored low byte first: 0x34 0x12 reads as 0x1234. With a single byte left the read
    // fails as a whole, yet still moves on by two.
    CurWord = static_cast<uint16_t>(Code[P] | Code[P + 1] << 8);
    Position += 2;
    return CurWord;
}

void TInterpEngine::STEPBACK() {
    if (Position > 0) --Position;
}

void TInterpEngine::RUNLOADED(int64_t MaxStatements, bool KeepVariables) {
    DataSize = static_cast<int32_t>(Code.size());
    StatementBudget = MaxStatements;
    // The built-ins must be registered before Vars.size() is taken below, so that the main block's
    // scope starts above them. SIZE_MAX puts the base beyond any entry, which leaves the script's
    // variables in the table.
    INITPROCEDURES(0);
    Position = kpx::HeaderSize;
    EXECUTEBLOCK(KeepVariables ? SIZE_MAX : Vars.size());
}

uint8_t TInterpEngine::EXECUTE(const std::string& Command) {
    if (Command.empty()) return 0;
    Vars.clear();
    NextId = 0;
    MenuOutcome = 0;
    ExitFlag = HaltFlag = LeaveFlag = 0;

    TBBSIO* IO = SESSION ? SESSION->IO : nullptr;
    TBBSUser* User = SESSION ? SESSION->User : nullptr;
    if (IO) {
        Saved[0] = IO->AllowMCI;
        Saved[1] = IO->AllowArrow;
        Saved[2] = IO->NoFlush;
        IO->AllowArrow = 1;
        IO->NoFlush = 0;
    }
    if (User) Saved[3] = User->IgnoreGroup;
    // Every return from here on has to call this, or the script's changes to the session's input
    // and output settings would outlive the run.
    auto Restore = [&] {
        if (IO) {
            IO->AllowMCI = Saved[0];
            IO->AllowArrow = Saved[1];
            IO->NoFlush = Saved[2];
        }
        if (User) User->IgnoreGroup = Saved[3];
    };

    std::string Name;
    SplitCommand(Command, Name, Params);
    PutPString(ParamsVar, Params);
    ScriptPath = ResolveName(Name).substr(0, 255);
    PutPString(PathVar, ScriptPath);

    int64_t Size = FILEBYTESIZE(ScriptPath);
    if (Size < kpx::MinFileSize || Size > kpx::MaxFileSize) {
        // A size of zero or below ends quietly with 0; 1 to 13 bytes or more than 131072 also
        // records error 2.
        if (Size > 0) ERROR(2, ScriptPath);
        Restore();
        return 0;
    }
    std::vector<uint8_t> Buf;
    int Fd = ::open(ScriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    bool Read = false;
    if (Fd >= 0) {
        Buf.resize(static_cast<std::size_t>(Size));
        int Err = 0;
        // A short read counts as a failure, so a partly filled buffer never reaches the
        // interpreter.
        Read = ReadFully(Fd, reinterpret_cast<char*>(Buf.data()), Size, Err) == Size;
        ::close(Fd);
    }
    if (!Read) {
        if (SESSION) SESSION->LOGERROR("Cannot execute: " + ScriptPath);
        Restore();
        return 0;
    }
    // The minimum size of 14 guarantees that all 13 header bytes are there to compare.
    if (std::memcmp(Buf.data(), kpx::Header, kpx::HeaderSize) != 0) {
        ERROR(3, std::string(reinterpret_cast<const char*>(Buf.data()), kpx::HeaderSize));
        Restore();
        return 1;
    }
    if (SESSION) SESSION->LOG(2, "KPL execute: " + ScriptPath);
    Code = std::move(Buf);
    RUNLOADED(StatementLimit);
    Code.clear();
    Restore();
    return static_cast<uint8_t>(1 + MenuOutcome);
}

std::string KPLERRORLINE(const TInterpEngine& Engine, const std::string& Command) {
    std::string Msg = "KPL " + Engine.GETERRORMSG();
    std::string Clean;
    // The version mismatch text carries the header's 0x1a byte, which is dropped here. The cast
    // keeps characters above 127, which would be negative where char is signed.
    for (char C : Msg)
        if (static_cast<uint8_t>(C) >= 32) Clean += C;
    std::string Name, Rest;
    SplitCommand(Command, Name, Rest);
    return Clean + "(" + Name + ")";
}

uint8_t EXECUTEKPL(void* Owner, const std::string& Script, bool /*Switch*/) {
    if (SESSION != nullptr && SESSION->ShutDown != 0) return 0;
    auto Engine = std::make_unique<TInterpEngine>(Owner);
    uint8_t Result = Engine->EXECUTE(Script);
    // Errors raised while the session shuts down are not reported.
    if (Engine->ErrorCode != 0 && (SESSION == nullptr || SESSION->ShutDown == 0) && SESSION) {
        std::string Line = KPLERRORLINE(*Engine, Script);
        // The user sees the message without the script name. Searching from the end keeps a
        // parenthesis inside the message itself.
        std::string Text = Line.substr(0, Line.rfind('('));
        SESSION->LOGERROR(Line);
        if (SESSION->IO) SESSION->IO->OUTFULLLN("|CR|12" + Text + "|DE|DE");
    }
    return Result;
}
