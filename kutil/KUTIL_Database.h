#pragma once
// KUTIL_Database: kutil's own additions to the data-file routines, for the
// echomail half: FTN address compares and BSO names, the echomail node
// record written back, time serials, bases found by echo tag, the Areafix
// area filter, busy files, flow files, a node's send queue and the Areafix
// request. Paths use "/" so that a mailer on this system (binkd) reads the
// flow files as written.

#include <cstdint>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

// --- Addresses, names and lookups ---------------------------------------------

bool ISSAMEADDRESS(const RECECHOMAILADDR& A, const RECECHOMAILADDR& B);
// The BSO base name: 8 lower-case hex digits of the point, else of
// (net shl 16) or node.
std::string ADDR2HEX(const RECECHOMAILADDR& Addr);
// Mode 0: the first free name from the extension's last character on;
// mode 1: the successor of that character (0-9, a-y, then 0), disk unread.
std::string GETNEXTBUNDLENAME(uint8_t Mode, const std::string& FileName);
// Writes Node over the record of echonode.dat with its permanent index.
bool SAVEECHONODE(const RECECHOMAILNODE& Node);
// Eight hex digits from the day of month, second of the day and hundredth.
std::string GETTIMESERIAL();
bool GETMBASEBYTAG(const std::string& Tag, RECMESSAGEBASE& Base);
bool GETFBASEBYTAG(const std::string& Tag, RECFILEBASE& Base);
bool MBASEEXISTS(const std::string& Text, bool ByTag);
bool FBASEEXISTS(const std::string& Text, bool ByTag);
// The node's BSO folder, ending in "/" (the same routine as GETNODEOUTBOUND).
std::string GETOUTBOUNDPATH(const RECECHOMAILNODE& Node);
// An area filter (F flag, G group, S security, U index; ! & | ( )) for Node.
bool CHECKTAGFILTER(const RECECHOMAILNODE& Node, const std::string& Filter);

// --- Busy files -------------------------------------------------------------------

// Path + ".bsy". CheckOnly: true when no live busy file is there. Else true
// when this call created it; one older than 7200 seconds is replaced.
bool CREATEBUSY(uint8_t Program, const std::string& Path, bool CheckOnly);

// Holds a node's busy file (Path without ".bsy") while it lives; a path this
// process holds already counts as taken and is left to its first holder.
class TBusyHold {
public:
    explicit TBusyHold(const std::string& Path);
    ~TBusyHold();
    TBusyHold(const TBusyHold&) = delete;
    TBusyHold& operator=(const TBusyHold&) = delete;
    bool Taken = false;

private:
    std::string Name;
    bool Owner = false;
};

// The busy path (without ".bsy") of a node: its outbound folder and hex name.
std::string NODEBUSYPATH(const RECECHOMAILNODE& Node);
// The flow file (".flo", ".clo", ".dlo", ".hlo") and netmail packet
// (".out", ".cut", ".dut", ".hut") extension letter of an Export Type.
char FLAVOURLETTER(uint8_t ExportType);

// --- Flow files and the send queue ------------------------------------------------

// Writes the lines (LF ended) beside Name and renames them in.
bool SAVEFLOWLINES(const std::string& Name, const std::vector<std::string>& Lines);
// The plain files of Folder whose names match Mask, case ignored.
std::vector<std::string> LISTFILES(const std::string& Folder, const std::string& Mask);

// Removes every line naming File from the node's flow files (a flow file
// left empty is erased). False, nothing changed, when a mailer holds the node.
bool READFLOWFILE(const std::string& File, const RECECHOMAILNODE& Node);

constexpr uint16_t ProtocolQueueMax = 200;

struct TProtocolQueueEntry {
    std::string FilePath;   // folder
    std::string FileName;
    std::string FileNew;    // name to send it as
    std::string SourcePath; // set by the caller
    int64_t FileSize = 0;
    uint8_t Status = 0;     // 0 ready, 5 missing
};

class TProtocolQueue {
public:
    TProtocolQueue() = default;   // CREATE
    virtual ~TProtocolQueue() = default;  // DESTROY
    int64_t QSize = 0;      // bytes of the entries found
    uint16_t QTotal = 0;    // entries
    uint16_t QPos = 0;      // current entry, from 1
    std::vector<TProtocolQueueEntry> QData;  // entry n is QData[n - 1]

    bool ADD(bool DropMissing, const std::string& Path, const std::string& NewName,
             const std::string& FileName);
    bool NEXT();
    void CLEAR();
};

// Takes the node's busy file (BusyName gets its name; empty when a mailer
// holds the node, and then nothing is queued) and queues its flow file
// entries, netmail packets (sent as time-serial .pkt names) and filebox.
void CLEAROUTBOUND(uint8_t Program, TProtocolQueue& Queue, bool SkipHold, std::string& BusyName,
                   bool ApplyLimit, const RECECHOMAILNODE& Node);

// --- Areafix -----------------------------------------------------------------------

// Posts "-" + the echo tag of Base to its uplink's Areafix; Error is empty
// when sent, else tells why not.
void SENDAREAFIX(const RECMESSAGEBASE& Base, std::string& Error);
