// UPGRADE: the data file updater's body, its version chain and the release
// 1.10 conversion steps.
#include "upgrade/UPGRADE.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/m_CRC.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"

namespace {

// Only the head of the configuration file is read. It has to cover the data path, whose length
// byte and 80 characters end at offset 179.
constexpr std::size_t HeadSize = 341;
constexpr std::size_t HeadDataPath = 98;
constexpr std::size_t UserRecordSize = 1536;

// Release 1.10 layouts, as far as the steps read them.
constexpr std::size_t MBaseRecordSize = 640;
// Offsets point at a string's length byte, with its characters behind it: 116 + 1 + 40 is 157,
// where the path begins.
constexpr std::size_t MBaseFileName = 116;   // String[40]
constexpr std::size_t MBasePath = 157;       // String[80]
constexpr std::size_t LastReadSize = 16;
constexpr std::size_t LastReadUserId = 4;
constexpr std::size_t OldGroupSize = 63;
// The old record with a 4-byte number in front of it.
constexpr std::size_t NewGroupSize = 67;
constexpr std::size_t FBaseRecordSize = 640;
constexpr std::size_t FBaseFileName = 104;   // String[40]
// One length byte and up to 120 characters.
constexpr std::size_t DirRecordSize = 121;

// Written files carry this suffix until their row is committed.
const std::string NewSuffix = ".upg";
// Once this file exists under its final name, the row counts as decided: its renames are carried
// through, by this run or the next, and no longer undone.
const std::string PendingName = "upgrade.pending";
const std::string PendingMagic = "Kelvox upgrade pending renames";

void Say(const std::string& Text) {
    std::fputs(Text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Leaves the line open so that the step's outcome lands behind its title; the flush shows the
// title while the step is still working.
void SayPart(const std::string& Text) {
    std::fputs(Text.c_str(), stdout);
    std::fflush(stdout);
}

// A length-prefixed string of at most Width characters at Data.
std::string PStr(const uint8_t* Data, std::size_t Width) {
    // A length byte above the field's width is cut to the width: 200 in a field of 40 reads 40
    // characters, not the fields behind it.
    std::size_t Len = std::min<std::size_t>(Data[0], Width);
    return std::string(reinterpret_cast<const char*>(Data + 1), Len);
}

int32_t GetInt32(const uint8_t* Data) {
    // Put together byte by byte, lowest first, so the result does not depend on the machine's byte
    // order. Unsigned arithmetic keeps the top byte's shift out of the sign bit.
    uint32_t V = uint32_t(Data[0]) | uint32_t(Data[1]) << 8 | uint32_t(Data[2]) << 16 |
                 uint32_t(Data[3]) << 24;
    return static_cast<int32_t>(V);
}

void PutInt32(uint8_t* Data, int32_t Value) {
    auto V = static_cast<uint32_t>(Value);
    for (int i = 0; i < 4; ++i) Data[i] = uint8_t(V >> (8 * i));
}

// The outcome of reading a whole file.
enum class TRead { Ok, Missing, Failed };

// Reads Name whole. A file that cannot be opened is Missing (the steps skip
// it); a read error after the open is Failed.
TRead ReadAll(const std::string& Name, std::vector<uint8_t>& Data) {
    Data.clear();
    int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return errno == EIO ? TRead::Failed : TRead::Missing;
    struct stat St {};
    // A directory or device under that name has no records to convert and is skipped like a
    // missing file.
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        ::close(Fd);
        return TRead::Missing;
    }
    Data.resize(static_cast<std::size_t>(St.st_size));
    int Err = 0;
    int64_t Got = ReadFully(Fd, reinterpret_cast<char*>(Data.data()),
                            static_cast<int64_t>(Data.size()), Err);
    ::close(Fd);
    if (Err != 0) return TRead::Failed;
    // A file that became shorter since its size was taken yields only the bytes really read.
    Data.resize(static_cast<std::size_t>(Got));
    return TRead::Ok;
}

// Names travel one to a line in the pending list, so a name holding a line
// or field break cannot be converted.
bool PlainName(const std::string& Name) {
    return !Name.empty() && Name.find_first_of("\t\r\n") == std::string::npos;
}

// Writes Data to Target + NewSuffix, flushed to the disk, with the old file's
// permission bits when it has one. The file joins the row's renames.
void WriteNew(TUpgradeRun& Run, const std::string& Target, const std::vector<uint8_t>& Data) {
    // The old files stay in place until the row is committed, so a second record naming the same
    // file would read the same input again. The first result stands.
    for (const auto& R : Run.Renames)
        if (R.second == Target) return;  // two records naming one file
    // Such a name would break the tab and line layout of the pending list. The file is passed over
    // without failing the row.
    if (!PlainName(Target)) {
        Say("Cannot convert a file whose name holds a line break: skipped");
        return;
    }
    const std::string Name = Target + NewSuffix;
    mode_t Mode = FilePermShared;
    struct stat St {};
    if (::stat(Target.c_str(), &St) == 0) Mode = St.st_mode & 07777;
    // The mode given here is reduced by the process's umask, hence the fchmod that follows with
    // the full bits.
    int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Mode);
    if (Fd < 0) {
        Say("Unable to create " + Name + ": " + std::strerror(errno));
        Run.Failed = true;
        return;
    }
    ::fchmod(Fd, Mode);
    int Err = 0;
    int64_t Put = WriteFully(Fd, reinterpret_cast<const char*>(Data.data()),
                             static_cast<int64_t>(Data.size()), Err);
    // The data has to be on the disk before COMMITROW lists the file: a rename that outlived its
    // contents would replace a good file with a broken one.
    bool Ok = Put == static_cast<int64_t>(Data.size()) && ::fsync(Fd) == 0;
    if (!Ok && Err == 0) Err = errno;
    // An error can surface as late as the close, so it counts as a failed write too. An earlier
    // error keeps its own message.
    if (::close(Fd) != 0 && Ok) {
        Ok = false;
        Err = errno;
    }
    // Listed even when it failed, so the clean-up removes it.
    Run.Renames.emplace_back(Name, Target);
    if (!Ok) {
        Say("Unable to write " + Name + ": " + std::strerror(Err ? Err : EIO));
        Run.Failed = true;
    }
}

// Removes the files a failed row wrote; the old files were never touched.
void DropRow(TUpgradeRun& Run) {
    // Possible only before the pending list is in place. The run is then ready for another row,
    // with no renames and no failure noted.
    for (const auto& R : Run.Renames) ::unlink(R.first.c_str());
    Run.Renames.clear();
    Run.Failed = false;
}

// On failure part of the file may be left behind; removing it is the caller's task.
bool WriteWholeFile(const std::string& Name, const std::string& Text) {
    int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FilePermShared);
    if (Fd < 0) return false;
    int Err = 0;
    bool Ok = WriteFully(Fd, Text.data(), static_cast<int64_t>(Text.size()), Err) ==
                  static_cast<int64_t>(Text.size()) &&
              ::fsync(Fd) == 0;
    if (::close(Fd) != 0) Ok = false;
    return Ok;
}

