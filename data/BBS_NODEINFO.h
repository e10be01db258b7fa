#pragma once
// BBS_NODEINFO: node status, who is on line, node messages and snoop.
//
// Nodes never talk to each other directly. Each node keeps its status record
// in DataPath + "chat<N>.dat" (the file is also the node lock: it exists from
// allocation to shutdown), queues messages for other nodes in their
// SystemPath + "temp<N>/chat.tmp", and announces status changes by appending
// to SemaphorePath + "nodeinfo.now". Snooping copies a node's output into a
// FIFO in the data folder, which the watching node reads. See
// docs/nodeinfo.md.
//
// The first half works on the files alone and is used by the node start-up
// and by any program. The second half runs in a node session: it reaches the
// session, its terminal and its caller through TNodeInfoSession, which the
// session object provides (data/ does not build on session/).

#include <cstdint>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

class TPipe;
struct TBUFFERIMAGEREC;

// ===== Node files ===========================================================

// Node message kinds (RECNODEMESSAGE.MsgType).
constexpr uint8_t NodeMsgTeleLine = 1;
constexpr uint8_t NodeMsgNotice = 2;
constexpr uint8_t NodeMsgMessage = 3;
constexpr uint8_t NodeMsgTelePrivate = 4;
constexpr uint8_t NodeMsgTeleNotice = 5;
constexpr uint8_t NodeMsgTeleEvent1 = 6;
constexpr uint8_t NodeMsgTeleEvent2 = 7;
constexpr uint8_t NodeMsgChatAsk = 8;
constexpr uint8_t NodeMsgChatForce = 9;
constexpr uint8_t NodeMsgChatAnswer = 10;
constexpr uint8_t NodeMsgSnoopStart = 11;
constexpr uint8_t NodeMsgSnoopEnd = 12;
constexpr uint8_t NodeMsgLeave = 13;

// DataPath + "chat<Node>.dat".
std::string NODEFILENAME(uint16_t Node);
// SystemPath + "temp<Node>/": the node temp folder.
std::string NODETEMPPATH(uint16_t Node);
// The folder of the snoop FIFOs "kelvox_<node>" (the data folder), the same
// for the watched and the watching node.
std::string SNOOPFOLDER();

// A node file is stale when its record names no running node process, or
// when it has stayed shorter than a record for a minute (a node killed, or
// a machine that lost power, between the create and the write). A node
// that dies so must not keep its node taken for ever.
bool NODEFILESTALE(const CHATREC* Rec, int64_t AgeSeconds);
// Reads the record of Node's file as it stands, its process not checked:
// 1 read, 0 the file is shorter than a record, -1 no file that opens.
// AgeSeconds is the time since the file was last written.
int READNODEFILE(uint16_t Node, CHATREC& Rec, int64_t* AgeSeconds = nullptr);
// Erases Node's file when Test passes for it (Rec null for a short file),
// tested under an exclusive hold of the file that still has the name, so a
// node that made the file anew in between keeps it. True when erased.
bool ERASENODEFILEIF(uint16_t Node, bool (*Test)(const CHATREC* Rec, int64_t AgeSeconds, int32_t Data),
                     int32_t Data, int32_t* Pid = nullptr);
// Whether Node is taken by a node file that is not stale.
bool NODEFILEINUSE(uint16_t Node);

// Creates DataPath + "chat<Node>.dat" exclusively (mode 0660) and writes
// Info as its record. 0 when this call made it; otherwise the errno of the
// refusal (EEXIST: the node is in use; EACCES: no permission) or of the
// write (the half-made file is removed again).
int CREATENODEFILE(uint16_t Node, const CHATREC& Info);
// The first node from First to Last whose file CREATENODEFILE makes; 0 when
// none. A stale node file is erased and its node taken; StalePid, when
// given, gets the process id it named (-1 for a file without one, 0 when
// no node file was stale). Err is the errno of the last refusal; any
// refusal other than EEXIST (EACCES, ENOSPC ...) stops the search.
uint16_t ALLOCATENODEFILE(uint16_t First, uint16_t Last, const CHATREC& Info, int& Err,
                          int32_t* StalePid = nullptr);
// Erases the node file: up to 5 tries, 200 ms apart, stopping once it is
// gone. True when no file is left.
bool ERASENODEFILE(uint16_t Node);

// Writes Info over the first record of the existing node file (sharing mode
// 66; the file is never created here) and then appends a line of one NUL to
// SemaphorePath + "nodeinfo.now". False, with Code the open's or the write's
// IOCODE, when the record was not written.
bool WRITENODESTATUS(uint16_t Node, const CHATREC& Info, int32_t& Code);

// What a node status update takes from the session and its caller.
struct TNodeStatusFacts {
    std::string Handle;
    std::string City;
    char Gender = '?';
    int32_t Birthday = 0;     // Julian day number
    std::string ConnName;     // the connection type's display name
    uint8_t ConnType = 0;
    uint16_t ServerML = 65535;
    uint16_t ServerSL = 65535;
    int32_t ProcessID = 0;
    uint32_t Now = 0;         // Unix time of the update
};

// The record side of SETNODEACTION: brings Info up to date for Action (an
// empty action marks the node free). False when nothing changed that needs
// writing: the same action again without Force.
bool UPDATENODERECORD(CHATREC& Info, const std::string& Action, bool Force,
                      const TNodeStatusFacts& Facts);

