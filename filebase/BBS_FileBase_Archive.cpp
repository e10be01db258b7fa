// The file base object's archivers and protocols: choosing them, loading
// a protocol by its key, running an archiver command, and FV.

#include <fnmatch.h>

#include <memory>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "filebase/M_ARCHIVE.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_ANSIVIEWER.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// The records a Linux build may use.
bool ForThisSystem(uint8_t OSType) { return OSType == OSTYPE_LINUX || OSType == OSTYPE_ALL; }

// Leaves the open archiver table in FB, read one RECARCHIVE at a time. SELECTARCHIVE and
// EXECUTEARCHIVE scan it from the start and close it themselves.
bool OpenArchivers(std::unique_ptr<TFileBuffer>& FB) {
    return FBOPEN(FB, BBSCFG.DataPath.str() + "archive.dat", 4096, sizeof(RECARCHIVE), 2,
                  fmRWDenyNone, 0);
}

bool OpenProtocols(std::unique_ptr<TFileBuffer>& FB) {
    return FBOPEN(FB, BBSCFG.DataPath.str() + "protocol.dat", 4096, sizeof(RECPROTOCOL), 2,
                  fmRWDenyNone, 0);
}

// A description starting with "@" keeps an archiver out of the caller's list. EXECUTEARCHIVE does
// not look at the description, so such a record still works for its file type. The empty test
// comes first so that no character is read from an empty description.
bool Offered(const RECARCHIVE& A) {
    return A.Active && ForThisSystem(A.OSType) && (A.Desc.empty() || A.Desc.str()[0] != '@');
}

}  // namespace

// ---- Archivers ---------------------------------------------------------------------------

bool TFileBase::SELECTARCHIVE() {
    TBBSIO& io = *Owner->IO;
    std::unique_ptr<TFileBuffer> fb;
    if (!OpenArchivers(fb)) return false;
    int32_t count = 0;
    // CurrentArchiver doubles as the read buffer, so it holds the caller's choice only after the
    // second pass below has stopped on it.
    while (!fb->EOF_() && fb->READRECORD(&CurrentArchiver)) {
        if (!Offered(CurrentArchiver)) continue;
        if (++count == 1) io.OUTFULLLN(Owner->GETPROMPT(73));
        io.PromptInfo[1] = STRI2S(count);
        io.PromptInfo[2] = CurrentArchiver.Desc.str();
        io.PromptInfo[3] = CurrentArchiver.Ext.str();
        io.OUTFULLLN(Owner->GETPROMPT(170));
    }
    if (count == 0) {
        io.OUTFULLLN(Owner->GETPROMPT(169));
        fb->CLOSESTREAM();
        return false;
    }
    io.OUTFULL(Owner->GETPROMPT(171));
    int64_t choice = STRS2I(io.GETINPUT(2, 2, 12, ""));
    if (choice < 1 || choice > count) {
        fb->CLOSESTREAM();
        return false;
    }
    // Finds the choice by counting again with the same Offered test as the list, so the numbers
    // agree. If the second of three records is not offered, choice 2 is the third record.
    fb->SEEKRECORD(0);
    int32_t n = 0;
    while (!fb->EOF_() && fb->READRECORD(&CurrentArchiver))
        if (Offered(CurrentArchiver) && ++n == choice) break;
    fb->CLOSESTREAM();
    io.PromptInfo[1] = CurrentArchiver.Ext.str();
    io.OUTFULLLN(Owner->GETPROMPT(74));
    // The user's preference is stored as the extension, not the list number, which would shift
    // whenever the table changes.
    Owner->User->ThisUser.Archive = CurrentArchiver.Ext.str();
    return true;
}

std::string TFileBase::EXPANDARCHIVECOMMAND(const std::string& Command, const std::string& FileName,
                                            const std::string& Second,
                                            const std::string& Folder) const {
    // %1 is the archive, %2 the member or mask and %3 the target folder, by default the temp
    // folder. Each is quoted, so a name with spaces stays one argument. Any other code turns into
    // nothing.
    return EXPANDPERCENTCODES(Command, [&](char C) -> std::string {
        switch (C) {
        case '1': return SHELLQUOTE(FileName);
        // A mask stays a mask for the archiver: quoted, so the shell leaves
        // the wildcards to it.
        case '2': return SHELLQUOTE(Second);
        case '3': return SHELLQUOTE(Folder.empty() ? Owner->TempPath : Folder);
        default: return {};
        }
    });
}

