#include "data/BBS_NODEINFO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output_Linux.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"

// ===== Node files ===========================================================

namespace {

constexpr uint16_t NodeRecSize = sizeof(CHATREC);
constexpr uint16_t NodeMsgRecSize = sizeof(RECNODEMESSAGE);

bool IsNotFound(int32_t Code) { return Code == IO_FILENOTFOUND || Code == 110; }

}  // namespace

std::string NODEFILENAME(uint16_t Node) {
    return BBSCFG.DataPath.str() + "chat" + STRI2S(Node) + ".dat";
}

std::string NODETEMPPATH(uint16_t Node) {
    return BBSCFG.SystemPath.str() + "temp" + STRI2S(Node) + "/";
}

std::string SNOOPFOLDER() { return BBSCFG.DataPath.str(); }

namespace {

bool IsStale(const CHATREC* Rec, int64_t AgeSeconds, int32_t) { return NODEFILESTALE(Rec, AgeSeconds); }

int OpenToRead(const std::string& Name) {
    int fd;
    do fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The record at the start of an open node file; false when it is short.
bool ReadRecord(int Fd, CHATREC& Rec) {
    ssize_t n;
    do n = ::pread(Fd, &Rec, sizeof Rec, 0);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof Rec);
}

}  // namespace

bool NODEFILESTALE(const CHATREC* Rec, int64_t AgeSeconds) {
    if (!Rec) return AgeSeconds >= 60;
    return !NODEPROCESSRUNNING(Rec->ProcessID);
}

int READNODEFILE(uint16_t Node, CHATREC& Rec, int64_t* AgeSeconds) {
    const int fd = OpenToRead(NODEFILENAME(Node));
    if (fd < 0) return -1;
    struct stat st {};
    if (AgeSeconds) *AgeSeconds = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(::time(nullptr) - st.st_mtime) : 0;
    const bool whole = ReadRecord(fd, Rec);
    ::close(fd);
    return whole ? 1 : 0;
}

bool ERASENODEFILEIF(uint16_t Node, bool (*Test)(const CHATREC*, int64_t, int32_t), int32_t Data, int32_t* Pid) {
    const std::string name = NODEFILENAME(Node);
    // A reader or the node itself holds the file only for a moment, and a
    // node searching for a free slot must not wait long on each.
    const TFileHold hold(name, O_RDONLY, false, 10, 20);
    struct stat opened {};
    if (!hold.Held() || ::fstat(hold.Fd, &opened) != 0) return false;
    CHATREC rec{};
    const bool whole = ReadRecord(hold.Fd, rec);
    const int64_t age = static_cast<int64_t>(::time(nullptr) - opened.st_mtime);
    if (Pid) *Pid = whole ? rec.ProcessID : 0;
    return Test(whole ? &rec : nullptr, age, Data) && ::unlink(name.c_str()) == 0;
}

bool NODEFILEINUSE(uint16_t Node) {
    CHATREC rec{};
    int64_t age = 0;
    const int got = READNODEFILE(Node, rec, &age);
    if (got < 0) return FILEEXIST(NODEFILENAME(Node));  // there, yet not for us to read
    return !NODEFILESTALE(got ? &rec : nullptr, age);
}

int CREATENODEFILE(uint16_t Node, const CHATREC& Info) {
    std::string name = NODEFILENAME(Node);
    // The exclusive create is the node lock: of two processes starting at
    // once only one makes the file.
    int fd;
    do fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, FilePermShared);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int err = 0;
    const int64_t put = WriteFully(fd, reinterpret_cast<const char*>(&Info), sizeof Info, err);
    if (put != static_cast<int64_t>(sizeof Info) && err == 0) err = EIO;
    if (::close(fd) != 0 && err == 0) err = errno;
    // A node file without its record would lock the node with garbage.
    if (err != 0) ::unlink(name.c_str());
    return err;
}