// Whether a node's record puts it on the who-is-online list.
bool NODESHOWN(const CHATREC& Info, bool SeeInvisible);

// Appends Msg to the queue of node Node under an exclusive open (retried
// while another node holds it). A missing queue is created; one that could
// not be opened for any other reason is left alone. True when appended.
bool APPENDNODEMESSAGE(uint16_t Node, const RECNODEMESSAGE& Msg);
// Takes the oldest message from TempPath + "chat.tmp" (exclusive open; the
// later messages move up). False when there is none or the queue is busy.
bool TAKENODEMESSAGE(const std::string& TempPath, RECNODEMESSAGE& Msg);
// Takes every waiting message, oldest first, and empties the queue under
// the same exclusive hold the senders take, so nothing appended meanwhile is
// lost. False when there is no queue or it is busy.
bool TAKEALLNODEMESSAGES(const std::string& TempPath, std::vector<RECNODEMESSAGE>& Msgs);

// Splits node message data "node;text" at the first ";". False without ";".
bool SPLITNODEMESSAGEDATA(const std::string& Data, int64_t& Node, std::string& Text);

// ===== Node session =========================================================

// What the node routines below need of the running session: fields of
// TBBSCore, its terminal layer TBBSIO and its user TBBSUser, and the user
// chat. The session object registers itself in NODEINFOSESSION.
class TNodeInfoSession {
public:
    virtual ~TNodeInfoSession() = default;

    // Session fields.
    virtual uint8_t NodeNum() const = 0;
    virtual CHATREC& NodeInfo() = 0;
    virtual uint8_t ConnType() const = 0;
    virtual uint16_t ServerML() const = 0;
    virtual uint16_t ServerSL() const = 0;
    virtual std::string TempPath() const = 0;
    virtual bool ShutDown() const = 0;
    virtual uint8_t& InNodeMsg() = 0;
    virtual uint8_t& OnlineScan() = 0;
    virtual uint32_t& OnlineScanTime() = 0;
    virtual uint16_t& OnlineCount() = 0;
    // This node's snoop pipe; null before the start-up made it.
    virtual TPipe* Pipe() = 0;

    // Session operations.
    virtual std::string GETCONNTYPE(uint8_t Type) = 0;
    virtual void LOGERROR(const std::string& Text) = 0;
    virtual void CLOSESESSION(uint8_t Code) = 0;
    virtual std::string GETPROMPT(uint16_t Num) = 0;

    // The caller.
    virtual const RECUSER& ThisUser() const = 0;
    virtual bool ACCESS(const std::string& Condition) = 0;

    // Terminal layer.
    virtual uint8_t Graphics() const = 0;
    virtual std::string& PromptInfo(uint8_t Slot) = 0;  // 1 .. 20
    virtual void OUTFULL(const std::string& Text) = 0;
    virtual void OUTFULLLN(const std::string& Text) = 0;
    virtual void OUTRAW(const std::string& Text) = 0;
    virtual void BUFFLUSH() = 0;
    virtual std::string OUTYN(bool Value) = 0;
    virtual uint8_t& AllowPause() = 0;
    virtual uint16_t& PausePtr() = 0;
    virtual uint16_t ScreenRows() const = 0;
    virtual char MOREPROMPT() = 0;
    virtual uint8_t INKEY(int32_t Milliseconds) = 0;
    virtual void PURGEINPUTBUFFER() = 0;
    virtual uint8_t ONEKEY(const std::string& Keys, bool Echo) = 0;
    // Result 0: a number was typed, in RangeValue.
    virtual uint8_t ONEKEYRANGE(const std::string& Keys, int32_t Low, int32_t High) = 0;
    virtual int32_t RangeValue() const = 0;
    virtual bool GETYN(const std::string& Question, bool Default) = 0;
    virtual std::string GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                                 const std::string& Default) = 0;
    // The console's image of the caller's screen, column 1 row 1 to the
    // terminal's columns minus 1 and its rows; put back with REMOTERESTORE.
    virtual void GETSCREENIMAGE(TBUFFERIMAGEREC& Image) = 0;
    virtual void REMOTERESTORE(const TBUFFERIMAGEREC& Image) = 0;

    // User chat.
    virtual void PAGEUSERFORCHAT(uint8_t Node) = 0;
    virtual void OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name) = 0;
};

// The running session; null outside a node session (then the routines
// below do nothing).
extern TNodeInfoSession* NODEINFOSESSION;

// Updates the session's NodeInfo for Action (cut to 40) and writes it to the
// node file; the same action twice without Force writes nothing.
void SETNODEACTION(const std::string& Action, bool Force);
// Shows the who-is-online list, or with CountOnly only counts the nodes in
// OnlineCount.
void WHOSONLINE(bool CountOnly);
// Asks for a node number with Prompt ("?" lists the nodes); 0 = none.
uint8_t ASKNODENUMBER(const std::string& Prompt);
// Sends a message of MsgType. Data "node;text" (node 0: every node); empty
// data asks for the node and the text.
void SEND_NODE_MESSAGE(uint8_t MsgType, const std::string& Data, uint8_t Room);
// Shows and removes the oldest waiting message; true when there was one.
bool CHECKNODEMESSAGES();
// Acts on the kinds that control a node whatever its caller is doing (snoop
// start and end, leave now); false for every other kind.
bool NODECONTROLMESSAGE(uint8_t MsgType);
// Asks for a node and shows its screen until ESCAPE.
void NODESNOOP();
