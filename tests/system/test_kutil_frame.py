"""kutil's frame: the command line, the INI file, the busy file, the log set-up
and the status screen, on real runs in an installed BBS root."""
import os
import shutil
import subprocess
import threading
import time

import pytest

import kutil_support as ks

TASKS = ["EchoNodeTracker", "Import_FIDONET.NA", "Import_FILEBONE.NA", "MassUpload", "AutoHatch",
         "FileToss", "Import_FILES.BBS", "GenerateTopLists", "ImportEchoMail", "ExportEchoMail",
         "EchoUnlink", "PurgeUserBase", "PackUserBase", "PurgeMessageBases", "PackMessageBases",
         "PostTextFiles", "LinkMessages", "Import_MessageBase", "MergeNodeLists", "PackFileBases",
         "FileSort", "GenerateAllFiles", "Export_FILEBONE.NA", "Export_AREAS.BBS", "Export_Golded",
         "GalleryScan"]

USAGE = [
    "",
    "KUTIL                           Execute using kutil.ini file",
    "KUTIL [IniFile]                 Execute using a custom INI file",
    "KUTIL -LIST                     List all KUTIL functions",
    "KUTIL -RUN [Command]            Execute one or more (comma separated) functions",
    "KUTIL [IniFile] -RUN [Command]  Execute specific functions using INI file",
    "KUTIL -NOSCREEN                 Execute without outputting to screen",
    "KUTIL -VER                      Show version information",
]

LIST = [""] + ["%-35s  %-35s  " % (TASKS[i], TASKS[i + 1]) for i in range(0, 26, 2)]

INI = """[General]
logfile=kutil.log
loglevel=3
GenerateAllFiles=true
"""


@pytest.fixture
def root():
    r = ks.make_root()
    ks.write_ini(r, INI)
    yield r
    shutil.rmtree(r, ignore_errors=True)


@pytest.mark.parametrize("args,want", [
    (["-?"], USAGE), (["-HELP"], USAGE), (["-helpme"], USAGE),
    (["-L"], LIST), (["-LIST"], LIST), (["-LISTX"], LIST), (["-list"], LIST),
    (["-VER"], ["", "KUTIL v1.12 A48 Linux/64 Compiled 2023/01/15 15:29:48"]),
    (["-version"], ["", "KUTIL v1.12 A48 Linux/64 Compiled 2023/01/15 15:29:48"]),
])
def test_information_options(root, args, want):
    res = ks.run(root, *args)
    assert res.returncode == 0
    assert res.stdout.decode().split("\n")[:-1] == want
    assert not os.path.exists(ks.path(root, "logs", "kutil.log"))


def test_a_parameter_like_an_option_is_the_ini_name(root):
    res = ks.run(root, "-LX", "-NOSCREEN")
    assert res.returncode == 1
    assert ks.errors(root)[-1].endswith(" KUTIL 000 Invalid INI file: -LX")


def test_run_list_in_table_order_ignoring_general_switches(root):
    res = ks.run(root, "-NOSCREEN", "-RUN", "FileSort,packfilebases")
    assert res.returncode == 0
    log = ks.log_text(root)
    assert log.index("EXEC PackFileBases") < log.index("EXEC FileSort")
    assert log.index("Process: Pack File Bases") < log.index("Process: Sort File Bases")
    assert "GenerateAllFiles" not in log and "AllFiles" not in log
    assert "Shutdown Normal (0)" in log
    assert res.stdout == b""  # -NOSCREEN: nothing on the screen


def test_no_task_named_is_no_processes_configured(root):
    res = ks.run(root, "-NOSCREEN", "-EXECUTE", "nosuch,alsonot")
    assert res.returncode == 1
    assert "  No processes configured" in ks.log_text(root)
    assert not os.path.exists(ks.path(root, "semaphore", "kutil.bsy"))


def test_ini_name_without_extension_and_missing_ini(root):
    ks.write_ini(root, INI.replace("kutil.log", "mine.log"), name="myfile.ini")
    assert ks.run(root, "myfile", "-NOSCREEN").returncode == 0
    assert "Startup using myfile.ini" in ks.log_text(root, "mine.log")
    res = ks.run(root, "nosuch", "-NOSCREEN")
    assert res.returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 Invalid INI file: nosuch")
    # Where to run it instead, on standard error (also without a screen).
    assert res.stderr.decode() == (
        "kutil: Unable to read nosuch: run kutil in the BBS folder that kinstall made, or set\n"
        "the environment variable kelvoxbbs to that folder.\n")