uint16_t ALLOCATENODEFILE(uint16_t First, uint16_t Last, const CHATREC& Info, int& Err, int32_t* StalePid) {
    Err = 0;
    if (StalePid) *StalePid = 0;
    for (uint32_t n = First; n <= Last; ++n) {
        const uint16_t node = static_cast<uint16_t>(n);
        Err = CREATENODEFILE(node, Info);
        int32_t pid = 0;
        // Left by a node that died: erased, and the node is free once more
        // (unless another starting node was quicker).
        if (Err == EEXIST && ERASENODEFILEIF(node, IsStale, 0, &pid)) {
            Err = CREATENODEFILE(node, Info);
            if (Err == 0 && StalePid) *StalePid = pid > 0 ? pid : -1;
        }
        if (Err == 0) return node;
        // No permission, a full disk, a read-only folder: no other node
        // would fare better.
        if (Err != EEXIST) break;
    }
    return 0;
}

bool ERASENODEFILE(uint16_t Node) {
    std::string name = NODEFILENAME(Node);
    for (int tries = 0; tries < 5; ++tries) {
        if (FILEERASE(name) || IsNotFound(IOCODE)) return true;
        if (tries < 4) WAITMS(200);
    }
    return false;
}

bool WRITENODESTATUS(uint16_t Node, const CHATREC& Info, int32_t& Code) {
    TBinFile f(NODEFILENAME(Node));
    if (!IORESET(f, NodeRecSize, fmRWDenyNone)) {
        Code = IOCODE;
        return false;
    }
    bool ok = IOWRITE(f, &Info);
    Code = IOCODE;
    f.Close();
    if (!ok) return false;
    APPENDTEXT(BBSCFG.SemaphorePath.str() + "nodeinfo.now", std::string(1, '\0'));
    return true;
}

bool UPDATENODERECORD(CHATREC& Info, const std::string& Action, bool Force,
                      const TNodeStatusFacts& Facts) {
    Info.Updated = static_cast<int32_t>(Facts.Now);
    Info.ConnType = Facts.ConnType;
    Info.ServerML = Facts.ServerML;
    Info.ServerSL = Facts.ServerSL;
    Info.ProcessID = Facts.ProcessID;
    std::string action = Action.substr(0, 40);
    if (!action.empty()) {
        if (!Force && Info.Active && Info.Action == action) return false;
        Info.Active = 1;
        Info.Handle = Facts.Handle;
        Info.Location = Facts.City;
        Info.Action = action;
        Info.Gender = Facts.Gender;
        // A birth date in the future or long ago must not wrap the byte.
        int32_t age = DAYSAGO(Facts.Birthday, 1) / 365;
        Info.Age = static_cast<uint8_t>(age < 0 ? 0 : age > 255 ? 255 : age);
        Info.ConnName = Facts.ConnName;
    } else {
        Info.Active = 0;
        Info.Invisible = 0;
        Info.Available = 0;
        Info.Age = 0;
        Info.Gender = '?';
    }
    return true;
}

bool NODESHOWN(const CHATREC& Info, bool SeeInvisible) {
    return Info.Active && (!Info.Invisible || SeeInvisible);
}

bool APPENDNODEMESSAGE(uint16_t Node, const RECNODEMESSAGE& Msg) {
    TBinFile f(NODETEMPPATH(Node) + "chat.tmp");
    if (!IORESET(f, NodeMsgRecSize, fmRWExclusive)) {
        // Only a queue that is not there is made; one that another node holds
        // (or that cannot be opened otherwise) is never emptied.
        if (IOCODE != IO_FILENOTFOUND) return false;
        bool created = false;
        if (!IOOPENCREATE(f, NodeMsgRecSize, fmRWExclusive, created)) return false;
    }
    // Append after the last whole record: a torn record left by a crash is
    // overwritten rather than shifting every later message.
    bool ok = IOSEEK(f, f.FileSize()) && IOWRITE(f, &Msg);
    int32_t code = IOCODE;
    f.Close();
    IOCODE = code;
    return ok;
}

bool TAKENODEMESSAGE(const std::string& TempPath, RECNODEMESSAGE& Msg) {
    TBinFile f(TempPath + "chat.tmp");
    if (!IORESET(f, NodeMsgRecSize, fmRWExclusive)) return false;
    if (f.FileSize() < 1) return false;
    RECNODEMESSAGE m;
    if (!IOREAD(f, &m)) return false;
    KILLRECORD(f, 1, NodeMsgRecSize);
    Msg = m;
    return true;
}

