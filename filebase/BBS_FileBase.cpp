#include "filebase/BBS_FileBase.h"

TFileBase::TFileBase(TBBSCore* Owner_) : Owner(Owner_) { RESETFILEDATA(); }

TFileBase::~TFileBase() = default;

void TFileBase::RESETFILEDATA() {
    CurrentBase = RECFILEBASE{};
    CurrentBase.Name = "None";
    CurrentGroup = RECGROUP{};
    CurrentGroup.Name = "None";
    Status = 0;
}

// The commands of the least form: nothing to show, nothing changes.
void TFileBase::CHANGEFILEAREA(const std::string&) {}
void TFileBase::FILEGROUPCHANGE(const std::string&, bool, bool) {}
bool TFileBase::SELECTARCHIVE() { return false; }
char TFileBase::SELECTPROTOCOL(bool, bool, char) { return 'Q'; }
bool TFileBase::LOADPROTOCOLBYKEY(char) { return false; }
bool TFileBase::EXECUTEPROTOCOL(uint8_t, const std::string&, bool) { return false; }
bool TFileBase::SENDFILE(const std::string&) { return false; }
uint8_t TFileBase::ARCHIVEVIEW(const std::string&, bool) { return 0; }
void TFileBase::VIEWFILE() {}
uint8_t TFileBase::LISTFILES(uint8_t, const std::string&) { return 0; }
void TFileBase::NEWFILESCAN(char) {}
void TFileBase::SETFILESCANDATE() {}
void TFileBase::TOGGLEFILENEWSCAN(const std::string&) {}
void TFileBase::FILESEARCH() {}
void TFileBase::AREAINDEX(const std::string&) {}
void TFileBase::DOWNLOADFILE() {}
void TFileBase::DOWNLOADBATCH() {}
void TFileBase::DOWNLOADFILELIST(const std::string&) {}
void TFileBase::BATCHADD() {}
void TFileBase::BATCHCLEAR() {}
void TFileBase::BATCHDELETE() {}
void TFileBase::BATCHLIST() {}
void TFileBase::UPLOADFILE(bool) {}
void TFileBase::MASSUPLOAD() {}
void TFileBase::DIRECTORYEDITOR(bool, const std::string&) {}
