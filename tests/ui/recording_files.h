/*
 * Gives UI tests two classes that satisfy the file and message base interfaces without doing any
 * transfer or message work. The file one notes the name passed to each protocol run and answers as
 * if it had worked, so a test can check afterwards where a receive was headed. The message one
 * does nothing and returns empty results. Since the methods are marked override, a changed
 * signature in the interfaces stops the build here instead of leaving a method that is never
 * called.
 */
#pragma once
// A file base that records where a receive would write; every transfer
// "succeeds" and the transfer log names every file.

#include <string>
#include <vector>

#include "session/BBS_Links.h"

namespace ui_test {

class RecordingFiles : public TFileBaseLink {
public:
    // Names in call order, with duplicates kept. Nothing here clears the list, so a test that
    // reuses the object sees the earlier calls too.
    std::vector<std::string> Received;
    std::string FirstFile;  // what the transfer log names first
    void RESETFILEDATA() override {}
    void CHANGEFILEAREA(const std::string&) override {}
    void FILEGROUPCHANGE(const std::string&, bool, bool) override {}
    // Answers that no archive was chosen, so a caller takes its path for a declined choice.
    bool SELECTARCHIVE() override { return false; }
    // Picks a protocol at once, without prompting, which lets a transfer run with no keyboard
    // input.
    char SELECTPROTOCOL(bool, bool, char) override { return 'Z'; }
    // Accepts whatever key it is given, so the lookup never stops a caller before EXECUTEPROTOCOL.
    bool LOADPROTOCOLBYKEY(char) override { return true; }
    // The mode and the last flag are ignored, so each call is recorded whatever its direction. No
    // file is created: a test whose caller opens the received file has to put it in place itself.
    bool EXECUTEPROTOCOL(uint8_t, const std::string& FileName, bool) override {
        Received.push_back(FileName);
        return true;
    }
    // Sending reports failure, unlike EXECUTEPROTOCOL; only the latter records a name.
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
    // Finds any name, even one that was never received, so a test cannot use this to show a failed
    // transfer.
    bool DSZSEARCH(const std::string&) override { return true; }
    // Returns what the test put in FirstFile, which is empty until then and is not taken from
    // Received.
    std::string DSZGETFIRSTFILE() override { return FirstFile; }
};


// A message base object that only carries the flags the editor reads and sets.
class EditingMsgs : public TMsgBaseLink {
public:
    void RESETMSGSDATA() override {}
    void CHANGEAREA(const std::string&) override {}
    void MESSAGEGROUPCHANGE(const std::string&, bool, bool) override {}
    void VIEWDRAFTMESSAGES(uint8_t) override {}
    void POSTMESSAGE(bool, const std::string&, int32_t, const std::string&, const std::string&,
                     RECMESSAGEBASE, const std::string&) override {}
    void SETMESSAGEPOINTERS(bool, int64_t, uint16_t) override {}
    void POSTTEXTFILE(const std::string&, bool) override {}
    void CHECKEMAIL(const std::string&) override {}
    void MESSAGEQUICKSCAN(const std::string&) override {}
    void MESSAGENEWSCAN(const std::string&) override {}
    // Reports false without reading any message.
    bool READMESSAGES(char, const std::string&, const std::string&) override { return false; }
    void NEWINDEXREADER(const std::string&) override {}
    void GLOBALMESSAGESEARCH(char) override {}
    void VIEWSENTEMAIL() override {}
    void SENDMASSEMAIL() override {}
    void TOGGLENEWSCAN(bool, const std::string&) override {}
    void DOWNLOADQWK(bool, const std::string&) override {}
    void UPLOADREP() override {}
    // The lookup yields an empty string for any input, so no address ever comes from here.
    std::string NETMAILLOOKUP(bool, const std::string&, const std::string&) override { return ""; }
    std::string GETQWKNETNAME() override { return ""; }
    // Every base counts as empty.
    int32_t GETTOTALMESSAGES(const RECMESSAGEBASE&) override { return 0; }
    std::string MessageSender() override { return ""; }
};

}  // namespace ui_test