bool TAKEALLNODEMESSAGES(const std::string& TempPath, std::vector<RECNODEMESSAGE>& Msgs) {
    Msgs.clear();
    TBinFile f(TempPath + "chat.tmp");
    if (!IORESET(f, NodeMsgRecSize, fmRWExclusive)) return false;
    const int64_t count = f.FileSize();
    if (count > 0) {
        Msgs.resize(static_cast<std::size_t>(count));
        int32_t read = 0;
        IOBLOCKREAD(f, Msgs.data(), static_cast<int32_t>(count), read);
        Msgs.resize(static_cast<std::size_t>(std::max<int32_t>(read, 0)));
    }
    // Emptied while still held: a sender waits for the hold and appends to
    // the empty queue afterwards.
    if (f.FileSizeBytes() > 0 && IOSEEK(f, 0)) f.Truncate();
    f.Close();
    return true;
}

bool SPLITNODEMESSAGEDATA(const std::string& Data, int64_t& Node, std::string& Text) {
    std::size_t semi = Data.find(';');
    if (semi == std::string::npos) return false;
    Node = STRS2I(Data.substr(0, semi));
    Text = Data.substr(semi + 1);
    return true;
}

// ===== Node session =========================================================

TNodeInfoSession* NODEINFOSESSION = nullptr;

namespace {

// Theme prompts of this unit.
constexpr uint16_t PromptMessageAborted = 109;
constexpr uint16_t PromptWhoHeader = 138;
constexpr uint16_t PromptWhoLine = 139;
constexpr uint16_t PromptWhoFooter = 140;
constexpr uint16_t PromptMessageHeader = 144;
constexpr uint16_t PromptMessageReply = 145;
constexpr uint16_t PromptWhichNode = 146;
constexpr uint16_t PromptNotOnline = 147;
constexpr uint16_t PromptEnterMessage = 148;
constexpr uint16_t PromptNoticeHeader = 179;
constexpr uint16_t PromptNoticeFooter = 180;
constexpr uint16_t PromptWhoFree = 268;
constexpr uint16_t PromptReplyText = 360;
constexpr uint16_t PromptNotAvailable = 395;
constexpr uint16_t PromptChatPage = 485;

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;

// Kinds that a single addressed node must be available for.
bool NeedsAvailable(uint8_t MsgType) {
    switch (MsgType) {
        case 1: case 2: case 4: case 5: case 6: case 7: case 9: case 13:
            return false;
        default:
            return true;
    }
}

void ShowNodeLine(TNodeInfoSession& S, uint16_t Node, bool SeeInvisible) {
    CHATREC rec;
    S.PromptInfo(1) = STRI2S(Node);
    if (!GETCHATRECORD(Node, rec) || !NODESHOWN(rec, SeeInvisible)) {
        S.OUTFULLLN(S.GETPROMPT(PromptWhoFree));
        return;
    }
    ++S.OnlineCount();
    S.PromptInfo(2) = rec.Handle.str();
    S.PromptInfo(3) = rec.Action.str();
    S.PromptInfo(4) = rec.Location.str();
    S.PromptInfo(5) = S.GETCONNTYPE(rec.ConnType);
    S.PromptInfo(6) = std::string(1, rec.Gender);
    S.PromptInfo(7) = STRI2S(rec.Age);
    S.PromptInfo(8) = S.OUTYN(rec.Available != 0);
    S.OUTFULLLN(S.GETPROMPT(PromptWhoLine));
}

// The reply choice of a message that may be answered.
void AnswerMessage(TNodeInfoSession& S, const RECNODEMESSAGE& Msg) {
    std::string question = S.GETPROMPT(PromptMessageReply);
    std::string keys = question.substr(0, 2);
    question = question.size() > 3 ? question.substr(3) : std::string();
    S.OUTFULLLN(S.GETPROMPT(PromptMessageHeader) + "|CR" + Msg.Text.str());
    S.OUTFULL(question);
    uint8_t key = S.ONEKEY(keys + static_cast<char>(KeyEnter), true);
    if (keys.size() >= 1 && key == static_cast<uint8_t>(keys[0])) {
        S.OUTFULL(S.GETPROMPT(PromptReplyText));
        std::string reply = S.GETINPUT(75, 245, 11, "");
        if (!reply.empty())
            SEND_NODE_MESSAGE(NodeMsgMessage, STRI2S(Msg.FromNode) + ";" + reply, 0);
    } else if (keys.size() >= 2 && key == static_cast<uint8_t>(keys[1])) {
        S.PAGEUSERFORCHAT(Msg.FromNode);
    }
}

void AnswerChat(TNodeInfoSession& S, const RECNODEMESSAGE& Msg) {
    SEND_NODE_MESSAGE(NodeMsgChatAnswer,
                      STRI2S(Msg.FromNode) + ";" + STRI2S(S.Graphics() == 1 ? 1 : 0), 0);
}

void StartSnoop(TNodeInfoSession& S) {
    TPipe* pipe = S.Pipe();
    if (pipe && pipe->CREATEPIPE()) pipe->WAITFORPIPE(0);
}

void EndSnoop(TNodeInfoSession& S) {
    TPipe* pipe = S.Pipe();
    if (pipe && pipe->Connected) pipe->DISCONNECT();
}

bool NodeActive(uint16_t Node) {
    CHATREC rec;
    return GETCHATRECORD(Node, rec) && rec.Active;
}

}  // namespace

