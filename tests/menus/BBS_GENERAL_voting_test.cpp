// The voting booth on a real votes.dat and users.dat, driven by typed keys.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "menus/BBS_GENERAL.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

class Voting : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        // Each prompt is replaced by a short tag that shows its values, so the tests can tell from
        // the screen text which prompts ran, how often and with what.
        Prompt(241, "[LIST]");
        Prompt(242, "<Q |&1 |&2 |&3>");
        Prompt(243, "[EMPTY]");
        Prompt(244, "[WHICH |&1]");
        Prompt(245, "[QUESTION |&1]");
        Prompt(246, "<A |&1 |&2 |&3>");
        Prompt(247, "[CHOICE]");
        Prompt(248, "[RESULTS?]");
        Prompt(249, "[RESULT |&1 |&2]");
        Prompt(250, "<R |&1 |&2 |&3 |&4 |&5>");
        Prompt(252, "New answer");
        Prompt(254, "[MUST]");
        Prompt(263, "[RESULTS OF |&1]");
    }
    void WriteVotes(const std::vector<std::string>& Recs) {
        std::string all;
        for (const auto& r : Recs) all += r;
        WriteFile(Data() / "votes.dat", all);
    }
    // A record is 822 bytes: the answers start at 177, and 15 of them at 43 bytes each make 645,
    // which ends the record.
    std::vector<std::string> Votes() { return Records(ReadFile(Data() / "votes.dat"), 822); }
};

TEST_F(Voting, AVoteAndAChangedVoteMoveOneCountEach) {
    WriteVotes({VoteRecord("Tea or coffee?", {{"Tea", 2}, {"Coffee", 3}, {"Water", 0}})});
    // The first key line chooses answer 1 and N declines the offer to see the results.
    Keys("1\rN");
    VOTING_BOOTH(false, 1);
    std::string screen = Screen();
    EXPECT_NE(screen.find("[QUESTION Tea or coffee?]"), std::string::npos);
    EXPECT_NE(screen.find("<A 1 Tea  >"), std::string::npos);
    // No one may add answers ("s999"): no extra line.
    EXPECT_EQ(screen.find("New answer"), std::string::npos);
    auto v = Votes();
    EXPECT_EQ(Get(v[0], 0, 2), 6u);
    EXPECT_EQ(AnswerVotes(v[0], 1), 3);
    // Voted is indexed by the question's position in the file less one and holds the answer's
    // number counted from 1; 0 means that the caller has not voted on it.
    EXPECT_EQ(Caller().Voted[0], 1);

    // The caller changes the vote: the total stays, tea loses one, water gains one.
    Keys("3\rN");
    VOTING_BOOTH(false, 1);
    screen = Screen();
    EXPECT_NE(screen.find("<A 1 Tea *>"), std::string::npos);  // the current answer
    v = Votes();
    EXPECT_EQ(Get(v[0], 0, 2), 6u);
    EXPECT_EQ(AnswerVotes(v[0], 1), 2);
    EXPECT_EQ(AnswerVotes(v[0], 2), 3);
    EXPECT_EQ(AnswerVotes(v[0], 3), 1);
    EXPECT_EQ(Caller().Voted[0], 3);
}

TEST_F(Voting, NotForcedAWrongNumberEndsWithoutAVote) {
    WriteVotes({VoteRecord("Q", {{"A", 0}, {"B", 0}})});
    // There are two answers and this question takes no new ones, so 7 is out of range. Without
    // compulsion that ends the question, with the total and the caller's vote byte still 0.
    Keys("7\r");
    VOTING_BOOTH(false, 1);
    EXPECT_EQ(Screen().find("[MUST]"), std::string::npos);
    EXPECT_EQ(Get(Votes()[0], 0, 2), 0u);
    EXPECT_EQ(Caller().Voted[0], 0);
    // A number beyond the last question does nothing at all.
    Keys("1\r");
    VOTING_BOOTH(false, 5);
    EXPECT_EQ(Screen(), "");
}

