#pragma once
// BBS_FileBase: the session's file base object TFileBase.
//
// This is the least form: no file base is ever current, no protocol loads
// and every command returns at once, showing nothing. The file base
// subsystem replaces it.
//
// The session core holds this object but builds below this library, so
// the operations it may call are virtual: it needs only this header.

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

class TBBSCore;

class TFileBase {
public:
    explicit TFileBase(TBBSCore* Owner);  // CREATE
    virtual ~TFileBase();                 // DESTROY
    TFileBase(const TFileBase&) = delete;
    TFileBase& operator=(const TFileBase&) = delete;

    TBBSCore* Owner;
    TBinFile BaseListFile;
    TBinFile DirFile;
    RECFILEBASE CurrentBase{};    // Name "None" after a reset
    RECGROUP CurrentGroup{};      // Name "None" after a reset
    RECFILESCAN CurrentScan{};
    RECFILELIST CurrentFile{};
    RECARCHIVE CurrentArchiver{};
    RECPROTOCOL CurrentProtocol{};
    uint8_t BatchCount = 0;
    uint8_t Status = 0;

    virtual void RESETFILEDATA();
    virtual void CHANGEFILEAREA(const std::string& Cmd);
    virtual void FILEGROUPCHANGE(const std::string& Cmd, bool First, bool Second);
    virtual bool SELECTARCHIVE();
    virtual char SELECTPROTOCOL(bool UseDefault, bool BatchOnly, char DefaultKey);
    virtual bool LOADPROTOCOLBYKEY(char Key);
    virtual bool EXECUTEPROTOCOL(uint8_t Direction, const std::string& FileName, bool NoPrompt);
    virtual bool SENDFILE(const std::string& FileName);
    virtual uint8_t ARCHIVEVIEW(const std::string& FileName, bool Switch);
    virtual void VIEWFILE();
    virtual uint8_t LISTFILES(uint8_t Mode, const std::string& Options);
    virtual void NEWFILESCAN(char Mode);
    virtual void SETFILESCANDATE();
    virtual void TOGGLEFILENEWSCAN(const std::string& Text);
    virtual void FILESEARCH();
    virtual void AREAINDEX(const std::string& Text);
    virtual void DOWNLOADFILE();
    virtual void DOWNLOADBATCH();
    virtual void DOWNLOADFILELIST(const std::string& Options);
    virtual void BATCHADD();
    virtual void BATCHCLEAR();
    virtual void BATCHDELETE();
    virtual void BATCHLIST();
    virtual void UPLOADFILE(bool CurrentOnly);
    virtual void MASSUPLOAD();
    virtual void DIRECTORYEDITOR(bool Flag, const std::string& Text);
};
