#pragma once
// KUTIL_EchoCore: FTN packets (FTS-0001 type 2 with the FSC-0048 type 2+
// extension) read message by message, the ring of recently seen message
// keys (echodupes.dat), PATH/SEEN-BY lists, base export links, and the
// netmail writer that appends the current message to a node's packet.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

constexpr int PktHeaderSize = 58;
constexpr int PktMsgHeaderSize = 34;
constexpr std::size_t PktMaxLines = 1000;

class TPKTReader {
public:
    TPKTReader() = default;            // CREATE
    virtual ~TPKTReader() = default;   // DESTROY

    // False (closed) when fewer than 58 bytes or the packet type is not 2.
    bool OPENPACKET(const std::string& FileName);
    // The next message; false at the end of the packet.
    bool GETMESSAGE();
    void ADDLINE(const std::string& Text);
    void DELETELINE(std::size_t Line);  // 1-based
    void CLOSEPACKET();

    bool Opened = false;
    uint8_t PKTHeader[PktHeaderSize]{};
    RECECHOMAILADDR PKTOrig{}, PKTDest{};
    std::string PKTPassword;

    uint8_t MsgHeader[PktMsgHeaderSize]{};
    RECECHOMAILADDR MsgOrig{}, MsgDest{};
    std::string MsgTo, MsgFrom, MsgSubj;
    std::string MsgDate;  // MM/DD/YY
    std::string MsgTime;  // HH:MM:SS
    std::string MsgArea;  // "NETMAIL" for netmail
    std::vector<std::string> MsgText;
    int64_t MsgSize = 0;  // sum of the line lengths
    uint32_t DupeLow = 0, DupeHigh = 0;
    std::vector<std::string> MsgPath;

private:
    std::unique_ptr<TFileBuffer> PKT;
    int ReadByte();
    std::string ReadString(std::size_t Max);
};

// Expands a PATH or SEEN-BY list ("280/5555 6666 5020/1") into net/node
// words; Net carries the current net in and out.
void GETADDRLIST(std::vector<std::string>& List, const std::string& Text, std::string& Net,
                 bool Unique);

// The node permanent indexes of <BasePath>.lnk; empty when missing.
std::size_t LOADLINKS(const std::string& BasePath, std::vector<int32_t>& Links);

struct TDupeKey {
    uint32_t Low = 0, High = 0;
    bool operator==(const TDupeKey&) const = default;
};

// The ring of recently seen keys, kept in DataPath + "echodupes.dat" (8 bytes
// a key, low word first). Saved oldest first, so that a reloaded full ring
// overwrites its oldest key next.
class TPKTDupe {
public:
    explicit TPKTDupe(int64_t Capacity);  // CREATE
    virtual ~TPKTDupe();                  // DESTROY: saves
    bool ISDUPLICATE(const TDupeKey& Key) const;
    void ADDDUPLICATE(const TDupeKey& Key);
    // The used keys, oldest first.
    std::vector<TDupeKey> OLDESTFIRST() const;
    bool SAVE();

    int64_t Capacity = 0;
    int64_t Position = 0;
    int64_t Used = 0;
    std::vector<TDupeKey> Keys;
};

// Appends the reader's current message to the node's netmail packet
// (<outbound><hex>.out, .cut, .dut or .hut by its Export Type), with a Via
// line when AddVia. Holds the node's busy file: false, nothing written,
// when a mailer holds it or the write failed.
bool ADDNETMAILTOPKT(const RECECHOMAILNODE& Node, const TPKTReader& Reader, bool AddVia);
