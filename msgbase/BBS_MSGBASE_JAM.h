#pragma once
// BBS_MSGBASE_JAM: one JAM message base, TMSGBASEJAM (an init/done object).
// The base files are the path given to SETMSGPATH with ".jhr" (headers),
// ".jdt" (texts), ".jdx" (index) and ".jlr" (last-read pointers).
//
// This is the least form: it creates and opens the base files and holds
// the fixed header, and knows no messages yet (GETFROM is empty). The JAM
// base proper replaces it.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/m_FileIO.h"

struct RECMESSAGEBASE;

#pragma pack(push, 1)
// The fixed header at the start of the ".jhr" file (JAM format document).
struct JAMHDRINFO {
    char Signature[4];     // "JAM" and a zero byte
    uint32_t DateCreated;  // Unix seconds
    uint32_t ModCounter;
    uint32_t ActiveMsgs;
    uint32_t PasswordCRC;  // 0xFFFFFFFF: no password
    uint32_t BaseMsgNum;
    uint8_t Reserved[1000];
};
#pragma pack(pop)
static_assert(sizeof(JAMHDRINFO) == 1024);
static_assert(offsetof(JAMHDRINFO, DateCreated) == 4);
static_assert(offsetof(JAMHDRINFO, PasswordCRC) == 16);
static_assert(offsetof(JAMHDRINFO, BaseMsgNum) == 20);

class TMSGBASEJAM {
public:
    // A new object with zeroed work state and no path; null when it cannot
    // be made.
    static TMSGBASEJAM* INIT();
    // Releases the object: the pointer is not valid afterwards.
    void DONE();

    void SETMSGPATH(const std::string& Path);  // the first 124 characters count
    void SETTEMPFILE(const std::string& FileName);
    // 0 when the header, text and index files opened, else the I/O code of
    // the first step that failed.
    uint8_t OPENMSGBASE();
    void CLOSEMSGBASE();
    // Writes a new fixed header as ".jhr" and empty ".jdt", ".jdx", ".jlr".
    bool CREATEBASE();
    // The sender of the current message.
    std::string GETFROM();

    std::string MsgPath;
    std::string TempFile;
    JAMHDRINFO BaseHeader{};

private:
    TMSGBASEJAM() = default;
    ~TMSGBASEJAM() = default;
    TBinFile HdrFile;
    TBinFile TxtFile;
    TBinFile IdxFile;
};

// Opens a base's JAM files, creating them when missing; the work file goes
// into TempPath as "msgbuf.tmp". 0: Base holds the open object. Otherwise
// the code of the first open, and Base is null. (It belongs with the data
// routines by name, but it needs this object, which builds on them.)
uint8_t MBASEOPENCREATE(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase,
                        const std::string& TempPath);
