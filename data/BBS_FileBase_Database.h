#pragma once
// TFileDB: a reader over the file list of one file base (<name>.dir and
// <name>.des), used by the script bridge to walk a list forwards and back.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

class TFileDB {
public:
    std::string BaseName;                     // the base's FileName; empty = no base
    std::unique_ptr<TFileBuffer> ListBuffer;  // the open .dir
    std::unique_ptr<TFileBuffer> DescBuffer;  // the open .des
    RECFILELIST Current{};                    // the record last read
    bool Found = false;                       // the last move read a record
    std::array<std::string, FDIRMAXDESCLINES> Description;  // at most 160 each
    int32_t Total = 0;                        // records when the list was opened
    bool SkipDeleted = false;

    TFileDB() = default;  // CREATE
    virtual ~TFileDB();   // DESTROY
    TFileDB(const TFileDB&) = delete;
    TFileDB& operator=(const TFileDB&) = delete;

    // 0 done, -1 no base name or the lists could not be opened. With Create,
    // missing lists are created.
    int32_t OPENBASE(bool Create);
    void CLOSEBASE();
    // Record RecNum (1-based; below 1 counts as 1), read as SEEKNEXT does.
    void SEEKFIRST(int32_t RecNum, bool SkipDel);
    void SEEKNEXT();
    void SEEKPREV();
    void GETDESCRIPTION();

    // Longest description line kept.
    static constexpr std::size_t MaxLineLength = 160;
};
