// The session as the node routines of BBS_NODEINFO see it.
#include "session/BBS_NodeLink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "session/BBS_Core.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

TEST_F(SessionRoot, NodeStatusIsWrittenFromTheSessionAndRegisteredWhileItLives) {
    ASSERT_NE(NODEINFOSESSION, nullptr);
    Core->NodeNum = 2;
    Core->ConnType = 2;
    Core->Prompts[150] = "Local Telnet RLogin SSH Web Other";
    Core->User->ThisUser.Handle = "Zed";
    Core->User->ThisUser.City = "Oslo";
    WriteFile(Data() / "chat2.dat", std::string(131, '\0'));

    SETNODEACTION("Reading mail", false);
    const std::string rec = ReadFile(Data() / "chat2.dat");
    ASSERT_EQ(rec.size(), 131u);
    // The record as its layout places it (offsets of the node status file).
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec.substr(1, 4), std::string("\x03Zed"));
    EXPECT_EQ(rec.substr(32, 13), std::string("\x0cReading mail"));
    EXPECT_EQ(rec.substr(73, 5), std::string("\x04Oslo"));
    EXPECT_EQ(rec.substr(106, 4), std::string("\x03SSH"));
    EXPECT_EQ(static_cast<uint8_t>(rec[118]), 2);
    int32_t pid;
    std::memcpy(&pid, rec.data() + 127, 4);
    EXPECT_EQ(pid, ::getpid());
    EXPECT_EQ(ReadFile(Root / "semaphore" / "nodeinfo.now"), std::string("\0\n", 2));

    // The node becomes free again.
    SETNODEACTION("", true);
    EXPECT_EQ(ReadFile(Data() / "chat2.dat")[0], 0);

    SESSION = nullptr;
    Core.reset();
    EXPECT_EQ(NODEINFOSESSION, nullptr);
}

}  // namespace
