#pragma once
// BBS_FileBase: the session's file base object TFileBase. It holds the
// caller's current base and group, the scan record, the working file
// record, the chosen archiver and protocol and the batch download queue, and
// runs every transfer (EXECUTEPROTOCOL: external programs through xfer.sh,
// or the built-in X/Y/ZMODEM objects) and every archiver command
// (EXECUTEARCHIVE). See docs/filebase.md.
//
// The session core and the menus build below this library and reach the
// object through TFileBaseLink (session/BBS_Links.h), which it implements.

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "data/BBS_FileBase_Database.h"
#include "data/BBS_RECORDS.h"
#include "filebase/M_PROT_BASE.h"
#include "foundation/m_FileIO.h"
#include "session/BBS_Links.h"

class TBBSCore;

#pragma pack(push, 1)
// One entry of the batch download queue.
struct RECBATCH {
    PString<70> FileName;  // as in the file list
    uint16_t Area;         // permanent index of the base that holds it
    int32_t Size;          // bytes
    int32_t Reserved;      // never set by the queue
};
#pragma pack(pop)
static_assert(sizeof(RECBATCH) == 81);

inline constexpr uint8_t BatchMax = 50;

// Transfer modes of EXECUTEPROTOCOL.
inline constexpr uint8_t xferRecvFolder = 0;  // any number of files into a folder
inline constexpr uint8_t xferRecvFile = 1;    // one file: folder and name
inline constexpr uint8_t xferSendFile = 2;    // one file
inline constexpr uint8_t xferSendList = 3;    // the files of file.lst

// The log callback handed to the built-in protocols: one DSZ line per file
// into the session's xfer.log.
void XFERRESULT(ABSTRACTPROTOCOL& P, LOGFILETYPE Event);
// Makes the protocol's file list (the caller disposes of it) holding every
// one of Names; its size in bytes.
uint16_t MAKETRANSFERLIST(ABSTRACTPROTOCOL& P, const std::vector<std::string>& Names,
                          uint8_t*& List);

// Writes Data to a new file Name (owner only); an old file or a link of the
// name is removed first, so nothing else is ever written through. False
// when it could not be written whole.
bool WRITENEWFILE(const std::string& Name, const std::string& Data);

// Free bytes on the file system that holds Folder; -1 when unknown.
int64_t FREEBYTES(const std::string& Folder);

// What StoreUpload did with a staged upload.
enum class TStored { Listed, NameTaken, Unlisted };

class TFileBase : public TFileBaseLink {
public:
    explicit TFileBase(TBBSCore* Owner);  // CREATE
    ~TFileBase() override;                // DESTROY
    TFileBase(const TFileBase&) = delete;
    TFileBase& operator=(const TFileBase&) = delete;

    TBBSCore* Owner;
    TBinFile BaseListFile;
    TBinFile DirFile;
    RECFILESCAN CurrentScan{};
    RECFILELIST CurrentFile{};
    RECARCHIVE CurrentArchiver{};
    std::array<RECBATCH, BatchMax + 1> BatchQueue{};  // [1..50]
    uint8_t Status = 0;

    void RESETFILEDATA() override;

    // ---- Transfers (BBS_FileBase.cpp) ----------------------------------------
    bool EXECUTEPROTOCOL(uint8_t Mode, const std::string& Path, bool NoPrompt) override;
    // The protocol command with its %1..%7 codes filled in; the values that
    // come from outside are quoted for the shell. Never cut short.
    std::string EXPANDPROTOCOLCOMMAND(const std::string& Command, const std::string& Path) const;
    // The next line of a DSZ log: its file name (no folder) and whether the
    // line reports a success.
    void DSZGETFILE(std::istream& Log, std::string& FileName, bool& Good);
    std::string DSZGETFIRSTFILE() override;
    bool DSZSEARCH(const std::string& FileName) override;
    void GETTRANSFERTIME(int32_t Size, int16_t& Minutes, uint8_t& Seconds) const;
    bool GETBASECOMPRESSED(int32_t Num, RECFILEBASE& Base);
    int32_t GETTOTALBASES(bool ListableOnly);