void SETNODEACTION(const std::string& Action, bool Force) {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return;
    const RECUSER& user = s->ThisUser();
    TNodeStatusFacts facts;
    facts.Handle = user.Handle.str();
    facts.City = user.City.str();
    facts.Gender = user.Gender;
    facts.Birthday = user.Birthday;
    facts.ConnType = s->ConnType();
    facts.ServerML = s->ServerML();
    facts.ServerSL = s->ServerSL();
    facts.ProcessID = static_cast<int32_t>(::getpid());
    facts.Now = CURDATEUNIX();
    // Only a record that changes needs the connection name.
    CHATREC& info = s->NodeInfo();
    if (!Action.empty()) facts.ConnName = s->GETCONNTYPE(facts.ConnType);
    if (!UPDATENODERECORD(info, Action, Force, facts)) return;
    int32_t code = 0;
    if (!WRITENODESTATUS(s->NodeNum(), info, code) && s->NodeNum() != 0)
        s->LOGERROR("Cannot write to " + NODEFILENAME(s->NodeNum()) + ". Code=" + STRI2S(code) +
                    ", PID=" + STRI2S(facts.ProcessID));
}

void WHOSONLINE(bool CountOnly) {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return;
    s->OnlineScan() = 1;
    s->OnlineCount() = 0;
    s->OnlineScanTime() = CURDATEUNIX();
    bool seeInvisible = s->ACCESS(BBSCFG.SeeInvisibleACS.str());
    if (CountOnly) {
        CHATREC rec;
        for (uint16_t n = 1; n <= BBSCFG.MaxNodes; ++n)
            if (GETCHATRECORD(n, rec) && NODESHOWN(rec, seeInvisible)) ++s->OnlineCount();
    } else {
        s->AllowPause() = 1;
        s->PausePtr() = 1;
        s->OUTFULLLN(s->GETPROMPT(PromptWhoHeader));
        for (uint16_t n = 1; n <= BBSCFG.MaxNodes && !s->ShutDown(); ++n) {
            ShowNodeLine(*s, n, seeInvisible);
            if (s->AllowPause() && s->PausePtr() >= s->ScreenRows()) {
                char c = s->MOREPROMPT();
                if (c == 'C') s->AllowPause() = 0;
                else if (c == 'N') break;
            }
        }
        s->OUTFULL(s->GETPROMPT(PromptWhoFooter));
    }
    s->OnlineScan() = 0;
}

