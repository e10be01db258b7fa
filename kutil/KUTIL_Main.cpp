/*
 * Carries a kutil run from the command line to the exit code. KUTILMAIN reads the arguments, the
 * INI file and the system configuration, fills the shared KUTIL state step by step, and hands over
 * to RunTasks, which calls the handlers of the active tasks in table order. The steps build on
 * each other: the INI file names the configuration, and the configuration gives the folders for
 * the busy file, the work files and the log. Once the screen is up, each way out passes through
 * ExitProcedure, which releases the shared objects and the busy file.
 */
#include "kutil/KUTIL_Main.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Database.h"
#include "kutil/KUTIL_Status.h"
#include "kutil/KUTIL_Tasks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tasks whose behaviour this build does not have: they stay in the
// table, the list and -RUN, and say so when enabled.
#define KUTIL_LEFT_OUT(fn, name) \
    void fn() { NOTINTHISBUILD(name); }
// Each line defines a handler that reports its own name, so the table can point to it like to any
// working task.
KUTIL_LEFT_OUT(EchoNodeTracker, "EchoNodeTracker")
KUTIL_LEFT_OUT(ImportFidonetNA, "Import_FIDONET.NA")
KUTIL_LEFT_OUT(ImportFilebonNA, "Import_FILEBONE.NA")
KUTIL_LEFT_OUT(MassUpload, "MassUpload")
KUTIL_LEFT_OUT(AutoHatch, "AutoHatch")
KUTIL_LEFT_OUT(FileToss, "FileToss")
KUTIL_LEFT_OUT(ImportFilesBBS, "Import_FILES.BBS")
KUTIL_LEFT_OUT(ImportEchoMail, "ImportEchoMail")
KUTIL_LEFT_OUT(ExportEchoMail, "ExportEchoMail")
KUTIL_LEFT_OUT(EchoUnlink, "EchoUnlink")
KUTIL_LEFT_OUT(ImportMessageBase, "Import_MessageBase")
KUTIL_LEFT_OUT(ExportFilebonNA, "Export_FILEBONE.NA")
KUTIL_LEFT_OUT(ExportAreasBBS, "Export_AREAS.BBS")
KUTIL_LEFT_OUT(ExportGolded, "Export_Golded")
KUTIL_LEFT_OUT(GalleryScan, "GalleryScan")
#undef KUTIL_LEFT_OUT

const char* const UsageLines[] = {
    "KUTIL                           Execute using kutil.ini file",
    "KUTIL [IniFile]                 Execute using a custom INI file",
    "KUTIL -LIST                     List all KUTIL functions",
    "KUTIL -RUN [Command]            Execute one or more (comma separated) functions",
    "KUTIL [IniFile] -RUN [Command]  Execute specific functions using INI file",
    "KUTIL -NOSCREEN                 Execute without outputting to screen",
    "KUTIL -VER                      Show version information",
};

// Filled at the start of KUTILMAIN. The command line or the INI file sets the Active flags, and
// RunTasks goes by them.
std::vector<TKutilTask> Tasks;

void WriteErrorLog(const std::string& Text) {
    // Without a configuration there is no log folder: outside a BBS root an
    // errors.log would land in whatever folder the sysop stood in, and
    // standard error says why instead (WhereToRun).
    if (BBSCFG.LogPath.str().empty()) return;
    APPENDTEXT(BBSCFG.LogPath.str() + "errors.log",
               FORMATDATE(CURDATEDT(), "YYYY.DD.MM HH:II:SS") + " KUTIL 000 " + Text);
}

// The end of every run after the screen is set up.
int ExitProcedure(int Code) {
    // Logged first, because KUTIL.Log is released further down.
    LOG(1, '+', "Shutdown " + GETERRORSTRING(Code));
    // Code 1 is left out because FatalStop has already written its own, more exact line.
    if (Code > 1) WriteErrorLog("Runtime error " + STRI2S(Code));
    if (KUTIL.Screen) {
        KUTIL.Screen->SETWINDOW(1, 1, 80, 25, false);
        KUTIL.Screen->CURSORXY(3, 22);
        KUTIL.Screen->TEXTCOLOR(15);
        KUTIL.Screen->WRITELINE("> Execution of " + STRI2S(KUTIL.TasksEnabled) +
                                " processes complete");
        KUTIL.Screen->TEXTCOLOR(7);
    }
    KUTIL.BarOne.reset();
    KUTIL.BarAll.reset();
    KUTIL.MsgID.reset();
    KUTIL.INI.reset();
    KUTIL.Log.reset();
    KUTIL.Screen.reset();
    // Erased only if this run created it. Without the test, a second kutil stopping with "Already
    // running" would remove the busy file of the first.
    if (KUTIL.BusyOwned) FILEERASE(KUTILBUSYNAME());
    KUTIL.BusyOwned = false;
    return Code;
}