// Writes the version field (9 bytes at offset 0) of kelvox.dat; the rest of
// the file is untouched.
bool RecordVersion(TUpgradeRun& Run, const std::string& Version) {
    // Starts as zeros, so a shorter version leaves nothing of the old one: "1.12 A3" is written as
    // the length 7, seven characters and one zero byte.
    uint8_t Field[9] = {};
    std::string V = Version.substr(0, 8);
    Field[0] = static_cast<uint8_t>(V.size());
    std::memcpy(Field + 1, V.data(), V.size());
    // Opened without O_CREAT and O_TRUNC: a missing configuration is an error, and an existing one
    // keeps its length and its other bytes.
    int Fd = ::open(Run.ConfigName.c_str(), O_WRONLY | O_CLOEXEC);
    bool Ok = Fd >= 0 && ::pwrite(Fd, Field, sizeof Field, 0) == ssize_t(sizeof Field) &&
              ::fsync(Fd) == 0;
    if (Fd >= 0 && ::close(Fd) != 0) Ok = false;
    if (!Ok) {
        Say("Unable to record version " + V + " in " + Run.ConfigName + ": " +
            std::strerror(errno ? errno : EIO));
        return false;
    }
    // Changed only after the disk has it, since the rows in UPGRADE are chosen by this value.
    Run.Version = V;
    return true;
}

