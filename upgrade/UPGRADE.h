#pragma once
// UPGRADE: the data file updater. It reads the data-file version at the head
// of kelvox.dat in the current folder and climbs the chain of conversion steps
// from there to the current layout.
//
// Every step writes its new files beside the old ones. Only when all files of
// a row are written is the row committed: the list of renames is saved in
// the data folder ("upgrade.pending"), the renames are made, the new version
// is recorded and the list removed. A run stopped at any point leaves each
// file either old or converted, and the next run finishes the renames of a
// saved list before anything else, so no file is converted twice.
// See docs/upgrade.md.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Exit statuses of the program.
constexpr int UpgradeDone = 0;
constexpr int UpgradeStartFailed = 1;   // kelvox.dat or prompts.dat missing
constexpr int UpgradeStepFailed = 2;    // a step failed or is not supported

// The version the updater brings the data files to.
inline constexpr const char* UpgradeLatest = "1.12 A47";

// A row's new files: each pair is (written file, name it takes at commit).
using TUpgradeRenames = std::vector<std::pair<std::string, std::string>>;

// The run's state: the head of kelvox.dat and the files the current row has
// written so far.
struct TUpgradeRun {
    std::string ConfigName = "kelvox.dat";
    std::string Version;    // at most 8 characters
    std::string DataPath;   // ends with "/" when it names a folder
    TUpgradeRenames Renames;
    bool Failed = false;    // a write of the current row failed
};

// The whole program: prints to standard output, returns the exit status.
int UPGRADE(int argc, char** argv);

// Data path + Name, cut to 255 characters.
std::string DATAFILE(const TUpgradeRun& Run, const std::string& Name);

// Reads the user record number N (1-based) of users.dat into Buf (1536
// bytes): true when the file opened and the whole record was read.
bool READUSERRECORD(const TUpgradeRun& Run, int32_t N, uint8_t* Buf);

// The release 1.10 steps. Each prints its title and "DONE" and adds its new
// files to Run.Renames; a file that cannot be opened is skipped, a failed
// write sets Run.Failed.
void UPDATELASTREAD(TUpgradeRun& Run);
void UPDATEGROUPS110(TUpgradeRun& Run);
void CONVERTGROUPFILE110(TUpgradeRun& Run, const std::string& FileName);
void CREATEFILEINDEXES(TUpgradeRun& Run);

// Commits the current row: saves the rename list, makes the renames and
// records NewVersion. False (with a printed reason) when any part failed;
// the saved list then stays for the next run.
bool COMMITROW(TUpgradeRun& Run, const std::string& NewVersion);

// Finishes a rename list that an interrupted run left behind. False when it
// could not be finished (the reason is printed).
bool FINISHPENDING(TUpgradeRun& Run);