// A start-up failure: its process line, then errors.log and exit code 1.
int FatalStop(const std::string& Result, const std::string& Message) {
    PROCESSNAME("Load configuration", false);
    PROCESSRESULT(Result, 0);
    PROCESSSTATUS(StatusFatal, false);
    WriteErrorLog(Message);
    return ExitProcedure(1);
}

// After a start-up stop that means kutil was not started in a BBS root.
int WhereToRun(int Code, const std::string& Missing) {
    // Takes the exit code as an argument, so the FatalStop call in its place runs first and the
    // screen object is already released when this text goes to standard error. The code is passed
    // through unchanged.
    std::fprintf(stderr,
                 "kutil: Unable to read %s: run kutil in the BBS folder that kinstall made, or set\n"
                 "the environment variable kelvoxbbs to that folder.\n",
                 Missing.c_str());
    return Code;
}

std::string CurrentFolder() {
    // An empty string when getcwd fails, for instance because the path does not fit the buffer.
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? DIRSLASH(buf) : std::string();
}

// Reads one whole RECCONFIG over BBSCFG, replacing what GETBASECONFIGURATION loaded at the start.
bool ReadConfig(const std::string& Name) {
    TBinFile f(Name);
    if (!IORESET(f, sizeof(RECCONFIG), fmRWDenyNone)) return false;
    return IOREAD(f, &BBSCFG);
}

int RunTasks() {
    LOG(1, '+', "Startup using " + JUSTFILE(KUTIL.IniName));
    // With -RUN the switches in the INI file are not consulted at all. If none of the names given
    // matched a task, the count stays 0 and the run ends just below.
    if (!KUTIL.FromCommandLine)
        for (TKutilTask& t : Tasks)
            if (KUTIL.INI->READBOOLEAN("General", t.Name, false)) {
                t.Active = true;
                ++KUTIL.TasksEnabled;
            }
    if (KUTIL.TasksEnabled == 0) {
        PROCESSNAME("Load configuration", false);
        PROCESSRESULT("No processes configured", 0);
        PROCESSSTATUS(StatusFatal, false);
        return ExitProcedure(1);
    }
    // A separate pass, so the log shows the whole plan before the first task starts.
    for (const TKutilTask& t : Tasks)
        if (t.Active) LOG(3, '-', std::string("EXEC ") + t.Name);
    // An exception ends the remaining tasks but still goes through ExitProcedure, so the busy file
    // is removed. bad_alloc has to be caught first, as it is itself a std::exception; both codes
    // are above 1 and so reach errors.log.
    try {
        for (const TKutilTask& t : Tasks)
            if (t.Active) t.Handler();
    } catch (const std::bad_alloc&) {
        return ExitProcedure(203);
    } catch (const std::exception&) {
        return ExitProcedure(217);
    }
    return ExitProcedure(0);
}

}  // namespace