def test_ini_from_the_kelvoxbbs_folder(root, tmp_path):
    res = ks.run(str(tmp_path), "-NOSCREEN", extra_env={"kelvoxbbs": root})
    # kelvox_directory is relative to the current folder, so the record is
    # not found there: the INI itself was.
    assert res.returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 Cannot read KELVOX.DAT")
    assert "Unable to read %s/kelvox.dat: run kutil in the BBS folder" % tmp_path in res.stderr.decode()


def test_outside_a_root_only_standard_error_says_why(tmp_path):
    # No BBS here and none named: no log folder either, so nothing is
    # written into the folder the sysop stands in.
    env = dict(ks.env())
    env.pop("kelvoxbbs", None)
    res = subprocess.run([ks.kutil_binary(), "-NOSCREEN"], cwd=str(tmp_path), env=env,
                         capture_output=True, timeout=120)
    assert res.returncode == 1
    assert "Unable to read kutil.ini: run kutil in the BBS folder" in res.stderr.decode()
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("patch,message", [
    ({"DataVersion": "1.11 A40"}, "Version mismatch"),
])
def test_start_up_failures(root, patch, message):
    import kelvox_root
    kelvox_root.patch_config(root, **patch)
    res = ks.run(root, "-NOSCREEN")
    assert res.returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 " + message)


def test_missing_semaphore_folder_and_log_folder(root):
    os.rmdir(ks.path(root, "semaphore"))
    assert ks.run(root, "-NOSCREEN").returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 Missing Semaphore directory")
    os.mkdir(ks.path(root, "semaphore"))
    ks.write_ini(root, INI.replace("kutil.log", "/nonexistent/dir/kutil.log"))
    assert ks.run(root, "-NOSCREEN").returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 Cannot access log file")
    assert not os.path.exists(ks.path(root, "semaphore", "kutil.bsy"))


def test_second_instance_stops_and_leaves_the_first_ones_busy_file(root):
    # The first run waits on its log, a FIFO, after taking kutil.bsy.
    fifo = ks.path(root, "logs", "kutil.log")
    os.mkfifo(fifo)
    first = subprocess.Popen([ks.kutil_binary(), "-NOSCREEN"], cwd=root, env=ks.env())
    busy = ks.path(root, "semaphore", "kutil.bsy")
    end = time.time() + 30
    while not os.path.exists(busy) and time.time() < end:
        time.sleep(0.05)
    assert os.path.exists(busy)
    second = ks.run(root, "-NOSCREEN")
    assert second.returncode == 1
    assert ks.errors(root)[-1].endswith("KUTIL 000 Already running")
    assert os.path.exists(busy)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(open(fifo, "rb").read().splitlines()))
    reader.start()
    assert first.wait(60) == 0
    reader.join(30)
    assert any(b"Startup using kutil.ini" in l for l in lines)
    assert not os.path.exists(busy)


@pytest.mark.parametrize("age,runs", [(7200, False), (7201, True)])
def test_busy_file_is_stale_after_two_hours(root, age, runs):
    # The run's clock is fixed to a moment, so the age is exact.
    now = int(time.mktime(time.strptime("2026-06-01 12:00:00", "%Y-%m-%d %H:%M:%S")))
    busy = ks.path(root, "semaphore", "kutil.bsy")
    open(busy, "w").close()
    os.utime(busy, (now - age, now - age))
    res = ks.run(root, "-NOSCREEN", prefix=["faketime", "-f", "2026-06-01 12:00:00"],
                 extra_env={"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0",
                                "NO_FAKE_STAT": "1"})
    assert (res.returncode == 0) == runs
    if runs:
        assert "Startup using kutil.ini" in ks.log_text(root)
        assert not os.path.exists(busy)
    else:
        assert os.path.exists(busy)
        assert ks.errors(root)[-1].endswith("Already running")


def test_no_screen_still_logs_and_writes_errors(root):
    res = ks.run(root, "-NOSCREEN", "-RUN", "AutoHatch")
    assert res.returncode == 0 and res.stdout == b""
    log = ks.log_text(root)
    assert "Process: AutoHatch" in log and "AutoHatch is not in this build" in log
    assert "Status: WARNING" in log