uint8_t ASKNODENUMBER(const std::string& Prompt) {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return 0;
    std::string keys = std::string(1, static_cast<char>(KeyEnter)) + "?Q";
    while (!s->ShutDown()) {
        s->OUTFULL(Prompt);
        uint8_t key = s->ONEKEYRANGE(keys, 1, BBSCFG.MaxNodes);
        if (key == 0) return static_cast<uint8_t>(s->RangeValue());
        if (key == '?') {
            WHOSONLINE(false);
            continue;
        }
        if (key == KeyEnter || key == 'Q') return 0;
    }
    return 0;
}

void SEND_NODE_MESSAGE(uint8_t MsgType, const std::string& Data, uint8_t Room) {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return;
    const bool interactive = Data.empty();
    int64_t target = 0;
    std::string text;
    if (interactive) {
        target = ASKNODENUMBER(s->GETPROMPT(PromptWhichNode));
        // Nothing chosen: the interactive send never turns into a broadcast.
        if (target == 0) return;
        if (target > BBSCFG.MaxNodes) {
            s->OUTFULLLN(s->GETPROMPT(PromptNotOnline));
            return;
        }
    } else if (!SPLITNODEMESSAGEDATA(Data, target, text) || target < 0 || target > 255) {
        return;
    }
    const bool single = target != 0;
    uint16_t first = single ? static_cast<uint16_t>(target) : 1;
    uint16_t last = single ? static_cast<uint16_t>(target) : BBSCFG.MaxNodes;
    // A broadcast answer request goes out as a notice and not to ourselves.
    bool skipOwn = false;
    uint8_t type = MsgType;
    if (!single && type == NodeMsgMessage) {
        type = NodeMsgNotice;
        skipOwn = true;
    }
    for (uint32_t n = first; n <= last && !s->ShutDown(); ++n) {
        if (skipOwn && n == s->NodeNum()) continue;
        CHATREC rec;
        // A node nobody has started has no node file: for one node asked
        // for by number that is "not in use" too, never silence.
        const bool have = GETCHATRECORD(static_cast<uint16_t>(n), rec);
        if (!have && !single) continue;
        if (single && (!have || !rec.Active)) {
            s->OUTFULLLN(s->GETPROMPT(PromptNotOnline));
            return;
        }
        if (single && !rec.Available && NeedsAvailable(type)) {
            s->OUTFULLLN(s->GETPROMPT(PromptNotAvailable));
            return;
        }
        if (!rec.Active || (!rec.Available && !rec.InChat)) continue;
        if (interactive) {
            s->PromptInfo(1) = rec.Handle.str();
            s->PromptInfo(2) = STRI2S(n);
            s->OUTFULL(s->GETPROMPT(PromptEnterMessage));
            text = s->GETINPUT(75, 245, 11, "");
            // Nothing typed: nothing goes out, and the caller reads why.
            if (text.empty()) {
                if (!s->ShutDown()) s->OUTFULLLN(s->GETPROMPT(PromptMessageAborted));
                return;
            }
        }
        RECNODEMESSAGE msg;
        std::memset(&msg, 0, sizeof msg);
        msg.FromNode = s->NodeNum();
        msg.FromUser = s->ThisUser().Handle.view();
        msg.ToUser = rec.Handle.view();
        msg.Text = text;
        msg.MsgType = type;
        msg.Room = Room;
        APPENDNODEMESSAGE(static_cast<uint16_t>(n), msg);
    }
}

