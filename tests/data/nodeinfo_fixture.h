#pragma once
// Helpers of the node status and node message tests: a scratch BBS with a
// data, system and semaphore folder, node records built from the layout,
// and child processes that stand in for other nodes.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "tests/data/records_fixture.h"

namespace nodeinfo_test {

using namespace records_test;

// BBSCFG pointing into a fresh folder: data/, system/ (with the node temp
// folders temp1 .. temp<MaxNodes>), sem/.
class NodeBBS : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&BBSCFG, 0, sizeof BBSCFG);
        for (const char* d : {"data", "system", "sem"}) fs::create_directory(Dir / d);
        BBSCFG.DataPath = (Dir / "data").string() + "/";
        BBSCFG.SystemPath = (Dir / "system").string() + "/";
        BBSCFG.SemaphorePath = (Dir / "sem").string() + "/";
        SetMaxNodes(5);
    }

    void SetMaxNodes(uint8_t n) {
        BBSCFG.MaxNodes = n;
        for (int i = 1; i <= n; ++i) fs::create_directories(NODETEMPPATH(static_cast<uint16_t>(i)));
    }

    fs::path NodeFile(int n) const { return Dir / "data" / ("chat" + std::to_string(n) + ".dat"); }
    fs::path Queue(int n) const { return fs::path(NODETEMPPATH(static_cast<uint16_t>(n))) / "chat.tmp"; }
    fs::path NodeInfoNow() const { return Dir / "sem" / "nodeinfo.now"; }

    void PutNode(int n, const CHATREC& rec) const { WriteAll(NodeFile(n), &rec, sizeof rec); }

    // The messages waiting in node n's queue, read straight from the file.
    std::vector<RECNODEMESSAGE> Waiting(int n) const {
        std::vector<uint8_t> bytes = ReadAll(Queue(n));
        std::vector<RECNODEMESSAGE> out(bytes.size() / sizeof(RECNODEMESSAGE));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(RECNODEMESSAGE));
        return out;
    }

    TempDir Dir;
};

// A node record with the fields the lists look at.
inline CHATREC NodeRec(const std::string& handle, bool active, bool available,
                       bool invisible = false, bool inChat = false) {
    CHATREC r;
    std::memset(&r, 0, sizeof r);
    r.Active = active;
    r.Handle = handle;
    r.Action = "Main menu";
    r.Location = "Oslo";
    r.Gender = 'F';
    r.Age = 33;
    r.ConnName = "Telnet";
    r.Available = available;
    r.Invisible = invisible;
    r.InChat = inChat;
    r.ProcessID = static_cast<int32_t>(::getpid());  // a live node: this process
    return r;
}

inline RECNODEMESSAGE NodeMsg(uint8_t from, const std::string& user, const std::string& text,
                              uint8_t type) {
    RECNODEMESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.FromNode = from;
    m.FromUser = user;
    m.Text = text;
    m.MsgType = type;
    return m;
}

// Runs Body in a child process; its exit status is Body's result (0 = ok).
inline pid_t Child(const std::function<int()>& Body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(Body());
    return pid;
}

inline int Reap(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace nodeinfo_test
