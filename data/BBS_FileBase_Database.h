#pragma once
// TFileDB: a reader over the file list of one file base (<name>.dir and
// <name>.des), used by the script bridge to walk a list forwards and back.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// ---- Appending to a base's file list --------------------------------------------

// The base's file list without its extension: DataPath + its FileName.
std::string FILELISTPATH(const RECFILEBASE& Base);

// What APPENDLISTED did: the file is listed; First refused (nothing was
// written); or a list file could not be written (what was written of it is
// taken back, so .dir, .des and .dfx stay in step).
enum class TListed { Done, Refused, Failed };

// Appends description lines (each cut to Cut characters) to the base's
// .des under its hold; their offset, or -1.
int32_t APPENDDESCRIPTION(const RECFILEBASE& Base, const std::vector<std::string>& Lines, std::size_t Cut);
// Appends Lines, then Rec pointed at them, then its name key, under one
// hold of the base's .des, so nodes adding files at once keep .des, .dir
// and .dfx in step. First, when given, runs first under the hold (an
// upload moving its file into place); false from it appends nothing.
TListed APPENDLISTED(const RECFILEBASE& Base, RECFILELIST& Rec, const std::vector<std::string>& Lines,
                     const std::function<bool()>& First = {});