bool CHECKNODEMESSAGES() {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return false;
    // Before the node has its temp folder there is no queue to look at (the
    // one-shot editors read keys before a node is allocated).
    const std::string temp = s->TempPath();
    RECNODEMESSAGE msg;
    if (temp.empty() || !TAKENODEMESSAGE(temp, msg)) return false;
    s->InNodeMsg() = 1;
    auto screen = std::make_unique<TBUFFERIMAGEREC>();
    s->GETSCREENIMAGE(*screen);
    // What is shown never mixes with the menu or the field it interrupts:
    // on ANSI it gets a clear screen, on plain text a fresh line; the saved
    // screen comes back afterwards.
    auto freshScreen = [s]() {
        if (s->Graphics() == 1)
            s->OUTFULL("|CL");
        else
            s->OUTRAW("\r\n");
    };
    s->PromptInfo(1) = msg.FromUser.str();
    s->PromptInfo(2) = STRI2S(msg.FromNode);
    s->PromptInfo(3) = msg.Text.str();
    // The pager tells its graphics mode in the text: a split-screen chat
    // needs both sides on ANSI.
    const bool split = STRS2I(msg.Text.str()) > 0 && s->Graphics() == 1;
    switch (msg.MsgType) {
        case NodeMsgNotice:
            freshScreen();
            s->OUTFULLLN(s->GETPROMPT(PromptNoticeHeader) + msg.Text.str());
            s->PURGEINPUTBUFFER();
            s->OUTFULL(s->GETPROMPT(PromptNoticeFooter));
            break;
        case NodeMsgMessage:
            freshScreen();
            AnswerMessage(*s, msg);
            break;
        case NodeMsgChatAsk:
            freshScreen();
            if (s->GETYN(s->GETPROMPT(PromptChatPage), true)) {
                AnswerChat(*s, msg);
                s->OPENUSERCHAT(split, false, msg.FromNode, msg.FromUser.str());
            }
            break;
        case NodeMsgChatForce:
            AnswerChat(*s, msg);
            s->OPENUSERCHAT(split, true, msg.FromNode, msg.FromUser.str());
            break;
        case NodeMsgChatAnswer:
            s->OPENUSERCHAT(split, false, msg.FromNode, msg.FromUser.str());
            break;
        default:
            // Teleconference kinds are read by the teleconference itself.
            // Nothing was shown, so nothing is put back: on plain text that
            // would send the whole screen again.
            NODECONTROLMESSAGE(msg.MsgType);
            s->InNodeMsg() = 0;
            return true;
    }
    s->REMOTERESTORE(*screen);
    s->InNodeMsg() = 0;
    return true;
}

bool NODECONTROLMESSAGE(uint8_t MsgType) {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return false;
    switch (MsgType) {
        case NodeMsgSnoopStart: StartSnoop(*s); return true;
        case NodeMsgSnoopEnd: EndSnoop(*s); return true;
        case NodeMsgLeave: s->CLOSESESSION(0); return true;
        default: return false;
    }
}

void NODESNOOP() {
    TNodeInfoSession* s = NODEINFOSESSION;
    if (!s) return;
    uint8_t node = ASKNODENUMBER("|CR|09Snoop which node? (|11?|09/|11List|09): |14");
    if (node == 0) return;
    s->OUTFULL("|CR|15Requesting snoop on node " + STRI2S(node));
    s->BUFFLUSH();
    SEND_NODE_MESSAGE(NodeMsgSnoopStart, STRI2S(node) + ";S", 0);

    auto pipe = std::make_unique<TPipe>(SNOOPFOLDER(), true, node);
    if (!pipe->CONNECTPIPE(600)) {
        s->OUTFULL("|CRUnable to establish a session.");
        return;
    }
    s->OUTFULL("|CLSnoop session active: ESCAPE to Quit");
    s->BUFFLUSH();
    WAITMS(2000);
    auto buffer = std::make_unique<char[]>(8192);
    int32_t check = TIMERSET(300);
    while (pipe->Connected && !s->ShutDown()) {
        int32_t count = 0;
        if (pipe->DATAWAITING()) pipe->READFROMPIPE(buffer.get(), 8192, count);
        if (count > 0) {
            s->OUTRAW(std::string(buffer.get(), static_cast<std::size_t>(count)));
            s->BUFFLUSH();
        } else {
            WAITMS(200);
        }
        if (TIMERUP(check)) {
            if (s->INKEY(0) == KeyEscape || !NodeActive(node)) break;
            check = TIMERSET(300);
        }
    }
    if (NodeActive(node)) SEND_NODE_MESSAGE(NodeMsgSnoopEnd, STRI2S(node) + ";L", 12);
    pipe->DISCONNECT();
    pipe.reset();
    s->OUTFULL("|15|16|CLSnoop session ended.");
}