TEST_F(Voting, ACompulsoryQuestionAsksUntilAnswered) {
    WriteVotes({VoteRecord("Q", {{"A", 0}, {"B", 0}})});
    // Three entries are refused, namely 0, an empty line and 9, and the fourth, 2, is accepted.
    // That makes three [MUST] prompts and four showings of the question.
    Keys("0\r\r9\r2\rN");
    VOTING_BOOTH(true, 1);
    const std::string screen = Screen();
    EXPECT_EQ(Count(screen, "[MUST]"), 3);
    EXPECT_EQ(Count(screen, "[QUESTION Q]"), 4);
    EXPECT_EQ(AnswerVotes(Votes()[0], 2), 1);
    EXPECT_EQ(Caller().Voted[0], 2);
}

TEST_F(Voting, AnAnswerAddedByTheCallerCountsTheirVote) {
    // The last two empty strings replace the default "s999" access strings, and so this caller is
    // offered a line for an answer of their own.
    WriteVotes({VoteRecord("Pets?", {{"Cat", 1}, {"Dog", 1}}, "", "")});
    // With two answers stored, 3 is the "New answer" line. The text typed next becomes the third
    // answer and takes the caller's vote at once, so the total goes from 2 to 3.
    Keys("3\rHamster\rN");
    VOTING_BOOTH(false, 1);
    EXPECT_NE(Screen().find("<A 3 New answer  >"), std::string::npos);
    const auto v = Votes();
    EXPECT_EQ(static_cast<uint8_t>(v[0][2]), 3);
    EXPECT_EQ(GetPStr(v[0], 177 + 2 * 43), "Hamster");
    EXPECT_EQ(AnswerVotes(v[0], 3), 1);
    EXPECT_EQ(Get(v[0], 0, 2), 3u);
    EXPECT_EQ(Caller().Voted[0], 3);

    // With 15 answers there is no line offering another.
    std::vector<Answer> fifteen;
    for (int i = 1; i <= 15; ++i) fifteen.push_back({"Answer" + std::to_string(i), 0});
    WriteVotes({VoteRecord("Full", fifteen, "", "")});
    // 16 would be the number of a new answer if the record had room for one. At 15 answers it is
    // just out of range and the record keeps its count.
    Keys("16\r");
    VOTING_BOOTH(false, 1);
    EXPECT_EQ(Screen().find("New answer"), std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(Votes()[0][2]), 15);
}

TEST_F(Voting, AnAnswerThatNoLongerFitsLeavesTheCallerAVoteForAnother) {
    std::vector<Answer> answers;
    for (int i = 1; i <= 14; ++i) answers.push_back({"Answer" + std::to_string(i), 0});
    WriteVotes({VoteRecord("Almost full", answers, "", "")});
    // While the caller types an answer of their own, another node adds the
    // fifteenth.
    answers.push_back({"Answer15", 0});
    struct Other {
        TBBSIO* io;
        fs::path file;
        std::string full;
        int waits = 0;
    } other{IO, Data() / "votes.dat", VoteRecord("Almost full", answers, "", "")};
    // The hook is a lambda without captures, so its state travels through this pointer. Since
    // "other" is a local variable, the hook is taken off again before the test ends.
    IO->GetKeyHookData = &other;
    IO->GetKeyHook = [](void* data, bool) {
        auto* o = static_cast<Other*>(data);
        o->io->LastPollSecond = 0xFFFFFFFFu;  // called again at the next key wait
        // The test is for equality, so the file is replaced once. Writing it again at a later wait
        // would wipe out the vote the caller casts afterwards.
        if (++o->waits == 3) WriteFile(o->file, o->full);  // before the answer's first key
        return false;
    };
    // With 14 answers shown, 15 is the line for a new one. "Hamster" is then refused because the
    // record has filled up, the question comes back, and 2 votes for an existing answer.
    Keys("15\rHamster\r2\rN");
    VOTING_BOOTH(false, 1);
    IO->GetKeyHook = nullptr;
    const std::string screen = Screen();
    EXPECT_NE(screen.find("This poll has no room for another answer now."), std::string::npos);
    EXPECT_NE(screen.find("<A 15 Answer15  >"), std::string::npos);  // the question again, as it is now
    const auto v = Votes();
    EXPECT_EQ(static_cast<uint8_t>(v[0][2]), 15);
    EXPECT_EQ(GetPStr(v[0], 177 + 14 * 43), "Answer15");
    EXPECT_EQ(AnswerVotes(v[0], 2), 1);
    // A total of 1 shows that the refused answer left no vote behind; only the vote for answer 2
    // was counted.
    EXPECT_EQ(Get(v[0], 0, 2), 1u);
    EXPECT_EQ(Caller().Voted[0], 2);
}

