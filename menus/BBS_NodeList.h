#pragma once
// BBS_NodeList: TNodeListSearch, the search of a FidoNet nodelist text file
// (FTS-0005) by an address mask ("1:?/?", "2:250/1.5") or by a text found in
// the system name, location, sysop, phone or internet address of an entry.
// It reads the file line by line and keeps the zone and net that the ZONE,
// REGION and HOST lines set, so that every node line has its full address.
// It knows nothing of screens or users: the message base's nodelist browser
// shows what it finds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

#pragma pack(push, 1)
// One entry found.
struct RECNODESEARCH {
    PString<8> Keyword;    // field 1 in upper case ("ZONE", "HOST", "" ...)
    PString<30> Sysop;
    PString<30> Name;
    PString<30> Location;
    PString<20> Phone;
    RECECHOMAILADDR Address;
    PString<40> Internet;  // from the INA or IBN flag; empty when none
};
#pragma pack(pop)
static_assert(sizeof(RECNODESEARCH) == 172);
static_assert(offsetof(RECNODESEARCH, Sysop) == 9);
static_assert(offsetof(RECNODESEARCH, Name) == 40);
static_assert(offsetof(RECNODESEARCH, Location) == 71);
static_assert(offsetof(RECNODESEARCH, Phone) == 102);
static_assert(offsetof(RECNODESEARCH, Address) == 123);
static_assert(offsetof(RECNODESEARCH, Internet) == 131);

class TNodeListSearch {
public:
    TNodeListSearch();            // CREATE: no file open
    virtual ~TNodeListSearch();   // DESTROY: closes an open file
    TNodeListSearch(const TNodeListSearch&) = delete;
    TNodeListSearch& operator=(const TNodeListSearch&) = delete;

    // Prepares a search of FileName for Mask; true when the file was opened.
    // An empty mask opens nothing.
    bool RESETSEARCH(const std::string& FileName, const std::string& Mask);
    // The next entry that matches; false at the end of the file or when no
    // file is open, Entry then left as it was.
    bool FINDNEXT(RECNODESEARCH& Entry);

    std::string Mask;        // trimmed, upper case, "*" as "?"
    std::string MaskZone;    // parts of an address mask, up to 5 each
    std::string MaskNet;
    std::string MaskNode;
    std::string MaskPoint;
    bool IsAddress = false;
    bool IsOpen = false;
    // The address the last ZONE, REGION, HOST and node lines set; they carry
    // over from one search to the next with the same object.
    uint16_t Zone = 0;
    uint16_t Net = 0;
    uint16_t Node = 0;
    uint16_t Point = 0;
    RECNODESEARCH Current{};

private:
    std::unique_ptr<TFileBuffer> File;
    bool AtEnd = false;

    void CloseFile();
    // The next line of the file, at most 255 characters (the rest of a
    // longer line is passed over); false at the end of the file.
    bool ReadLine(std::string& Line);
    bool Matches() const;
};