bool TFileBase::EXECUTEARCHIVE(const std::string& FileName, const std::string& ArcType,
                               const std::string& Second, uint8_t Mode, const std::string& Folder) {
    // An empty ArcType means the type is found from the file. The contents win over the name: a
    // ZIP called "x.dat" still uses the ZIP record. For type 'L' the extension only decides
    // between LHA and LZH, and for types not handled here it is the whole answer.
    std::string type = STRUPPER(ArcType);
    if (type.empty()) {
        const std::string ext = STRUPPER(JUSTFILEEXT(FileName));
        switch (GETARCHIVETYPE(FileName)) {
        case 'Z': type = "ZIP"; break;
        case 'R': type = "RAR"; break;
        case 'L': type = ext == "LHA" ? "LHA" : "LZH"; break;
        default: type = ext; break;
        }
    }
    std::unique_ptr<TFileBuffer> fb;
    if (!OpenArchivers(fb)) return false;
    bool found = false;
    // The first active record for this system with the right extension is used; it stays in
    // CurrentArchiver after the call.
    while (!fb->EOF_() && fb->READRECORD(&CurrentArchiver)) {
        if (CurrentArchiver.Active && ForThisSystem(CurrentArchiver.OSType) &&
            STRUPPER(CurrentArchiver.Ext.str()) == type) {
            found = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    if (!found) return false;
    // Mode 1 packs, 2 unpacks and 3 views. Another mode gives an empty command and ends in the
    // same false as a record with that command left blank.
    std::string command = Mode == 1   ? CurrentArchiver.Pack.str()
                          : Mode == 2 ? CurrentArchiver.Unpack.str()
                          : Mode == 3 ? CurrentArchiver.View.str()
                                      : std::string();
    if (command.empty()) return false;
    TBBSIO& io = *Owner->IO;
    // Commands starting with "@" are carried out here instead of by the shell. Only the comparison
    // copy is stripped and upper-cased; the command itself keeps its case for the shell.
    const std::string builtin = STRUPPER(STRSTRIPB(command, ' '));
    if (builtin == "@TEXTDIZ") {
        // Returns false although the work was done. True is kept for the two built-ins below,
        // which have already shown the file to the caller.
        CREATETEXTFILEDIZ(FileName, Folder.empty() ? Owner->TempPath : Folder);
        return false;
    }
    if (builtin == "@TEXTVIEW") {
        if (io.Graphics == 1)
            ANSIVIEWER("ansiview;" + FileName);
        else
            io.OUTFILE(FileName, true, 0, false, true, false);
        return true;
    }
    if (builtin == "@TEXTSHOW") {
        io.OUTFILE(FileName, true, 0, false, true, true);
        return true;
    }
    // One shell group: the command's own redirections (a View Cmd writing
    // its listing to a file) stay its own, and only what is left goes to
    // /dev/null. Archivers never ask the caller anything.
    std::string line =
        "{ " + EXPANDARCHIVECOMMAND(command, FileName, Second, Folder) + "\n} < /dev/null > /dev/null 2>&1";
    // The newline before the closing brace ends the last command; without it or a semicolon the
    // shell would take the brace for an argument.
    Owner->LOG(2, "Archive: " + line);
    // The command's outcome is not passed on, so a caller must look for the files it expects, as
    // EXTRACTMEMBER does.
    SHELLDOS("", line, TProgramUse::System);
    return false;
}

// ---- Protocols ----------------------------------------------------------------------------------

bool TFileBase::LOADPROTOCOLBYKEY(char Key) {
    // Q is the quit key of the protocol menu, so a record using it could not be chosen there and
    // is not loaded here either.
    if (Key == 'Q') return false;
    std::unique_ptr<TFileBuffer> fb;
    if (!OpenProtocols(fb)) return false;
    bool found = false;
    // Reads straight into CurrentProtocol. Its contents are the wanted protocol only when this
    // returns true; after a miss it holds whatever was read last.
    while (!fb->EOF_() && fb->READRECORD(&CurrentProtocol)) {
        if (CurrentProtocol.Active && CurrentProtocol.Key == Key &&
            ForThisSystem(CurrentProtocol.OSType)) {
            found = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    return found;
}

char TFileBase::SELECTPROTOCOL(bool UseDefault, bool Batch, char ForcedKey) {
    TBBSIO& io = *Owner->IO;
    // The list below uses these two slots for its own texts, so the values the caller had in them
    // are saved and put back after the key press.
    const std::string keep1 = io.PromptInfo[1];
    const std::string keep2 = io.PromptInfo[2];
    // A forced key comes before the user's own. A stored 'Q' counts as no protocol.
    char key = ForcedKey != 0 ? ForcedKey : Owner->User->ThisUser.Protocol;
    if (key == 'Q') key = 0;
    // Chooses without asking when a default or forced key loads and, for a batch, supports
    // batches. A key that fails falls through to the menu, even a forced one.
    if ((UseDefault || ForcedKey != 0) && key != 0 && LOADPROTOCOLBYKEY(key) &&
        (!Batch || CurrentProtocol.Batch))
        return key;
    std::unique_ptr<TFileBuffer> fb;
    if (!OpenProtocols(fb)) return key;
    bool shown = io.OUTFILE(Batch ? "protob" : "proto", false, 0, false, false, true);
    if (!shown) io.OUTFULLLN(Owner->GETPROMPT(359));
    // Collected even when the display file was shown, because ONEKEY accepts only the keys listed
    // here. The file should therefore offer the same protocols as the table.
    std::string keys = "Q";
    // Listing reads into a local record, so CurrentProtocol changes only through
    // LOADPROTOCOLBYKEY.
    RECPROTOCOL p{};
    while (!fb->EOF_() && fb->READRECORD(&p)) {
        if (!p.Active || !ForThisSystem(p.OSType) || (Batch && !p.Batch) || p.Key == 0) continue;
        keys += p.Key;
        if (!shown) {
            io.PromptInfo[1] = std::string(1, p.Key);
            io.PromptInfo[2] = p.Desc.str();
            io.OUTFULLLN(Owner->GETPROMPT(61));
        }
    }
    fb->CLOSESTREAM();
    if (!shown) io.OUTFULL(Owner->GETPROMPT(62));
    char chosen = static_cast<char>(io.ONEKEY(keys, true));
    io.PromptInfo[1] = keep1;
    io.PromptInfo[2] = keep2;
    // A session that is ending counts as Q, whatever key came back.
    if (Owner->ShutDown) return 'Q';
    // Makes CurrentProtocol match the returned key, as callers use the record and not just the
    // letter.
    if (chosen != 'Q') LOADPROTOCOLBYKEY(chosen);
    return chosen;
}

// ---- FV ---------------------------------------------------------------------------------------

void TFileBase::VIEWFILE() {
    TBBSIO& io = *Owner->IO;
    io.OUTFULL(Owner->GETPROMPT(353));
    std::string name = io.GETINPUT(70, 70, 11, "");
    if (!ISVALIDFILENAME(name, false)) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return;
    RECFILEBASE base{};
    bool found = false;
    // Searches the bases in table order and stops at the first one that the user may list and that
    // has the file. Bases without list access are passed over silently, so a file found only there
    // is reported as not found.
    while (!fb->EOF_() && fb->READRECORD(&base)) {
        if (!Owner->User->ACCESS(base.ListACS.str())) continue;
        RECFILELIST rec{};
        if (GETFILEFROMBASE(name, base, rec) < 0) continue;
        found = true;
        CurrentFile = rec;
        // The download right does not affect viewing; it only decides whether ARCHIVEVIEW offers
        // its D key.
        bool download = Owner->User->ACCESS(base.DLACS.str());
        if (ARCHIVEVIEW(DIRSLASH(base.Path.str()) + name, download) == 0)
            io.OUTFULLLN(Owner->GETPROMPT(191));
        break;
    }
    fb->CLOSESTREAM();
    if (!found) io.OUTFULLLN(Owner->GETPROMPT(51));
}

// False means that no reader knows the archive; an archive without entries gives true and an empty
// list. Names come back as the archive spells them, folders included, without the check that
// EXTRACTMEMBER makes.
bool TFileBase::ARCHIVEMEMBERS(const std::string& Archive, std::vector<TArchiveMember>& Members) {
    Members.clear();
    std::unique_ptr<TArchiveViewer> Arc = GETARCHIVECLASS(Archive);
    if (!Arc) return false;
    TArchiveSearchRec Rec;
    Arc->FINDFIRST(Rec);
    while (!Rec.Name.empty()) {
        Members.push_back({Rec.Name, Rec.Directory});
        Arc->FINDNEXT(Rec);
    }
    return true;
}

// Returns the message to show, or an empty string when unpacking may go ahead. It adds up the
// sizes the archive lists for members matching Mask and compares them with Limit and the free
// space, without unpacking anything.
std::string TFileBase::UNPACKREFUSAL(const std::string& Archive, const std::string& Mask, int64_t Limit,
                                     bool Unlisted) {
    TBBSCore& s = *Owner;
    std::unique_ptr<TArchiveViewer> arc = GETARCHIVECLASS(Archive);
    // An unreadable archive has no sizes to add up, so the caller decides through Unlisted whether
    // it passes or is refused.
    if (!arc) return Unlisted ? std::string() : "|CR|12That archive cannot be read, so it was not unpacked.";
    // An empty mask stands for every member. Slashes are made uniform in mask and names, so
    // "docs\a.txt" matches "docs/a.txt".
    std::string mask = Mask.empty() ? "*" : Mask;
    for (char& c : mask)
        if (c == '\\') c = '/';
    // Summed wide: a bomb's members could add up past any 32-bit count.
    uint64_t total = 0;
    TArchiveSearchRec rec;
    for (arc->FINDFIRST(rec); !rec.Name.empty(); arc->FINDNEXT(rec)) {
        if (rec.Directory) continue;
        std::string name = rec.Name;
        for (char& c : name)
            if (c == '\\') c = '/';
        // The archivers' own matching lets * run over folder separators.
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        // A size the 32-bit field cannot hold reads as its unsigned value
        // (a ZIP64 marker is 4 GiB), never as a small or negative one.
        total += static_cast<uint32_t>(rec.Size);
    }
    const int64_t free = FREEBYTES(s.TempPath);
    // MinUploadSpace is in KB and stays reserved: with 500 MB free and 102400 KB set, 400 MB may
    // be used. It is widened before multiplying so the product cannot overflow an int. A negative
    // free value sets no bound.
    const int64_t room = free < 0 ? INT64_MAX : free - int64_t{BBSCFG.MinUploadSpace} * 1024;
    std::string text;
    // A negative limit counts as 0, so only members adding up to nothing would pass. The limit is
    // tested before the disk, so an archive failing both gets the message about the limit.
    if (total > static_cast<uint64_t>(std::max<int64_t>(Limit, 0)))
        text = "|CR|12That archive unpacks to more than this system allows, so it was not unpacked.";
    else if (room < 0 || total > static_cast<uint64_t>(room))
        text = "|CR|12There is not enough free disk space to unpack that archive right now.";
    if (!text.empty())
        s.LOG(1, "Not unpacked: " + JUSTFILE(Archive) + " holds " + STRI2S(static_cast<int64_t>(total / 1024)) +
                     " KB (limit " + STRI2S(Limit / 1024) + " KB, room " +
                     STRI2S(std::max<int64_t>(room, 0) / 1024) + " KB)");
    return text;
}

bool TFileBase::UNPACKALLOWED(const std::string& Archive, const std::string& Mask, int64_t Limit,
                              bool Unlisted) {
    // The same test for callers that want the reason printed at once. EXTRACTMEMBER keeps the text
    // in UnpackRefusal instead, so the tree viewer can put it on a cleared screen.
    const std::string why = UNPACKREFUSAL(Archive, Mask, Limit, Unlisted);
    if (!why.empty()) Owner->IO->OUTFULLLN(why);
    return why.empty();
}