TEST_F(Voting, HiddenQuestionsAreNotListedButVotableByPosition) {
    WriteVotes({VoteRecord("Open", {{"A", 0}}), VoteRecord("Sysops only", {{"A", 0}}, "s255"),
                VoteRecord("Third", {{"A", 0}, {"B", 0}})});
    // The list numbers the visible ones: 2 is the file's third question.
    Keys("2\r2\rN");
    // Question number 0 means that the caller picks from the list, while any other number is a
    // position in the file.
    VOTING_BOOTH(false, 0);
    const std::string screen = Screen();
    // In these list rows the star stands on questions the caller has not answered, while in an
    // answer row it marks the answer the caller has now.
    EXPECT_NE(screen.find("<Q 1 Open *>"), std::string::npos);
    EXPECT_NE(screen.find("<Q 2 Third *>"), std::string::npos);
    EXPECT_EQ(screen.find("Sysops only"), std::string::npos);
    EXPECT_NE(screen.find("[WHICH 2]"), std::string::npos);
    EXPECT_EQ(AnswerVotes(Votes()[2], 2), 1);
    EXPECT_EQ(Caller().Voted[2], 2);

    // Position 2 is given directly, so the list and its visibility check play no part and the vote
    // lands on the hidden question.
    Keys("1\rN");
    VOTING_BOOTH(false, 2);
    EXPECT_EQ(AnswerVotes(Votes()[1], 1), 1);
    EXPECT_EQ(Caller().Voted[1], 1);
}

TEST_F(Voting, NewQuestionsAreTheUnansweredVisibleOnes) {
    WriteVotes({VoteRecord("One", {{"A", 0}}), VoteRecord("Two", {{"A", 0}}, "s255"),
                VoteRecord("Three", {{"A", 0}}), VoteRecord("Four", {{"A", 0}})});
    // The third question counts as answered and the second needs s255, which leaves the first and
    // the fourth. The keys therefore hold two rounds of an answer and an N.
    Caller().Voted[2] = 1;
    Keys("1\rN1\rN");
    VOTING_BOOTH_NEW(false);
    const std::string screen = Screen();
    EXPECT_NE(screen.find("[QUESTION One]"), std::string::npos);
    EXPECT_NE(screen.find("[QUESTION Four]"), std::string::npos);
    EXPECT_EQ(screen.find("[QUESTION Two]"), std::string::npos);
    EXPECT_EQ(screen.find("[QUESTION Three]"), std::string::npos);
    EXPECT_EQ(Caller().Voted[0], 1);
    EXPECT_EQ(Caller().Voted[3], 1);
}