    // ---- Scan records, sending, limits, lists (BBS_FileBase_Lists.cpp) -------
    int32_t GETFILESCAN(const RECFILEBASE& Base);
    void SETFILESCAN(const RECFILEBASE& Base);
    void SETFILESCANDATE() override;
    bool SENDFILE(const std::string& Options) override;
    uint8_t CHECKFILELIMITS(uint8_t Files, int32_t SizeKB);
    bool EXPORTFILELIST(bool NewOnly, bool DataFile) override;
    bool ARCHIVEMEMBERS(const std::string& Archive, std::vector<TArchiveMember>& Members) override;
    // Why a caller's archive may not be unpacked, for the caller; empty when
    // it may: the members Mask selects ("*" every one), as the archive
    // readers list them, add up to no more than Limit bytes and to no more
    // than the temp folder's free space less the upload minimum. A refusal
    // is logged. An archive the readers cannot list passes when Unlisted is
    // set (a type only its archiver knows), else it is refused.
    std::string UNPACKREFUSAL(const std::string& Archive, const std::string& Mask, int64_t Limit,
                              bool Unlisted);
    // As UNPACKREFUSAL, telling the caller; true when it may be unpacked.
    bool UNPACKALLOWED(const std::string& Archive, const std::string& Mask, int64_t Limit,
                       bool Unlisted) override;
    void DOWNLOADFILELIST(const std::string& Options) override;
    uint8_t ARCHIVELIST(const std::string& Path);

    // ---- Archivers and protocols (BBS_FileBase_Archive.cpp) ------------------
    bool SELECTARCHIVE() override;
    bool LOADPROTOCOLBYKEY(char Key) override;
    char SELECTPROTOCOL(bool UseDefault, bool Batch, char ForcedKey) override;
    // Folder, when given, is what %3 names instead of the node temp folder.
    bool EXECUTEARCHIVE(const std::string& FileName, const std::string& ArcType,
                        const std::string& Second, uint8_t Mode, const std::string& Folder = {});
    // The archiver command with %1..%3 filled in, quoted for the shell.
    std::string EXPANDARCHIVECOMMAND(const std::string& Command, const std::string& FileName,
                                     const std::string& Second,
                                     const std::string& Folder = {}) const;
    void VIEWFILE() override;

    // ---- The batch queue (BBS_FileBase_Batch.cpp) -----------------------------
    void BATCHADD() override;
    void BATCHCLEAR() override;
    void BATCHDELETE() override;
    void BATCHLIST() override;

