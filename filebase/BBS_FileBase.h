#pragma once
// BBS_FileBase: the session's file base object TFileBase.
//
// This is the least form: no file base is ever current, no protocol loads
// and every command returns at once, showing nothing. The file base
// subsystem replaces it.
//
// The session core and the menus build below this library and reach the
// object through TFileBaseLink (session/BBS_Links.h), which it implements.

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"
#include "session/BBS_Links.h"

class TBBSCore;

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
    uint8_t Status = 0;

    void RESETFILEDATA() override;
    void CHANGEFILEAREA(const std::string& Cmd) override;
    void FILEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) override;
    bool SELECTARCHIVE() override;
    char SELECTPROTOCOL(bool UseDefault, bool BatchOnly, char DefaultKey) override;
    bool LOADPROTOCOLBYKEY(char Key) override;
    bool EXECUTEPROTOCOL(uint8_t Direction, const std::string& FileName, bool NoPrompt) override;
    bool SENDFILE(const std::string& FileName) override;
    uint8_t ARCHIVEVIEW(const std::string& FileName, bool Switch) override;
    void VIEWFILE() override;
    uint8_t LISTFILES(uint8_t Mode, const std::string& Options) override;
    void NEWFILESCAN(char Mode) override;
    void SETFILESCANDATE() override;
    void TOGGLEFILENEWSCAN(const std::string& Text) override;
    void FILESEARCH() override;
    void AREAINDEX(const std::string& Text) override;
    void DOWNLOADFILE() override;
    void DOWNLOADBATCH() override;
    void DOWNLOADFILELIST(const std::string& Options) override;
    void BATCHADD() override;
    void BATCHCLEAR() override;
    void BATCHDELETE() override;
    void BATCHLIST() override;
    void UPLOADFILE(bool CurrentOnly) override;
    void MASSUPLOAD() override;
    void DIRECTORYEDITOR(bool Flag, const std::string& Text) override;
};