TEST_F(Voting, ResultsShowPercentAndBarOrZeroWithoutVotes) {
    Core->Theme.VotingBar = RECPERCENT{};
    Core->Theme.VotingBar.Size = 10;
    Core->Theme.VotingBar.HighChar = '#';
    Core->Theme.VotingBar.LowChar = '-';
    WriteVotes({VoteRecord("None yet", {{"A", 0}, {"B", 0}}),
                VoteRecord("Some", {{"A", 1}, {"B", 4}})});
    Keys("");
    // With no votes there is nothing to divide by, so the percentage is 0 and the bar is left
    // empty instead of being drawn with low characters.
    VOTING_RESULT(1);
    std::string screen = Screen();
    EXPECT_NE(screen.find("[RESULT None yet 0]"), std::string::npos);
    EXPECT_NE(screen.find("<R 1 A 0 0 >"), std::string::npos);
    EXPECT_NE(screen.find("<R 2 B 0 0 >"), std::string::npos);

    Keys("");
    VOTING_RESULT(2);
    screen = Screen();
    // One of five votes is 20 percent, which fills 2 of the 10 bar positions, and four of five
    // fill 8.
    EXPECT_NE(screen.find("<R 1 A 1 20 ##-------->"), std::string::npos);
    EXPECT_NE(screen.find("<R 2 B 4 80 ########-->"), std::string::npos);

    // Out of range: chosen from the list.
    Keys("2\r");
    VOTING_RESULT(9);
    screen = Screen();
    EXPECT_NE(screen.find("[RESULTS OF 2]"), std::string::npos);
    EXPECT_NE(screen.find("[RESULT Some 5]"), std::string::npos);
}

TEST_F(Voting, AnEmptyListEndsTheChoice) {
    WriteVotes({});
    Keys("1\r");
    VOTING_BOOTH(false, 0);
    const std::string screen = Screen();
    EXPECT_NE(screen.find("[EMPTY]"), std::string::npos);
    EXPECT_EQ(screen.find("[WHICH"), std::string::npos);
}

TEST_F(Voting, DeletingAQuestionMovesTheLaterVoteBytesDown) {
    WriteVotes({VoteRecord("Q1", {{"A", 1}}), VoteRecord("Q2", {{"A", 1}}),
                VoteRecord("Q3", {{"A", 1}}), VoteRecord("Q4", {{"A", 0}, {"B", 1}}),
                VoteRecord("Q5", {{"A", 0}, {"B", 0}, {"C", 1}})});
    // The vote bytes go by question position, so when question 3 is deleted the bytes for 4 and 5
    // must move down one place in every user record. Otherwise users would seem to have voted on
    // the wrong questions.
    WriteFile(Data() / "users.dat", UserRecord("Tester", 0, {1, 1, 1, 2, 3}) +
                                        UserRecord("Other", 0, {1, 0, 1, 0, 3}));
    Caller().Voted[0] = 1;
    Caller().Voted[1] = 1;
    Caller().Voted[2] = 1;
    Caller().Voted[3] = 2;
    Caller().Voted[4] = 3;
    Keys("3\ry");  // the question, then yes to deleting it
    VOTING_BOOTH_DELETE();
    EXPECT_NE(Screen().find("Delete which question?"), std::string::npos);
    const auto v = Votes();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(GetPStr(v[2], 97), "Q4");
    EXPECT_EQ(GetPStr(v[3], 97), "Q5");
    const auto users = Records(ReadFile(Data() / "users.dat"), 1536);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].substr(1289, 20), std::string("\x01\x01\x02\x03") + std::string(16, '\0'));
    // The vote bytes 1,0,1,0,3 lose the third and become 1,0,0,3, with a zero entering at the end.
    // The explicit length of 4 is needed because a plain literal would stop at its first zero
    // byte.
    EXPECT_EQ(users[1].substr(1289, 20), std::string("\x01\x00\x00\x03", 4) + std::string(16, '\0'));
    // The caller's record in memory has to shift in the same way as the one in users.dat, or the
    // two would disagree about which question each vote belongs to.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Caller().Voted), 5), std::string("\x01\x01\x02\x03\x00", 5));
}

