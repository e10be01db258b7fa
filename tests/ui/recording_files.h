#pragma once
// A file base that records where a receive would write; every transfer
// "succeeds" and the transfer log names every file.

#include <string>
#include <vector>

#include "session/BBS_Links.h"

namespace ui_test {

class RecordingFiles : public TFileBaseLink {
public:
    std::vector<std::string> Received;
    std::string FirstFile;  // what the transfer log names first
    void RESETFILEDATA() override {}
    void CHANGEFILEAREA(const std::string&) override {}
    void FILEGROUPCHANGE(const std::string&, bool, bool) override {}
    bool SELECTARCHIVE() override { return false; }
    char SELECTPROTOCOL(bool, bool, char) override { return 'Z'; }
    bool LOADPROTOCOLBYKEY(char) override { return true; }
    bool EXECUTEPROTOCOL(uint8_t, const std::string& FileName, bool) override {
        Received.push_back(FileName);
        return true;
    }
    bool SENDFILE(const std::string&) override { return false; }
    uint8_t ARCHIVEVIEW(const std::string&, bool) override { return 0; }
    void VIEWFILE() override {}
    uint8_t LISTFILES(uint8_t, const std::string&) override { return 0; }
    void NEWFILESCAN(char) override {}
    void SETFILESCANDATE() override {}
    void TOGGLEFILENEWSCAN(const std::string&) override {}
    void FILESEARCH() override {}
    void AREAINDEX(const std::string&) override {}
    void DOWNLOADFILE() override {}
    void DOWNLOADBATCH() override {}
    void DOWNLOADFILELIST(const std::string&) override {}
    void BATCHADD() override {}
    void BATCHCLEAR() override {}
    void BATCHDELETE() override {}
    void BATCHLIST() override {}
    void UPLOADFILE(bool) override {}
    void MASSUPLOAD() override {}
    void DIRECTORYEDITOR(bool, const std::string&) override {}
    bool DSZSEARCH(const std::string&) override { return true; }
    std::string DSZGETFIRSTFILE() override { return FirstFile; }
};


}  // namespace ui_test