// The order here is the order of execution, whatever order -RUN names the tasks in:
// "FileSort,PackFileBases" still packs first. It also lets GenerateAllFiles list bases already
// packed and sorted. The name serves as the key in the INI section General and as the word for
// -RUN, so renaming an entry breaks existing setups.
std::vector<TKutilTask> KUTILTASKTABLE() {
    return {
        {"EchoNodeTracker", false, EchoNodeTracker},
        {"Import_FIDONET.NA", false, ImportFidonetNA},
        {"Import_FILEBONE.NA", false, ImportFilebonNA},
        {"MassUpload", false, MassUpload},
        {"AutoHatch", false, AutoHatch},
        {"FileToss", false, FileToss},
        {"Import_FILES.BBS", false, ImportFilesBBS},
        {"GenerateTopLists", false, GenerateTopLists},
        {"ImportEchoMail", false, ImportEchoMail},
        {"ExportEchoMail", false, ExportEchoMail},
        {"EchoUnlink", false, EchoUnlink},
        {"PurgeUserBase", false, PurgeUserBase},
        {"PackUserBase", false, PackUserBase},
        {"PurgeMessageBases", false, PurgeMessageBases},
        {"PackMessageBases", false, PackMessageBases},
        {"PostTextFiles", false, PostTextFiles},
        {"LinkMessages", false, LinkMessages},
        {"Import_MessageBase", false, ImportMessageBase},
        {"MergeNodeLists", false, MergeNodeLists},
        {"PackFileBases", false, PackFileBases},
        {"FileSort", false, FileSort},
        {"GenerateAllFiles", false, GenerateAllFiles},
        {"Export_FILEBONE.NA", false, ExportFilebonNA},
        {"Export_AREAS.BBS", false, ExportAreasBBS},
        {"Export_Golded", false, ExportGolded},
        {"GalleryScan", false, GalleryScan},
    };
}