// Makes the renames of a committed row. A rename whose new file is gone was
// made by an earlier run.
bool MakeRenames(const TUpgradeRenames& Renames) {
    for (const auto& R : Renames) {
        // This test makes the list repeatable: after a stop in the middle, the next run passes
        // over the finished renames and goes on with the rest.
        if (!FILEEXIST(R.first)) continue;
        if (FILERENAME(R.first, R.second) != 0) {
            Say("Unable to rename " + R.first + " to " + R.second);
            // The pending list stays where it is, so the next run can try the remaining renames.
            return false;
        }
    }
    return true;
}

// A step not in this build: it says so and fails, so its row renames,
// deletes and records nothing.
bool LeftOut(const TUpgradeRun& Run, const std::string& Title) {
    SayPart(Title);
    Say("NOT SUPPORTED");
    Say("The conversion from v" + Run.Version + " is not supported by this build.");
    return false;
}

bool UPDATETHEMES110(TUpgradeRun& Run) {
    return LeftOut(Run, "Updating theme definitions: 1.10 -> 1.12 : ");
}
bool UPDATESCANS(TUpgradeRun& Run) {
    return LeftOut(Run, "Updating scan settings                   : ");
}
bool UPDATECONFIGA37(TUpgradeRun& Run) {
    return LeftOut(Run, "Updating configuration defaults          : ");
}
bool UPDATEUSERPASSWORDS(TUpgradeRun& Run) {
    return LeftOut(Run, "Updating user passwords                  : ");
}
bool CONVERTTHEMES(TUpgradeRun& Run) {
    return LeftOut(Run, "Converting theme folders                 : ");
}
bool UPDATECONFIGA44(TUpgradeRun& Run) {
    return LeftOut(Run, "Updating configuration and group records : ");
}
bool CONVERTCONFIG(TUpgradeRun& Run) {
    return LeftOut(Run, "Converting the configuration layout      : ");
}

// The "1.12 A37" row's later steps (users, file and message bases, servers,
// events) run only after its configuration defaults succeeded, which this
// build never does, so they have no form here.

// The "1.10 A11" row.
bool Row110(TUpgradeRun& Run) {
    // The three steps write only new files beside the old ones and note trouble in Run.Failed. All
    // three run even after a failure, which is looked at once, before anything is renamed.
    UPDATELASTREAD(Run);
    UPDATEGROUPS110(Run);
    CREATEFILEINDEXES(Run);
    if (Run.Failed) {
        DropRow(Run);
        Say("The conversion failed; the data files are as they were.");
        return false;
    }
    return COMMITROW(Run, "1.12 A3");
}

std::string Upper(const char* Text) {
    // A null argument counts as empty text.
    std::string S = Text ? Text : "";
    for (auto& C : S) C = UPCASE(C);
    return S;
}

}  // namespace

std::string DATAFILE(const TUpgradeRun& Run, const std::string& Name) {
    // No separator is put in between, so DataPath has to end with one. The result is cut to 255
    // characters.
    return (Run.DataPath + Name).substr(0, 255);
}