def test_status_screen_on_a_terminal(root):
    con = ks.Console(root, "-RUN", "PackFileBases,MassUpload")
    assert con.finish() == 0
    assert con.row(14).startswith("    MassUpload")
    assert con.row(14)[28:].startswith("Not in this build")
    assert con.row(14)[66:73] == "WARNING"
    assert con.cell(67, 14).fg == "red"
    assert con.row(15).startswith("    Pack File Bases")
    assert con.row(15)[28:].startswith("Removed 0 records, 0 bytes")
    assert con.row(15)[66:71] == "DONE "
    assert con.row(15)[71:].rstrip().endswith("s")
    assert con.row(16).strip() == ""
    # Both bars full: 49 filled cells and the end mark, 100 at column 75.
    for top in (3, 6):
        assert con.row(top)[23:73] == " " * 49 + "\u2590"
        assert con.row(top + 1)[74:77] == "100"
        assert con.cell(24, top).bg == "blue"
    assert con.row(10)[70:77] == "  (2/2)"
    assert con.row(10)[25:34] == "kutil.ini"
    assert con.row(9)[17:21] == "1.12"
    assert con.row(22).startswith("  > Execution of 2 processes complete")


SPECIFIED = ["GenerateTopLists", "PurgeUserBase", "PackUserBase", "MergeNodeLists",
             "PackFileBases", "FileSort", "GenerateAllFiles"]
TITLES = ["Generating Top Lists", "Purge User Base", "Pack User Base", "Merging Nodelists",
          "Pack File Bases", "Sort File Bases", "Generating AllFiles List"]


@pytest.mark.parametrize("from_ini", [True, False])
def test_every_specified_task_runs(root, from_ini):
    ks.write_users(root, [ks.user(1, "Sysop", last_on=int(time.time())), ks.user(2, "Gone", flags=4)])
    ks.write_data(root, "fbases.dat", [ks.file_base(0, "Files", "files", root + "/")])
    ks.write_file_list(root, "files", [{"name": "A.ZIP", "size": 1, "desc": ["a"]}])
    switches = "".join("%s=TRUE\n" % t for t in SPECIFIED) if from_ini else ""
    ks.write_ini(root, "[General]\nlogfile=kutil.log\nloglevel=3\n" + switches +
                 "[PurgeUserBase]\ndays=30\n")
    args = ["-NOSCREEN"] + ([] if from_ini else ["-RUN", ",".join(SPECIFIED)])
    assert ks.run(root, *args).returncode == 0
    log = ks.log_text(root)
    at = [log.index("Process: " + t) for t in TITLES]
    assert at == sorted(at)  # table order
    assert "Status: WARNING" not in log and "Status: FATAL" not in log
    assert log.count("Results: ") == len(SPECIFIED)
    assert [ks.handle_of(r) for r in ks.read_users(root)] == ["Sysop"]
    assert os.path.exists(ks.path(root, "allfiles.txt"))


RUNNABLE = ["GenerateTopLists", "PurgeMessageBases", "PackMessageBases", "PostTextFiles",
            "LinkMessages", "MergeNodeLists", "PackFileBases", "FileSort", "GenerateAllFiles",
            "PurgeUserBase", "PackUserBase"]


@pytest.fixture
def fresh_root():
    r = ks.make_root()
    yield r
    shutil.rmtree(r, ignore_errors=True)


def test_the_installers_kutil_ini_runs_every_task_on_a_fresh_root(fresh_root, tmp_path):
    r = fresh_root
    ini = open(ks.path(r, "kutil.ini")).read()
    # Read by the same rules as kutil: the purges are off in a plain run.
    assert "PurgeUserBase = FALSE" in ini and "PurgeMessageBases = FALSE" in ini
    for task in RUNNABLE:
        assert "[%s]" % task in ini
        res = ks.run(r, "-NOSCREEN", "-RUN", task)
        assert res.returncode == 0, (task, res.stdout, res.stderr)
    log = ks.log_text(r)
    assert "Status: FATAL" not in log and "Status: WARNING" not in log
    assert log.count("Results: ") == len(RUNNABLE)
    assert ks.errors(r) == []
    assert os.path.exists(ks.path(r, "files", "allfiles.txt"))

    # A plain run (the switches of [General]) from another folder, the root
    # found through kelvoxbbs: nothing purged, exit 0.
    ks.write_users(r, [ks.user(1, "Old", last_on=1000000000)])
    os.remove(ks.path(r, "logs", "kutil.log"))
    res = subprocess.run([ks.kutil_binary(), "-NOSCREEN"], cwd=str(tmp_path),
                         env=dict(ks.env(), kelvoxbbs=r), capture_output=True, timeout=120)
    assert res.returncode == 0, res.stderr
    log = ks.log_text(r)
    assert "Process: Pack User Base" in log and "Process: Purge User Base" not in log
    assert [ks.handle_of(u) for u in ks.read_users(r)] == ["Old"]
    # The top lists land in the theme's display files.
    top = open(ks.path(r, "themes", "default", "text", "topcall.asc")).read()
    assert "Top Callers" in top and " 1. Old " in top