int KUTILMAIN(int argc, char** argv) {
    Tasks = KUTILTASKTABLE();
    // 1. Loaded once the way every program finds kelvox.dat; the INI file
    // names the one the tasks use.
    GETBASECONFIGURATION(true, BBSCFG, false);

    // 2. The command line.
    bool screen = true;
    std::string ini;
    int extra = 0;
    // The help, -LIST and -VER switches return from inside this loop, before a screen, an INI file
    // or a busy file is touched.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Used for comparing only; arg keeps its case because it may be a file name.
        const std::string p = STRUPPER(arg);
        if (p == "-?" || p.compare(0, 5, "-HELP") == 0) {
            std::printf("\n");
            for (const char* line : UsageLines) std::printf("%s\n", line);
            return 0;
        }
        if (p == "-L" || p.compare(0, 5, "-LIST") == 0) {
            std::printf("\n");
            for (std::size_t t = 0; t < Tasks.size(); ++t) {
                std::printf("%s  ", STRPADR(Tasks[t].Name, 35, ' ').c_str());
                if (t % 2 == 1) std::printf("\n");
            }
            return 0;
        }
        if (p.compare(0, 4, "-VER") == 0) {
            std::printf("\nKUTIL v%s %s Compiled 2023/01/15 15:29:48\n", KutilVersion,
                        KutilBuildName);
            return 0;
        }
        if (p == "-NOSCREEN") {
            screen = false;
        } else if (p.compare(0, 5, "-EXEC") == 0 || p == "-RUN") {
            // Set even when no list follows, in which case no task is active and the run stops
            // with "No processes configured".
            KUTIL.FromCommandLine = true;
            if (i + 1 < argc) {
                // Steps over the list, so it is not taken for the INI file name on the next round.
                const std::string list = argv[++i];
                for (int w = 1; w <= STRWORDCOUNT(list, ','); ++w) {
                    const std::string word = STRUPPER(STRSTRIPB(STRWORDGET(w, list, ','), ' '));
                    // Skipping active tasks means a name given twice is counted once. Words that
                    // match no task are ignored.
                    for (TKutilTask& t : Tasks)
                        if (!t.Active && STRUPPER(t.Name) == word) {
                            t.Active = true;
                            ++KUTIL.TasksEnabled;
                        }
                }
            }
        } else if (ini.empty()) {
            // The first argument that matches no switch above is the INI file name.
            ini = arg;
        } else if (++extra > 10) {
            break;  // at most ten further parameters are taken
        }
    }

    // 3. The screen.
    KUTIL.Screen = std::make_unique<TKutilScreen>(screen);
    KUTIL.Screen->SHOWHEADER(KutilVersion);
    KUTIL.Screen->SETWINDOW(5, 14, 76, 20, true);

    // 4, 5. The INI file.
    if (ini.empty()) {
        ini = "kutil.ini";
        // Asked only when no name was given: the current folder comes first, then the folder in
        // the environment variable. A name from the command line is not searched for there.
        const char* env = std::getenv("kelvoxbbs");
        if (!FILEEXIST(ini) && env && *env) ini = DIRSLASH(env) + "kutil.ini";
    }
    if (!FILEEXIST(ini)) {
        if (!FILEEXIST(ini + ".ini"))
            return WhereToRun(FatalStop("Missing file", "Invalid INI file: " + ini), ini);
        // Lets the extension be left out: "night" finds "night.ini" when there is no file called
        // "night".
        ini += ".ini";
    }
    KUTIL.IniName = ini;
    // 6, 7.
    KUTIL.INI = std::make_unique<TIniReader>(ini);
    if (!KUTIL.INI->Opened) return FatalStop("Unable to open", "Cannot open INI file: " + ini);
    if (KUTIL.Screen) KUTIL.Screen->WRITEXY(26, 10, 8, ini.substr(0, 44));

    // 8, 9, 10. The system configuration.
    const std::string cfg = KUTILPATH(CurrentFolder(),
                                      KUTIL.INI->READSTRING("General", "kelvox_directory",
                                                            "kelvox.dat"));
    if (!ReadConfig(cfg)) return WhereToRun(FatalStop("Missing KELVOX.DAT", "Cannot read KELVOX.DAT"), cfg);
    // The file was read straight into a RECCONFIG, so its fields can be relied on only when the
    // data version matches this build.
    if (BBSCFG.DataVersion.str() != KelvoxDataVersion)
        return FatalStop("Version mismatch", "Version mismatch");
    // Checked ahead of the busy file, which is created in this folder.
    if (!DIREXISTS(BBSCFG.SemaphorePath.str()))
        return FatalStop("Missing Semaphore directory", "Missing Semaphore directory");

    // 11. The busy file.
    if (!CREATEBUSY(0, BBSCFG.SemaphorePath.str() + "kutil", false))
        return FatalStop("KUTIL already running (kutil.bsy in Semaphore dir)", "Already running");
    // Set only after the busy file was made, so that the stop above leaves the file of another run
    // alone.
    KUTIL.BusyOwned = true;

    // 12. The work folder.
    KUTIL.TempPath = BBSCFG.SystemPath.str() + "temputil/";
    KUTIL.StartPath = CurrentFolder();
    DIRCREATE(KUTIL.TempPath);
    // Emptied only while the busy file is held, as another kutil would use the same folder. The
    // packet folder below is not cleared: packets waiting for a later run are kept there.
    DIRCLEAR(KUTIL.TempPath, "*");
    KUTIL.PacketPath = BBSCFG.SystemPath.str() + "kutilpkt/";
    DIRCREATE(KUTIL.PacketPath);

    // 13. The bars.
    KUTIL.BarOne = std::make_unique<TStatusBar>(3);
    KUTIL.BarAll = std::make_unique<TStatusBar>(6);

    // 14. The log.
    std::string logfile = KUTIL.INI->READSTRING("General", "logfile", "");
    const bool cached = KUTIL.INI->READBOOLEAN("General", "logcache", true);
    KUTIL.GeneralLogLevel = uint8_t(KUTIL.INI->READINTRANGE("General", "loglevel", 2, 0, 255));
    if (!logfile.empty()) {
        // A bare name such as "kutil.log" goes to the log folder; a name with a slash is used as
        // given.
        if (logfile.find('/') == std::string::npos) logfile = BBSCFG.LogPath.str() + logfile;
        const auto type = uint8_t(KUTIL.INI->READINTRANGE("General", "logtype", 0, 0, 2));
        const auto files = uint8_t(KUTIL.INI->READINTRANGE("General", "maxlogfiles", 5, 0, 255));
        const int64_t size = KUTIL.INI->READINTEGER("General", "maxlogsize", 500);
        KUTIL.Log = std::make_unique<TLogRoller>(logfile, KUTIL.GeneralLogLevel, type, files,
                                                 size, cached);
        if (!KUTIL.Log->Opened) {
            // Dropped before FatalStop, which ends in ExitProcedure and its call to LOG.
            KUTIL.Log.reset();
            return FatalStop("Cannot access logfile", "Cannot access log file");
        }
        // Set before the first lines are added, so they carry the configured stamp; at most 25
        // characters are kept.
        KUTIL.Log->Stamp =
            KUTIL.INI->READSTRING("General", "logstamp", "NNN DD HH:II:SS").substr(0, 25);
        KUTIL.Log->ADD(3, 1, ' ', "");
        KUTIL.Log->ADD(2, 1, ' ', std::string("KUTIL v") + KutilVersion + " 2023/01/15");
    }

    // 15.
    KUTIL.MsgID = std::make_unique<TMSGID>(999);
    return RunTasks();
}