// Reads user record N, counted from 1, into Buf, which needs room for 1536 bytes: record 3 starts
// at byte 3072. Numbers below 1, numbers past the end and a record cut short all give false.
bool READUSERRECORD(const TUpgradeRun& Run, int32_t N, uint8_t* Buf) {
    if (N < 1) return false;
    int Fd = ::open(DATAFILE(Run, "users.dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    ssize_t Got = ::pread(Fd, Buf, UserRecordSize, off_t(N - 1) * off_t(UserRecordSize));
    ::close(Fd);
    return Got == ssize_t(UserRecordSize);
}

// Turns the user field of each last-read record from a place in users.dat into the number stored
// in the first four bytes of that user's record. This must happen exactly once: a second pass
// would take the new numbers for places. The pending list and the recorded version prevent that.
void UPDATELASTREAD(TUpgradeRun& Run) {
    SayPart("Updating Lastread pointers: 1.10 -> 1.12 : ");
    std::vector<uint8_t> Bases;
    TRead R = ReadAll(DATAFILE(Run, "mbases.dat"), Bases);
    if (R == TRead::Failed) Run.Failed = true;
    std::vector<uint8_t> User(UserRecordSize);
    // A trailing piece shorter than a whole record is not read as a message base.
    for (std::size_t At = 0; R == TRead::Ok && At + MBaseRecordSize <= Bases.size();
         At += MBaseRecordSize) {
        std::string FileName = PStr(&Bases[At + MBaseFileName], 40);
        if (FileName.empty()) continue;
        // The base's own path is used here and not the data folder; as in DATAFILE, no separator
        // is added.
        std::string Name = (PStr(&Bases[At + MBasePath], 80) + FileName + ".jlr").substr(0, 255);
        std::vector<uint8_t> Data;
        TRead J = ReadAll(Name, Data);
        if (J == TRead::Failed) {
            Say("Unable to read " + Name);
            Run.Failed = true;
        }
        if (J != TRead::Ok) continue;
        // Whole records only; bytes after the last one stay as they are.
        for (std::size_t Rec = 0; Rec + LastReadSize <= Data.size(); Rec += LastReadSize) {
            uint8_t* Id = &Data[Rec + LastReadUserId];
            // A place without a user record becomes -1. If place 3 holds a user whose record
            // starts with the number 17, the 3 becomes 17.
            PutInt32(Id, READUSERRECORD(Run, GetInt32(Id), User.data()) ? GetInt32(User.data())
                                                                        : -1);
        }
        WriteNew(Run, Name, Data);
    }
    Say("DONE");
}

// Puts each old group record behind a new 4-byte number, its place in the file from 1. Two old
// records, 126 bytes, become 134 bytes with the numbers 1 and 2. Converted files must not come
// through here again, as their records no longer have the old size.
void CONVERTGROUPFILE110(TUpgradeRun& Run, const std::string& FileName) {
    const std::string Name = DATAFILE(Run, FileName);
    std::vector<uint8_t> Old;
    TRead R = ReadAll(Name, Old);
    if (R == TRead::Failed) {
        Say("Unable to read " + Name);
        Run.Failed = true;
    }
    // A missing file is no failure: there is nothing to convert and no new file is made.
    if (R != TRead::Ok) return;
    std::vector<uint8_t> New;
    int32_t Index = 0;
    // Whole records only; a shorter rest at the end is not carried into the new file.
    for (std::size_t At = 0; At + OldGroupSize <= Old.size(); At += OldGroupSize) {
        uint8_t Rec[NewGroupSize];
        PutInt32(Rec, ++Index);
        std::memcpy(Rec + 4, &Old[At], OldGroupSize);
        New.insert(New.end(), Rec, Rec + NewGroupSize);
    }
    WriteNew(Run, Name, New);
}

void UPDATEGROUPS110(TUpgradeRun& Run) {
    SayPart("Updating group data       : 1.10 -> 1.12 : ");
    CONVERTGROUPFILE110(Run, "groups_g.dat");
    CONVERTGROUPFILE110(Run, "groups_f.dat");
    Say("DONE");
}

void CREATEFILEINDEXES(TUpgradeRun& Run) {
    SayPart("Creating filebase list indexes           : ");
    std::vector<uint8_t> Bases;
    TRead R = ReadAll(DATAFILE(Run, "fbases.dat"), Bases);
    if (R == TRead::Failed) Run.Failed = true;
    for (std::size_t At = 0; R == TRead::Ok && At + FBaseRecordSize <= Bases.size();
         At += FBaseRecordSize) {
        std::string FileName = PStr(&Bases[At + FBaseFileName], 40);
        if (FileName.empty()) continue;
        std::string Dir = DATAFILE(Run, FileName + ".dir");
        std::vector<uint8_t> List;
        TRead D = ReadAll(Dir, List);
        if (D == TRead::Failed) {
            Say("Unable to read " + Dir);
            Run.Failed = true;
        }
        // Without a readable list no index is written for this base, and the loop goes on to the
        // next.
        if (D != TRead::Ok) continue;
        std::vector<uint8_t> Index;
        for (std::size_t Rec = 0; Rec + DirRecordSize <= List.size(); Rec += DirRecordSize) {
            // The key is taken from the upper-case text, so names that differ only in case get the
            // same key. It is made unsigned for the shifts below, which store it lowest byte
            // first.
            auto Key = static_cast<uint64_t>(
                STRINGCRC64(STRUPPER(PStr(&List[Rec], DirRecordSize - 1))));
            for (int i = 0; i < 8; ++i) Index.push_back(uint8_t(Key >> (8 * i)));
        }
        WriteNew(Run, DATAFILE(Run, FileName + ".dfx"), Index);
    }
    Say("DONE");
}

// The new files are already on the disk when this starts. The order is the pending list, the
// renames, the version, then the erasing of the list. A stop before the list is in place leaves
// the old data valid; a stop after it is completed by FINISHPENDING on the next run.
bool COMMITROW(TUpgradeRun& Run, const std::string& NewVersion) {
    const std::string Pending = DATAFILE(Run, PendingName);
    // The old version is kept in the list so that a later run can tell whether the new one was
    // already recorded. The closing "end" shows that the list is complete.
    std::string Text = PendingMagic + "\nfrom\t" + Run.Version + "\nto\t" + NewVersion + "\n";
    for (const auto& R : Run.Renames) Text += "rename\t" + R.first + "\t" + R.second + "\n";
    Text += "end\n";
    // The list itself arrives whole or not at all.
    if (!WriteWholeFile(Pending + NewSuffix, Text) ||
        FILERENAME(Pending + NewSuffix, Pending) != 0) {
        ::unlink((Pending + NewSuffix).c_str());
        // Nothing has been renamed yet, so the row can still be taken back completely.
        DropRow(Run);
        Say("Unable to write " + Pending + "; the data files are as they were.");
        return false;
    }
    // Past this point nothing is undone. On failure the pending list stays, and the next run goes
    // on from it.
    if (!MakeRenames(Run.Renames) || !RecordVersion(Run, NewVersion)) return false;
    // The next row starts with an empty list, or it would list these files again.
    Run.Renames.clear();
    // Only a message: the version no longer matches the list's "from", so the next run just erases
    // it.
    if (!FILEERASE(Pending)) Say("Unable to erase " + Pending);
    return true;
}

// Completes a row that an earlier run committed but did not finish. True means that the climb may
// go on, also when there was nothing to do; false leaves the list in place and stops the run.
bool FINISHPENDING(TUpgradeRun& Run) {
    const std::string Pending = DATAFILE(Run, PendingName);
    if (!FILEEXIST(Pending)) return true;
    std::vector<std::string> Lines;
    // Even a row without renames has four lines: the magic, "from", "to" and "end".
    if (!READTEXTLINES(Pending, Lines) || Lines.size() < 4 || Lines[0] != PendingMagic ||
        Lines.back() != "end" || Lines[1].rfind("from\t", 0) != 0 ||
        Lines[2].rfind("to\t", 0) != 0) {
        Say("The list of renames " + Pending + " left by an earlier run cannot be read.");
        return false;
    }
    const std::string From = Lines[1].substr(5), To = Lines[2].substr(3);
    if (From != Run.Version) {
        // Its version was recorded; only the erase was not done.
        FILEERASE(Pending);
        return true;
    }
    // The whole list is taken apart before the first rename, so a bad line stops the run with no
    // file moved.
    TUpgradeRenames Renames;
    for (std::size_t i = 3; i + 1 < Lines.size(); ++i) {
        const std::string& L = Lines[i];
        // With no tab at all, A + 1 wraps round to 0 and the second search finds nothing either,
        // so the line is turned down below.
        auto A = L.find('\t'), B = L.find('\t', A + 1);
        if (L.rfind("rename\t", 0) != 0 || B == std::string::npos) {
            Say("The list of renames " + Pending + " left by an earlier run cannot be read.");
            return false;
        }
        Renames.emplace_back(L.substr(A + 1, B - A - 1), L.substr(B + 1));
    }
    SayPart("Finishing the interrupted conversion     : ");
    if (!MakeRenames(Renames) || !RecordVersion(Run, To)) return false;
    if (!FILEERASE(Pending)) Say("Unable to erase " + Pending);
    Say("DONE");
    return true;
}

int UPGRADE(int argc, char** argv) {
    Say("");
    Say("Kelvox BBS Data File Updater v1.12 A48");
    Say("");

    TUpgradeRun Run;
    uint8_t Head[HeadSize] = {};
    int Fd = ::open(Run.ConfigName.c_str(), O_RDONLY | O_CLOEXEC);
    int Err = 0;
    // A file shorter than the head is treated like one that cannot be opened.
    bool Read = Fd >= 0 && ReadFully(Fd, reinterpret_cast<char*>(Head), HeadSize, Err) ==
                               int64_t(HeadSize);
    if (Fd >= 0) ::close(Fd);
    if (!Read) {
        Say("Error opening KELVOX.DAT run this in root Kelvox directory");
        return UpgradeStartFailed;
    }
    // The version is the string at offset 0, the same field that RecordVersion writes.
    Run.Version = PStr(Head, 8);
    Run.DataPath = PStr(Head + HeadDataPath, 80);

    Say("Current data file version.....: v" + Run.Version);
    Say(std::string("Latest data file revision is..: v") + UpgradeLatest);
    Say("");

    // Has to come before any look at the version: it can raise Run.Version, and until it is done
    // old and converted files may lie side by side.
    if (!FINISHPENDING(Run)) return UpgradeStepFailed;

    // The argument is taken in any case, but only at this one version; at others it is ignored and
    // the normal climb follows.
    if (argc > 1 && Upper(argv[1]) == "PASSWORD" && Run.Version == "1.12 A40") {
        if (!UPDATEUSERPASSWORDS(Run)) return UpgradeStepFailed;
        if (FILERENAME(DATAFILE(Run, "users.new"), DATAFILE(Run, "users.dat")) != 0) {
            Say("Unable to rename users.new to users.dat");
            return UpgradeStepFailed;
        }
        return UpgradeDone;
    }

    if (Run.Version == UpgradeLatest) {
        Say("No actions to take, your data files are up to date");
        return UpgradeDone;
    }

    // Each row is tried against the version held at that moment, so one run
    // climbs every row it can; a failed row records nothing and ends the climb.
    bool Ok = true;
    // The rows stand in rising order, so the version one row records is met by a test further
    // down. From "1.10 A11", Row110 records "1.12 A3" and the next test then matches. Once Ok is
    // false no later row is tried.
    if (Ok && Run.Version == "1.10 A11") Ok = Row110(Run);
    if (Ok && Run.Version == "1.12 A3") Ok = UPDATETHEMES110(Run);
    // Ok is assigned inside the condition, so the hint appears only when this step was tried and
    // failed.
    if (Ok && Run.Version == "1.12 A19" && !(Ok = UPDATESCANS(Run))) {
        Say("An error occured during conversion.");
        Say("You may need to delete *.scn in the DATA directory");
        Say("and MSGS directory");
    }
    if (Ok && Run.Version == "1.12 A37") Ok = UPDATECONFIGA37(Run);
    if (Ok && Run.Version == "1.12 A39") Ok = UPDATEUSERPASSWORDS(Run);
    if (Ok && (Run.Version == "1.12 A40" || Run.Version == "1.12 A43")) {
        // Checked before the step starts, so the run ends with nothing of this row written and can
        // be repeated once the file is there.
        if (!FILEEXIST(DATAFILE(Run, "prompts.dat"))) {
            Say("Copy prompts.dat as detailed in upgrade instructions");
            return UpgradeStartFailed;
        }
        Ok = CONVERTTHEMES(Run);
    }
    if (Ok && Run.Version == "1.12 A44") Ok = UPDATECONFIGA44(Run);
    if (Ok && Run.Version == "1.12 A46") Ok = CONVERTCONFIG(Run);

    Say("");
    Say("Complete!");
    Say("");
    Say("NOTE: Steps from UPGRADE.TXT must also be followed. You may need to perform");
    Say("      additional steps depending on the version you are upgrading from.");
    // The closing text is the same either way; the return value tells whether a row failed.
    return Ok ? UpgradeDone : UpgradeStepFailed;
}