    // ---- Groups, bases and new-scan settings (BBS_FileBase_Areas.cpp) ------------
    void CHANGEFILEAREA(const std::string& Cmd) override;
    void FILEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) override;
    // Lists the bases the caller may list; the highest number the caller may type.
    int16_t LISTFILEAREAS(bool Compressed);
    void TOGGLEFILENEWSCAN(const std::string& Text) override;

    // ---- Downloads (BBS_FileBase_Download.cpp) -----------------------------------
    void DOWNLOADFILE() override;
    void DOWNLOADBATCH() override;
    // Offers a web or FTP link for the queue; true when a request was written.
    bool DOWNLOADBYINTERNET();
    // Writes <id>.dlreq from the queue and empties it; false when not created.
    bool WRITEREQUEST();
    // A slow-media base's file copied into the node temp folder; true when copied.
    bool COPIEDTOTEMP(const RECFILEBASE& Base, const std::string& FileName);
    void XFERDISCONNECT();
    std::string RequestID;  // of the last request file written

    // ---- Uploads (BBS_FileBase_Upload.cpp) --------------------------------------
    void UPLOADFILE(bool CurrentOnly) override;
    // Shortens a name above 70 characters, renaming the file in Path (never
    // onto another file); false when the session ended first.
    bool CHECKFILENAMELENGTH(const std::string& Path, std::string& FileName);
    void ASKFILEDESCRIPTION(const std::string& FileName, std::vector<std::string>& Text);
    // The description from the archive's FILE_ID.ANS or FILE_ID.DIZ (taken
    // out with the configured archiver); true when a member was found and read.
    bool IMPORTDIZ(const std::string& Archive, std::vector<std::string>& Text);

    // ---- The archive viewer (BBS_FileBase_ArcView.cpp) ---------------------------
    uint8_t ARCHIVEVIEW(const std::string& FileName, bool Switch) override;
    bool ANSIARCHIVEVIEW(const std::string& FileName, const std::string& Template);
    // Unpacks one member into a fresh folder of its own under the node temp
    // folder; the path of the regular file it gave, or empty (Folder is then
    // already removed). The caller removes Folder with DROPMEMBER. A Member
    // that is a mask gives the first of Wanted (names compared without case)
    // that it brought out.
    // A member the archive says is too big for CallerUnpackLimit or the
    // disk is not unpacked: UnpackRefusal then holds the text for the caller.
    std::string EXTRACTMEMBER(const std::string& Archive, const std::string& Member,
                              std::string& Folder, const std::vector<std::string>& Wanted = {});
    std::string UnpackRefusal;
    void DROPMEMBER(const std::string& Folder);

    // ---- The file area index (BBS_FileBase_Index.cpp) ----------------------------
    void AREAINDEX(const std::string& Text) override;
    // Whether the caller may download a file of Base with these status flags.
    bool HASDLACCESS(const RECFILEBASE& Base, uint8_t Flags);

    // ---- Hatch requests (BBS_FileBase_Hatch.cpp) ---------------------------------
    // Asks and appends a request to hatch.dat; true when the file's Hatched
    // flag was cleared (the caller writes the record back).
    bool HATCHFILE(const RECFILEBASE& Base, RECFILELIST& File);

    // ---- The file record editor (BBS_FileBase_Editor.cpp) -------------------------
    void DIRECTORYEDITOR(bool Flag, const std::string& Text) override;

    // ---- Mass upload (BBS_FileBase_Mass.cpp) --------------------------------------
    void MASSUPLOAD() override;

    // ---- Listing, search and new-file scan (BBS_FileBase_List.cpp, _Search.cpp) --
    // Mode 1 list (Options a mask, or SEARCH to ask), 2 new files since the
    // scan record's date, 3 files whose name or description holds Options.
    // 0 nothing shown, 1 the caller quit, 2 go on to the next base.
    uint8_t LISTFILES(uint8_t Mode, const std::string& Options) override;
    void NEWFILESCAN(char Mode) override;
    void FILESEARCH() override;

private:
    bool Ending() const;
    // Lists CurrentBase for the search (mode 3) or the new-file scan (mode 2)
    // under its "scanning" line; the lister's result.
    uint8_t ScanOneBase(uint8_t Mode, const std::string& Text);
    // After a list row: the more prompt when the page is full; false ends the list.
    bool NextRow();
    void MakeCurrentBase(const RECFILEBASE& Base);
    void EnterGroup(const RECGROUP& Group, bool FirstBase, bool ShowInfo);
    // Mode 0 off, 1 on, -1 switch with a message; a forced base never changes.
    // Moves a staged upload into File Path and appends its description,
    // record and key under one hold of the base's list. Unlisted: the lists
    // could not be written, the file is kept in File Path (logged).
    TStored StoreUpload(const RECFILEBASE& Base, const std::string& Staged,
                     const std::vector<std::string>& Text);
    void AddDownload(const RECFILEBASE& Base, const std::string& Name);
    void CountDownload(int32_t Size);
    void ToggleCurrent(const RECFILEBASE& Base, int Mode);
    int32_t ListScanBases();
    void EXECEXTERNAL(uint8_t Mode, const std::string& Path, const std::string& Command);
    void EXECINTERNAL(uint8_t Mode, const std::string& Path, const std::string& Command);
    // Writes one base of the exported list; false when its .dir would not open.
    void EXPORTBASE(const RECFILEBASE& Base, bool NewOnly, std::ostream& Out, int32_t& Total);
    std::string XferLog() const;
};