TEST_F(Voting, AddingAQuestion) {
    Prompt(276, "[FULL]");
    Prompt(279, "[ANSWER |&1]");
    // Y starts the question, then come its text and two answers, and an empty line ends the
    // answers. The last two keys let callers add answers and save the question.
    Keys("YWhat next?\rRed\rGreen\r\rYY");
    ADD_BOOTH();
    auto v = Votes();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(GetPStr(v[0], 97), "What next?");
    EXPECT_EQ(static_cast<uint8_t>(v[0][2]), 2);
    EXPECT_EQ(GetPStr(v[0], 177), "Red");
    EXPECT_EQ(GetPStr(v[0], 177 + 43), "Green");
    EXPECT_EQ(GetPStr(v[0], 34), "");
    EXPECT_EQ(GetPStr(v[0], 55), "");       // callers may add answers
    EXPECT_EQ(GetPStr(v[0], 76), "s999");
    EXPECT_EQ(Get(v[0], 0, 2), 0u);
    // Bytes 3 to 33 lie between the answer count and the first access string at 34, and they are
    // written as zeros.
    EXPECT_EQ(v[0].substr(3, 31), std::string(31, '\0'));

    // No to adding answers keeps "s999"; no answer at all drops the question.
    Keys("YSecond\rOnly\r\rNY");
    ADD_BOOTH();
    Keys("YThird\r\r");
    ADD_BOOTH();
    v = Votes();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(GetPStr(v[1], 55), "s999");

    // A full booth takes no more.
    std::vector<std::string> twenty(20, VoteRecord("Q", {{"A", 0}}));
    // Twenty questions match the 20 vote bytes in a user record, so one more would have no byte to
    // hold its votes.
    WriteVotes(twenty);
    Keys("YNever\r");
    ADD_BOOTH();
    EXPECT_NE(Screen().find("[FULL]"), std::string::npos);
    EXPECT_EQ(Votes().size(), 20u);
}

// Two processes cast votes on one question at the same time: each vote is
// read, changed and written under one exclusive hold, so none is lost.
TEST_F(Voting, TwoProcessesVotingAtOnceLoseNoVote) {
    WriteVotes({VoteRecord("Race", {{"A", 0}, {"B", 0}})});
    // VOTE_CAST gets the record as the voter saw it. Here the same copy serves for every call
    // although the stored counts keep rising, so differing counts do not make it refuse the vote.
    RECVOTE seen{};
    std::memcpy(&seen, Votes()[0].data(), sizeof(seen));
    constexpr int PerProcess = 150;
    // Both children block on reading one byte from the pipe, so neither starts voting before the
    // parent has forked both and written two bytes.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            char go;
            if (::read(ready[0], &go, 1) != 1) ::_exit(3);
            int fails = 0;
            for (int i = 0; i < PerProcess; ++i) {
                RECVOTE stored{};
                // With 0 as the third argument no earlier answer loses a vote, so every call adds
                // one. A result of 0 means that nothing was written.
                if (VOTE_CAST(1, seen, 0, static_cast<uint8_t>(1 + k), false, stored) == 0) ++fails;
            }
            ::_exit(fails == 0 ? 0 : 1);
        }
    }
    // Both start together.
    ASSERT_EQ(::write(ready[1], "gg", 2), 2);
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    const auto v = Votes();
    // 150 votes from each process make 300. If one process wrote back a count it had read before
    // the other's change, the total would be lower.
    EXPECT_EQ(Get(v[0], 0, 2), 2u * PerProcess);
    EXPECT_EQ(AnswerVotes(v[0], 1), PerProcess);
    EXPECT_EQ(AnswerVotes(v[0], 2), PerProcess);
}

TEST_F(Voting, AVoteOnAQuestionThatMovedIsNotWritten) {
    WriteVotes({VoteRecord("Kept", {{"A", 0}})});
    RECVOTE seen{};
    // The voter saw a question that is no longer at position 1. The texts differ, so VOTE_CAST
    // returns 0 and does not count the vote for "Kept".
    std::memcpy(&seen, VoteRecord("Deleted meanwhile", {{"A", 0}}).data(), sizeof(seen));
    RECVOTE stored{};
    EXPECT_EQ(VOTE_CAST(1, seen, 0, 1, false, stored), 0);
    EXPECT_EQ(AnswerVotes(Votes()[0], 1), 0);
}

}  // namespace
