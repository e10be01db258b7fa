/*
 * Carries out menu commands for the caller in SESSION: voting, lists, time bank, one-liners,
 * quotes, signatures, BBS lists, editor choice and level changes. A command usually fills numbered
 * PromptInfo slots, shows a numbered prompt and then acts on the caller's input. Lists are drawn
 * from a copy of the data file read with a shared open, so no file is held while the caller
 * thinks. Changes to the vote, one-liner, signature and BBS list files go through Exclusive. Where
 * a question or list entry is changed, its record is read again there and compared with the one
 * the caller saw, because another node may have changed or moved it. Positions of questions count
 * from 1, while record indexes in the files count from 0.
 */
#include "menus/BBS_GENERAL.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Random.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_Menus.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_BaseLists.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_EDIT_LINE.h"
#include "ui/BBS_Edit_Ansi.h"

// How many one-liners the file keeps. SHOWONELINERS overwrites this and the two values below when
// its data holds a ';', and they stay that way for later calls without options.
int32_t OnelinerKeep = 10;
int32_t OnelinerMaxLength = 75;
int32_t OnelinerWidth = 75;

namespace {

// ---------------------------------------------------------------------------
// The session and its terminal.

bool HaveSession() { return SESSION && SESSION->IO && SESSION->User; }
// This and the next three dereference SESSION without a test, so a command has to pass HaveSession
// before it reaches them.
TBBSIO& IO() { return *SESSION->IO; }
TBBSUser& User() { return *SESSION->User; }
// The live record of the session, by reference: vote bytes, bank minutes or signature fields set
// through it change in memory and are not written to users.dat here.
RECUSER& Caller() { return SESSION->User->ThisUser; }
// Asked after an input as well as in loops, so that whatever an input returned during the shutdown
// is not acted on.
bool Ending() { return SESSION->ShutDown != 0; }

void Show(uint16_t Num) { IO().OUTFULL(SESSION->GETPROMPT(Num)); }
void ShowLn(uint16_t Num) { IO().OUTFULLLN(SESSION->GETPROMPT(Num)); }
// A result or refusal that the menu's next clear screen would wipe before
// it can be read.
void ShowAndPause(uint16_t Num) {
    ShowLn(Num);
    IO().PAUSESCREEN();
}
// The slot number is used as an index without a check; the commands here use slots 1 to 15.
void Info(int Slot, const std::string& Value) { IO().PromptInfo[static_cast<std::size_t>(Slot)] = Value; }
bool Ask(uint16_t Num, bool Default) { return IO().GETYN(SESSION->GETPROMPT(Num), Default); }
std::string Input(uint8_t Width, uint8_t Max, uint8_t Mode) { return IO().GETINPUT(Width, Max, Mode, ""); }
int64_t InputNumber(uint8_t Width, uint8_t Max, uint8_t Mode) { return STRS2I(Input(Width, Max, Mode)); }
uint8_t DateFormat() { return Caller().DateType; }

// An empty condition lets everyone pass.
bool Passes(const std::string& Condition) { return Condition.empty() || User().ACCESS(Condition); }

// Paging of the lists: on with the line counter at 1.
void PagingOn() {
    IO().AllowPause = 1;
    IO().PausePtr = 1;
}

// After a list line: the more prompt once a screen is full. False when the
// list must end ("N", or the session ends).
bool NextLine() { return LISTNEXTLINE(SESSION); }

// Path and name are joined as they are, so DataPath has to end in its separator.
std::string DataFile(const std::string& Name) { return BBSCFG.DataPath.str() + Name; }

// ---------------------------------------------------------------------------
// Record files.

// Every record of a file, read with a shared open; false when it cannot be
// opened (Create makes a missing one).
template <class R>
bool LoadRecords(const std::string& Name, std::vector<R>& Out, bool Create) {
    // Cleared first, so a caller that ignores the result of a failed open sees an empty list and
    // not old records.
    Out.clear();
    TBinFile f(Name);
    bool created = false;
    const bool open = Create ? IOOPENCREATE(f, sizeof(R), fmRWDenyNone, created)
                             : IORESET(f, sizeof(R), fmRWDenyNone);
    if (!open) return false;
    // The file was opened with the size of R as its record size, so this counts records, not
    // bytes.
    const int64_t count = f.FileSize();
    if (count > 0) {
        Out.resize(static_cast<std::size_t>(count));
        int32_t read = 0;
        // The bytes land directly on the structs, so R must match the layout in the file exactly.
        // If only 7 of 10 records arrive, the next line cuts the list to those 7.
        IOBLOCKREAD(f, Out.data(), static_cast<int32_t>(count), read);
        Out.resize(static_cast<std::size_t>(std::max<int32_t>(read, 0)));
    }
    f.Close();
    return true;
}

// Opens Name exclusively (creating a missing one with Create), runs Work on
// it and closes it. True when Work succeeded and the file closed cleanly.
template <class Fn>
bool Exclusive(const std::string& Name, uint16_t RecSize, bool Create, Fn Work) {
    TBinFile f(Name);
    bool created = false;
    const bool open = Create ? IOOPENCREATE(f, RecSize, fmRWExclusive, created)
                             : IORESET(f, RecSize, fmRWExclusive);
    if (!open) return false;
    // Nothing is rolled back when Work returns false: whatever it has written stays in the file,
    // so Work should finish its checks before its first write.
    const bool done = Work(f);
    // Close stands on the left of && so that it runs after a failed Work too; the other way round,
    // the short circuit would skip it.
    return f.Close() == 0 && done;
}

// Index counts from 0. Code that holds a position counted from 1 passes Position - 1.
bool ReadAt(TBinFile& F, int64_t Index, void* Rec) { return IOSEEK(F, Index) && IOREAD(F, Rec); }
bool WriteAt(TBinFile& F, int64_t Index, const void* Rec) {
    return IOSEEK(F, Index) && IOWRITE(F, Rec);
}

// ---------------------------------------------------------------------------
// Voting booth.

std::string VotesFile() { return DataFile("votes.dat"); }

// The count comes from a file and is used to index Answers, so a stored value above VoteMaxAnswers
// is cut to that limit.
int AnswerCount(const RECVOTE& V) { return std::clamp<int>(V.AnsCount, 0, VoteMaxAnswers); }

// The caller's answer to the question at Position, counted from 1: 0 means not voted, otherwise
// the number of the answer. Position is not checked, so it must lie between 1 and
// VoteMaxQuestions.
uint8_t& VoteByte(int32_t Position) {
    return Caller().Voted[static_cast<std::size_t>(Position - 1)];
}
// The checked way to read a vote byte: a position outside the range reads as not voted.
uint8_t CallerVote(int32_t Position) {
    return Position >= 1 && Position <= VoteMaxQuestions ? VoteByte(Position) : 0;
}

// A file that is missing or cannot be opened gives an empty list, which the booth treats as having
// no questions.
std::vector<RECVOTE> LoadVotes() {
    std::vector<RECVOTE> votes;
    LoadRecords(VotesFile(), votes, false);
    return votes;
}

// Lists the visible questions; how many were listed.
int ListVotes(const std::vector<RECVOTE>& Votes) {
    ShowLn(241);
    int count = 0;
    for (std::size_t i = 0; i < Votes.size(); ++i) {
        if (!Passes(Votes[i].ACS.str())) continue;
        ++count;
        // The number shown counts visible questions, but the vote byte goes by file position. With
        // question 1 hidden, the one at position 2 is listed as 1 and its star still comes from
        // byte 2.
        Info(1, STRI2S(count));
        Info(2, Votes[i].Question.str());
        Info(3, CallerVote(static_cast<int32_t>(i + 1)) == 0 ? "*" : " ");
        ShowLn(242);
    }
    if (count == 0) ShowAndPause(243);
    return count;
}

// The position (from 1) of the K-th visible question; 0 when none.
int32_t VisiblePosition(const std::vector<RECVOTE>& Votes, int K) {
    // Turns a number from ListVotes back into a file position, so both must apply the same
    // condition. With questions 1 and 3 visible and 2 hidden, K = 2 gives 3.
    int seen = 0;
    for (std::size_t i = 0; i < Votes.size(); ++i)
        if (Passes(Votes[i].ACS.str()) && ++seen == K) return static_cast<int32_t>(i + 1);
    return 0;
}

// The caller picks a question from the list; its position, or 0.
int32_t ChooseVote(const std::vector<RECVOTE>& Votes, uint16_t Question) {
    const int n = ListVotes(Votes);
    if (n == 0) return 0;
    // Only a number beyond the list asks again; an empty answer, zero or the end of the session
    // leaves with 0.
    for (;;) {
        Info(1, STRI2S(n));
        Show(Question);
        const std::string answer = Input(2, 2, 12);
        const int64_t k = STRS2I(answer);
        if (Ending() || answer.empty() || k <= 0) return 0;
        if (k <= n) return VisiblePosition(Votes, static_cast<int>(k));
    }
}

void ShowResults(const RECVOTE& V) {
    Info(1, V.Question.str());
    Info(2, STRI2S(V.Votes));
    ShowLn(249);
    for (int i = 1; i <= AnswerCount(V); ++i) {
        const RECVOTEANSWER& a = V.Answers[i - 1];
        Info(1, STRI2S(i));
        Info(2, a.Text.str());
        Info(3, STRI2S(a.Votes));
        // Without votes there is no total to take a share of, so the bar is left empty and the
        // percentage is set directly.
        if (V.Votes == 0) {
            Info(4, "0");
            Info(5, "");
        } else {
            uint16_t percent = 0;
            // The bar is drawn before slot 4 is filled because the same call sets percent.
            Info(5, IO().DRAWPERCENT(SESSION->Theme.VotingBar, a.Votes, V.Votes, percent));
            Info(4, STRI2S(percent));
        }
        ShowLn(250);
    }
    ShowLn(251);
}

// A vote count one up or down, kept within its 16 bits.
uint16_t Moved(uint16_t Count, int Delta) {
    if (Delta < 0) return Count > 0 ? static_cast<uint16_t>(Count - 1) : 0;
    return Count < 65535 ? static_cast<uint16_t>(Count + 1) : Count;
}

// ---------------------------------------------------------------------------
// BBS lists.

const char* const BBSTypeNames[3] = {"DIALUP", "TELNET", "DU/TEL"};

// ADD_BBS_LIST stores "None" for an address a board does not have. Without the exception, two
// boards reachable only by telnet would count as the same board through their phone fields.
bool SameAddress(const std::string& A, const std::string& B) {
    return STRUPPER(A) == STRUPPER(B) && STRUPPER(A) != "NONE";
}

// One shared address is enough for a match; the names of the boards play no part.
bool AlreadyListed(const std::vector<BBSLISTREC>& List, const BBSLISTREC& Entry) {
    for (const auto& e : List)
        if (SameAddress(e.Phone.str(), Entry.Phone.str()) ||
            SameAddress(e.Telnet.str(), Entry.Telnet.str()))
            return true;
    return false;
}

// Tells whether a record read again is still the one the caller saw. Date and Deleted are left
// out, so an entry that another node has just verified or marked is still recognised.
bool SameEntry(const BBSLISTREC& A, const BBSLISTREC& B) {
    return A.Name.str() == B.Name.str() && A.Phone.str() == B.Phone.str() &&
           A.Telnet.str() == B.Telnet.str() && A.AddedBy.str() == B.AddedBy.str();
}

void EntryValues(const BBSLISTREC& E, bool Long) {
    // A type above 2 read from the file gets an empty name instead of an index past the table.
    const std::string type = E.Type <= 2 ? BBSTypeNames[E.Type] : "";
    Info(1, E.Name.str());
    Info(2, type);
    // The short list has one address column: the phone for type 0, the telnet address for the
    // others. The long form always puts telnet here and finds the phone in slot 9.
    Info(3, Long || E.Type != 0 ? E.Telnet.str() : E.Phone.str());
    Info(4, E.Software.str());
    Info(5, E.Location.str());
    Info(6, E.Sysop.str());
    Info(7, E.Baud.str());
    Info(8, E.AddedBy.str());
    Info(9, E.Phone.str());
    Info(10, DATEDOS2STR(E.Date, DateFormat()));
}

// ---------------------------------------------------------------------------
// Quotes and signatures.

// The message bases' mark that the editor works on a text that is no
// message (no tagline is added).
void NoMessageMark(uint8_t On) {
    if (SESSION->Msgs) SESSION->Msgs->NoMsgMark = On;
}

// The first letter, plus the letter after the first blank: "Red Fox" gives "RF", "Fox" gives "F".
// A blank at the very end adds nothing.
std::string OnelinerInitials(const std::string& Name) {
    std::string r = Name.substr(0, 1);
    const std::size_t blank = Name.find(' ');
    if (blank != std::string::npos && blank + 1 < Name.size()) r += Name[blank + 1];
    return r;
}

}  // namespace

// ===========================================================================
// Voting booth

uint8_t VOTING_LIST() {
    if (!HaveSession()) return 0;
    return static_cast<uint8_t>(ListVotes(LoadVotes()));
}

// Counts one vote in the file and returns the number of the answer it went to, or 0 if nothing was
// counted. Seen is the question as the caller saw it. With Added, Answer names a text the caller
// typed into Seen that the file does not have yet.
uint8_t VOTE_CAST(int32_t Position, const RECVOTE& Seen, uint8_t OldAnswer, uint8_t Answer,
                  bool Added, RECVOTE& Stored) {
    uint8_t counted = 0;
    const bool ok = Exclusive(VotesFile(), sizeof(RECVOTE), false, [&](TBinFile& f) {
        RECVOTE rec{};
        if (Position < 1 || !ReadAt(f, Position - 1, &rec)) return false;
        // A question deleted meanwhile has moved the later ones up.
        if (rec.Question.str() != Seen.Question.str()) return false;
        int count = AnswerCount(rec);
        int answer = Answer;
        if (Added) {
            // Room is judged by the count in the file and the text by the count in Seen, since the
            // two can differ when another node has added an answer.
            if (count >= VoteMaxAnswers || Answer < 1 || Answer > AnswerCount(Seen)) return false;
            ++count;
            rec.AnsCount = static_cast<uint8_t>(count);
            rec.Answers[count - 1] = RECVOTEANSWER{};
            rec.Answers[count - 1].Text = Seen.Answers[Answer - 1].Text.str();
            // The number can differ from the one on the caller's screen. If the caller typed a
            // fourth answer while another node stored its own fourth, this text becomes the fifth
            // and 5 is returned.
            answer = count;
        }
        if (answer < 1 || answer > count) return false;
        // A changed vote is taken back before the new one is counted, so a total of 9 goes to 8
        // and back to 9. An OldAnswer of 0 is a first vote and takes nothing back.
        if (OldAnswer >= 1 && OldAnswer <= count) {
            rec.Answers[OldAnswer - 1].Votes = Moved(rec.Answers[OldAnswer - 1].Votes, -1);
            rec.Votes = Moved(rec.Votes, -1);
        }
        rec.Answers[answer - 1].Votes = Moved(rec.Answers[answer - 1].Votes, +1);
        rec.Votes = Moved(rec.Votes, +1);
        if (!WriteAt(f, Position - 1, &rec)) return false;
        // Filled in only after the write worked. The caller should still go by the returned
        // number, which is also 0 when closing the file fails.
        Stored = rec;
        counted = static_cast<uint8_t>(answer);
        return true;
    });
    return ok ? counted : 0;
}

// Number is a file position, not a number from the visible list. Zero or less lets the caller
// choose, and then leaving without a vote is allowed whatever Forced says.
void VOTING_BOOTH(bool Forced, int16_t Number) {
    if (!HaveSession()) return;
    const std::vector<RECVOTE> votes = LoadVotes();
    int32_t p;
    if (Number <= 0) {
        Forced = false;
        p = ChooseVote(votes, 244);
    } else {
        p = Number <= static_cast<int32_t>(votes.size()) ? Number : 0;
    }
    // The upper bound protects VoteByte, which indexes the caller's vote bytes unchecked. An empty
    // file or a cancelled choice arrives here as 0.
    if (p < 1 || p > VoteMaxQuestions) return;

    RECVOTE& v = SESSION->Vote;
    v = votes[static_cast<std::size_t>(p - 1)];
    for (;;) {
        // Brought into range once per round, because the loops below use AnsCount itself as the
        // bound for Answers.
        v.AnsCount = static_cast<uint8_t>(AnswerCount(v));
        int chosen = 0;
        bool added = false;
        while (!Ending()) {
            Info(1, v.Question.str());
            ShowLn(245);
            for (int i = 1; i <= v.AnsCount; ++i) {
                Info(1, STRI2S(i));
                Info(2, v.Answers[i - 1].Text.str());
                Info(3, CallerVote(p) == i ? "*" : " ");
                ShowLn(246);
            }
            // The extra line for a new answer takes the next free number, so with 3 answers it is
            // offered as 4.
            const bool mayAdd = v.AnsCount < VoteMaxAnswers && Passes(v.AddACS.str());
            if (mayAdd) {
                Info(1, STRI2S(v.AnsCount + 1));
                Info(2, SESSION->GETPROMPT(252));
                Info(3, " ");
                ShowLn(246);
            }
            Show(247);
            const int64_t k = InputNumber(2, 2, 12);
            if (Ending()) return;
            if (mayAdd && !added && k == v.AnsCount + 1) {
                Show(253);
                const std::string text = Input(40, 40, 11);
                if (!text.empty()) {
                    v.Answers[v.AnsCount] = RECVOTEANSWER{};
                    v.Answers[v.AnsCount].Text = text;
                    ++v.AnsCount;
                    added = true;
                }
            }
            // A typed answer has just raised AnsCount, so the same k now names it: with 3 answers,
            // choice 4 adds the fourth and is accepted here at once. If the text was left empty,
            // the count is still 3 and 4 is no valid choice.
            if (k >= 1 && k <= v.AnsCount) {
                chosen = static_cast<int>(k);
                break;
            }
            // An invalid or empty choice leaves the booth, unless the vote is forced; then the
            // list is shown again until a valid choice or the end of the session.
            if (!Forced) return;
            ShowLn(254);
        }
        // Still 0 when the session was already ending and the loop never ran.
        if (chosen == 0) return;

        const bool newAnswer = added && chosen == v.AnsCount;
        RECVOTE stored{};
        const uint8_t counted =
            VOTE_CAST(p, v, CallerVote(p), static_cast<uint8_t>(chosen), newAnswer, stored);
        if (counted != 0) {
            // The counted number is kept, not the chosen one, because VOTE_CAST may have stored a
            // new answer under a higher number. The next change of vote takes back exactly this
            // answer.
            VoteByte(p) = counted;
            v = stored;
            break;
        }
        // Another node filled the answers while this caller typed one: say
        // so, and let the caller vote for one that is there.
        const std::vector<RECVOTE> now = newAnswer ? LoadVotes() : std::vector<RECVOTE>();
        // The list is loaded only after a failed new answer; in the other failures it is empty,
        // again is null and the loop ends.
        const RECVOTE* again = static_cast<int32_t>(now.size()) >= p ? &now[static_cast<std::size_t>(p - 1)] : nullptr;
        if (!again || again->Question.str() != v.Question.str() || AnswerCount(*again) < VoteMaxAnswers) break;
        // The reloaded question is full, so the next round offers no line for a new answer and the
        // vote cannot fail for lack of room again.
        v = *again;
        IO().OUTFULLLN("|CR|12This poll has no room for another answer now. Please choose one of its answers.");
    }
    if (Ask(248, true)) VOTING_RESULT(static_cast<int16_t>(p));
}

void VOTING_BOOTH_NEW(bool Forced) {
    if (!HaveSession()) return;
    const std::vector<RECVOTE> votes = LoadVotes();
    // The due questions are collected before the first one is asked: those the caller may see and
    // whose vote byte is 0. They are file positions, which is what VOTING_BOOTH expects.
    std::vector<int16_t> due;
    for (std::size_t i = 0; i < votes.size() && i < VoteMaxQuestions; ++i)
        if (Passes(votes[i].ACS.str()) && CallerVote(static_cast<int32_t>(i + 1)) == 0)
            due.push_back(static_cast<int16_t>(i + 1));
    for (int16_t p : due) {
        if (Ending()) break;
        VOTING_BOOTH(Forced, p);
    }
}

void VOTING_RESULT(int16_t Number) {
    if (!HaveSession()) return;
    const std::vector<RECVOTE> votes = LoadVotes();
    int32_t p = Number;
    // A number outside the file, including 0, lets the caller pick from the list. A number inside
    // it is shown directly.
    if (p < 1 || p > static_cast<int32_t>(votes.size())) p = ChooseVote(votes, 263);
    if (p < 1) return;
    SESSION->Vote = votes[static_cast<std::size_t>(p - 1)];
    ShowResults(SESSION->Vote);
    IO().PAUSESCREEN();
}

void ADD_BOOTH() {
    if (!HaveSession()) return;
    if (!Ask(275, true)) return;
    // An early look, so that nobody types a whole question for a full booth. The size that decides
    // is the one read under the exclusive open below.
    if (LoadVotes().size() >= VoteMaxQuestions) {
        ShowLn(276);
        return;
    }
    Show(277);
    const std::string question = Input(70, 79, 11);
    if (question.empty() || Ending()) return;
    RECVOTE v{};
    v.Question = question;
    ShowLn(278);
    int count = 0;
    while (count < VoteMaxAnswers && !Ending()) {
        Info(1, STRI2S(count + 1));
        Show(279);
        const std::string answer = Input(40, 40, 11);
        if (answer.empty()) break;
        v.Answers[count++].Text = answer;
    }
    // A question without a single answer is not stored.
    if (count == 0 || Ending()) return;
    v.AnsCount = static_cast<uint8_t>(count);
    v.Votes = 0;
    v.ACS = "";
    v.AddACS = "s999";
    v.ForceACS = "s999";
    // An empty condition passes everyone, so a yes lets all who reach the question add answers;
    // otherwise the condition set above stays.
    if (Ask(280, true)) v.AddACS = "";
    if (!Ask(281, true)) return;
    // Exclusive reports only success or failure, so the lambda passes the reason out through this
    // variable.
    bool full = false;
    Exclusive(VotesFile(), sizeof(RECVOTE), true, [&](TBinFile& f) {
        const int64_t size = f.FileSize();
        // Another node may have filled the booth while this question was typed.
        if (size >= VoteMaxQuestions) {
            full = true;
            return false;
        }
        // Index size is one past the last record, so this appends.
        return WriteAt(f, size, &v);
    });
    if (full) ShowLn(276);
}

// Removes the question, then moves the vote bytes of the users, so that each byte still belongs to
// its question. Caller_ may be null when no online record has to follow.
bool VOTE_DELETE(int32_t Position, const RECVOTE& Seen, RECUSER* Caller_) {
    int32_t removed = 0;
    Exclusive(VotesFile(), sizeof(RECVOTE), false, [&](TBinFile& f) {
        const int64_t size = f.FileSize();
        RECVOTE rec{};
        int32_t p = 0;
        if (Position >= 1 && ReadAt(f, Position - 1, &rec) && rec.Question.str() == Seen.Question.str())
            p = Position;
        // Runs when the question is no longer at Position. If another node deleted an earlier one,
        // question 5 is now at 4; it is found there by its text, and 4 is what gets removed.
        for (int64_t i = 0; p == 0 && i < size; ++i)
            if (ReadAt(f, i, &rec) && rec.Question.str() == Seen.Question.str())
                p = static_cast<int32_t>(i + 1);
        if (p == 0) return false;
        KILLRECORD(f, p, sizeof(RECVOTE));
        // The file must really be one record shorter before any vote byte moves; otherwise the
        // users' votes would slide onto the wrong questions.
        if (f.FileSize() != size - 1) return false;
        removed = p;

        // The vote bytes of the later questions move down with them; users.dat
        // is held while votes.dat still is, so no vote lands in between.
        auto shift = [p](RECUSER& u) {
            bool changed = false;
            // Each byte takes the value of the one after it, and the last becomes 0. With p = 2,
            // votes 1, 3, 2 on the first three questions become 1, 2 and then whatever stood
            // fourth.
            for (int i = p; i <= VoteMaxQuestions; ++i) {
                const uint8_t next = i < VoteMaxQuestions ? u.Voted[i] : 0;
                changed = changed || u.Voted[i - 1] != next;
                u.Voted[i - 1] = next;
            }
            // Tells the loop over users.dat whether the record needs writing; users without votes
            // from p onward are left alone.
            return changed;
        };
        Exclusive(DataFile("users.dat"), sizeof(RECUSER), false, [&](TBinFile& uf) {
            const int64_t users = uf.FileSize();
            // A record that cannot be read or written is noted here, and the loop goes on with the
            // remaining users.
            bool all = true;
            for (int64_t i = 0; i < users; ++i) {
                RECUSER u{};
                if (!ReadAt(uf, i, &u)) {
                    all = false;
                    continue;
                }
                if (shift(u) && !WriteAt(uf, i, &u)) all = false;
            }
            return all;
        });
        // The session holds its own copy of the record. Left unshifted, it would bring the old
        // order back into users.dat at its next save.
        if (Caller_) shift(*Caller_);
        return true;
    });
    // Goes by removed and not by the result of Exclusive, so the answer is true once the record is
    // gone, even if closing the file then fails.
    return removed != 0;
}

void VOTING_BOOTH_DELETE() {
    if (!HaveSession()) return;
    const std::vector<RECVOTE> votes = LoadVotes();
    const int n = ListVotes(votes);
    if (n == 0) return;
    IO().OUTFULL("|CR|09Delete which question? ");
    const int64_t k = InputNumber(2, 2, 12);
    if (Ending() || k < 1 || k > n) return;
    // The caller typed a number from the visible list, and VOTE_DELETE needs the file position.
    const int32_t p = VisiblePosition(votes, static_cast<int>(k));
    if (p == 0) return;
    // Deleting takes every vote of the question with it: asked first.
    Info(1, votes[static_cast<std::size_t>(p - 1)].Question.str());
    ShowLn(245);
    if (!Ask(294, false) || Ending()) return;
    IO().OUTFULL("|CR|12Deleting...");
    VOTE_DELETE(p, votes[static_cast<std::size_t>(p - 1)], &Caller());
}

// ===========================================================================
// User list, last callers, system history, time bank

void SHOWUSERLIST(const std::string& DataIn) {
    if (!HaveSession()) return;
    // "SEARCH" asks for the text, any other value is itself the text to find, and an empty one
    // lists everybody.
    std::string data = DataIn;
    if (data == "SEARCH") {
        Show(32);
        data = Input(30, 30, 12);
    }
    // The list shows the caller's own record as it is now.
    if (User().UserNum > 0) SAVEUSER(Caller(), User().UserNum);
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENUSERBASE(fb, 1)) return;
    PagingOn();
    ShowLn(29);
    int shown = 0;
    RECUSER u{};
    while (!Ending() && fb->READRECORD(&u)) {
        if (u.Flags & (UserDeleted | UserQwkNetwork)) continue;
        // Only the handle is raised to capitals here, so the search text has to be in capitals
        // already. It may match in the middle of a handle.
        if (!data.empty() && STRUPPER(u.Handle.str()).find(data) == std::string::npos) continue;
        Info(1, u.Handle.str());
        Info(2, u.City.str());
        // An account that never called has no last call.
        Info(3, u.LastOn == 0 ? std::string() : DATEUNIX2STR(static_cast<uint32_t>(u.LastOn), DateFormat()));
        Info(4, std::string(1, u.Gender));
        Info(5, STRI2S(u.Security));
        Info(6, u.Address.str());
        // No birth date stored: no age (rather than the years since day 0).
        Info(7, u.Birthday == 0 ? "" : STRI2S(std::max<int32_t>(0, DAYSAGO(u.Birthday, 1) / 365)));
        Info(8, u.Email.str());
        Info(9, u.UserNote.str());
        for (int i = 0; i < 3; ++i) Info(10 + i, u.OptionalData[i].str());
        ShowLn(30);
        ++shown;
        // Stopping at the more prompt still shows the closing line, with the number listed so far;
        // only the end of the session skips it.
        if (!NextLine()) break;
    }
    fb->CLOSESTREAM();
    if (Ending()) return;
    Info(1, STRI2S(shown));
    ShowLn(31);
}

void SHOWLASTCALLERS(uint8_t CountIn) {
    if (!HaveSession()) return;
    // 0 stands for the default of 10, and larger requests are cut to 99.
    const int count = CountIn == 0 ? 10 : std::min<int>(CountIn, 99);
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, DataFile("callers.dat"), 16384, sizeof(RECLASTON), 2, fmRWDenyNone, 0)) return;
    const int64_t size = fb->FILESIZERECORD();
    // Starts so that the last records remain: with 250 calls and a count of 10, reading begins at
    // index 240. A shorter file is shown from its start.
    if (size > count) fb->SEEKRECORD(size - count);
    PagingOn();
    Info(1, STRI2S(count));
    ShowLn(141);
    RECLASTON r{};
    while (!Ending() && fb->READRECORD(&r)) {
        const uint32_t when = static_cast<uint32_t>(r.DateTime);
        Info(1, r.Handle.str());
        Info(2, STRI2S(r.Node));
        Info(3, r.City.str());
        Info(4, DATEDOS2STR(when, DateFormat()));
        Info(5, TIMEDOS2STR(when, 0));
        Info(6, SESSION->GETCONNTYPE(r.ConnType));
        Info(7, STRI2S(r.CallNum));
        Info(8, r.Address.str());
        Info(9, r.UserNote.str());
        Info(10, r.Email.str());
        for (int i = 0; i < 3; ++i) Info(11 + i, r.OptionalData[i].str());
        Info(14, STRI2S(r.Calls));
        // Whole minutes, rounded down: 150 seconds show 2. Up to 60 seconds show 0, and a record
        // without a time shows a dash.
        Info(15, r.OnlineSecs <= 0 ? "-" : STRI2S(r.OnlineSecs <= 60 ? 0 : r.OnlineSecs / 60));
        ShowLn(142);
        if (!NextLine()) break;
    }
    fb->CLOSESTREAM();
    ShowLn(143);
}

void SHOWBBSHISTORY(uint16_t Days) {
    if (!HaveSession()) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, DataFile("history.dat"), 16384, sizeof(RECHISTORY), 1, fmRWDenyNone, 0)) {
        ShowLn(454);
        return;
    }
    const int64_t size = fb->FILESIZERECORD();
    // Shows the last Days records, so 400 records and 7 days begin at index 393. Zero, or more
    // days than there are records, shows the whole file.
    if (Days != 0 && Days <= size) fb->SEEKRECORD(size - Days);
    PagingOn();
    ShowLn(455);
    int shown = 0;
    RECHISTORY h{};
    while (!Ending() && fb->READRECORD(&h)) {
        Info(1, DATEDOS2STR(static_cast<uint32_t>(h.Date), DateFormat()));
        Info(2, STRI2S(h.Calls));
        Info(3, STRI2S(h.NewUsers));
        Info(4, STRI2S(h.Posts));
        Info(5, STRI2S(h.Emails));
        Info(6, STRI2S(h.Downloads));
        Info(7, STRI2S(h.DownloadKB));
        Info(8, STRI2S(h.Uploads));
        Info(9, STRI2S(h.UploadKB));
        ShowLn(456);
        ++shown;
        if (!NextLine()) break;
    }
    fb->CLOSESTREAM();
    Info(1, STRI2S(shown));
    ShowLn(457);
}

namespace {
// Texts of the time bank's results.
constexpr uint16_t PromptDeposited = 470;
constexpr uint16_t PromptWithdrawn = 471;
constexpr uint16_t PromptBankTooSmall = 472;

// What a deposit or withdrawal did, with the bank's new balance; the menu
// drawn next would wipe it, so it waits.
void TimeBankMoved(uint16_t Prompt, int64_t Minutes) {
    // Reads the balance from the caller's record, so it must be called after the bank has been
    // changed.
    Info(1, STRI2S(Minutes));
    Info(2, STRI2S(Caller().TimeBank));
    ShowAndPause(Prompt);
}
}  // namespace

void ADD_TIMEBANK() {
    if (!HaveSession()) return;
    Show(172);
    const int64_t minutes = InputNumber(4, 4, 11);
    if (minutes <= 0 || BBSCFG.DisableTimeLimits || Ending()) return;
    const int16_t left = SESSION->TIMELEFT();
    // At least 5 minutes must stay in the session: with 30 left, 25 can be deposited and 26 is
    // refused.
    if (minutes >= left - 4) {
        ShowAndPause(210);
        return;
    }
    // Widened to 64 bits so that the sum with the minutes is compared in full before it is cut
    // back to the 16 bits of the record.
    const int64_t bank = Caller().TimeBank;
    // The limit of the caller's level; 0 means the level sets none and only TimeBankMax applies.
    const uint16_t limit = User().Security.MaxTB;
    // Over the level's limit, or over what the bank can hold: refused, so
    // that no deposited minute is lost.
    if ((limit != 0 && bank + minutes > limit) || bank + minutes > TimeBankMax) {
        ShowAndPause(209);
        return;
    }
    Caller().TimeBank = static_cast<uint16_t>(bank + minutes);
    SESSION->SETTIMELEFT(static_cast<int16_t>(left - minutes));
    TimeBankMoved(PromptDeposited, minutes);
}

void GET_TIMEBANK() {
    if (!HaveSession()) return;
    Show(173);
    const int64_t minutes = InputNumber(4, 4, 11);
    if (minutes <= 0 || BBSCFG.DisableTimeLimits || Ending()) return;
    // Refusing more than the balance also keeps the unsigned subtraction below from wrapping.
    if (minutes > Caller().TimeBank) {
        Info(1, STRI2S(Caller().TimeBank));
        ShowAndPause(PromptBankTooSmall);
        return;
    }
    const int16_t left = SESSION->TIMELEFT();
    Caller().TimeBank = static_cast<uint16_t>(Caller().TimeBank - minutes);
    SESSION->SETTIMELEFT(static_cast<int16_t>(left + minutes));
    TimeBankMoved(PromptWithdrawn, minutes);
}

// ===========================================================================
// One-liners

bool ONELINER_ADD(const std::string& Text, const std::string& Name, int32_t Keep) {
    RECONELINER rec{};
    // Cut by bytes to at most 79, whatever input length SHOWONELINERS allowed.
    rec.Text = Text.substr(0, 79);
    rec.Name = Name;
    return Exclusive(DataFile("oneliner.dat"), sizeof(RECONELINER), true, [&](TBinFile& f) {
        // With Keep at 10 and 10 lines stored, the oldest goes first and the new line makes it 10
        // again. One line at most is dropped per call, so a longer file does not shrink to Keep.
        // The second test keeps an empty file from losing a record it does not have.
        if (f.FileSize() > Keep - 1 && f.FileSize() > 0) {
            const int64_t before = f.FileSize();
            KILLRECORD(f, 1, sizeof(RECONELINER));
            // If the oldest line did not go, nothing is added, so the file cannot grow past its
            // limit this way.
            if (f.FileSize() != before - 1) return false;
        }
        return WriteAt(f, f.FileSize(), &rec);
    });
}

void SHOWONELINERS(const std::string& Data) {
    if (!HaveSession()) return;
    // The form is keep;length;width, as in "10;75;60". Without a ';' the data is ignored and the
    // current values stay.
    if (Data.find(';') != std::string::npos) {
        OnelinerKeep = static_cast<int32_t>(STRS2I(STRWORDGET(1, Data, ';')));
        OnelinerMaxLength = static_cast<int32_t>(STRS2I(STRWORDGET(2, Data, ';')));
        OnelinerWidth = static_cast<int32_t>(STRS2I(STRWORDGET(3, Data, ';')));
    }
    std::vector<RECONELINER> lines;
    if (!LoadRecords(DataFile("oneliner.dat"), lines, true)) return;
    while (!Ending()) {
        ShowLn(188);
        for (const auto& l : lines) {
            Info(1, l.Text.str());
            Info(2, l.Name.str());
            Info(3, OnelinerInitials(l.Name.str()));
            ShowLn(337);
        }
        if (!Ask(189, false) || Ending()) break;
        Show(190);
        // Both values are brought into the byte range before the cast; a plain cast would turn 300
        // into 44.
        const std::string text =
            IO().GETINPUT(static_cast<uint8_t>(std::clamp(OnelinerWidth, 0, 255)),
                          static_cast<uint8_t>(std::clamp(OnelinerMaxLength, 0, 255)), 11, "");
        if (!text.empty() && !Ending()) ONELINER_ADD(text, Caller().Handle.str(), OnelinerKeep);
        // Read again after each addition, so the next round shows the new line and those other
        // nodes have added meanwhile.
        if (!LoadRecords(DataFile("oneliner.dat"), lines, true)) break;
    }
}

// ===========================================================================
// Random quote

void SHOWRANDOMQUOTE() {
    if (!HaveSession()) return;
    std::vector<std::string> lines;
    if (!READTEXTLINES(DataFile("quotes.dat"), lines)) return;
    // A line starting with '*' opens a quote, which runs to the next such line or the end of the
    // file. Lines before the first one belong to no quote and are never shown.
    const auto isSeparator = [](const std::string& l) { return !l.empty() && l[0] == '*'; };
    const int n = static_cast<int>(std::count_if(lines.begin(), lines.end(), isSeparator));
    if (n == 0) return;
    const int k = static_cast<int>(RANDOMRANGE(0, n - 1));
    // Counts the separators passed so far. With k = 1, lines are shown while it stands at 2, and
    // the third separator ends the loop.
    int separators = 0;
    for (const std::string& line : lines) {
        if (isSeparator(line)) {
            // Separator k + 1 opens the quote, the next one ends it.
            if (++separators > k + 1) break;
            continue;
        }
        if (separators == k + 1) IO().OUTFULLLN(line);
    }
}

// ===========================================================================
// Auto-signature

std::vector<std::string> AUTOSIG_READ(int32_t Offset, int32_t Count, int32_t Max) {
    // Each stored line is a length byte followed by that many characters. A negative offset or no
    // lines asked for gives an empty list, and a block cut short gives the lines that were
    // complete.
    std::vector<std::string> out;
    if (Offset < 0 || Count <= 0) return out;
    TBinFile f(DataFile("autosig.dat"));
    // Opened with a record size of 1, so offsets and counts are in bytes.
    if (!IORESET(f, 1, fmRWDenyNone)) return out;
    if (Offset <= f.FileSizeBytes() && IOSEEK(f, Offset)) {
        while (static_cast<int32_t>(out.size()) < std::min(Count, Max)) {
            uint8_t len = 0;
            int32_t got = 0;
            if (!IOBLOCKREAD(f, &len, 1, got) || got != 1) break;
            std::string line(len, '\0');
            // A length of 0 is an empty line: nothing more is read, but it is still added and
            // counts toward the limit.
            if (len > 0 && (!IOBLOCKREAD(f, line.data(), len, got) || got != len)) break;
            out.push_back(line);
        }
    }
    f.Close();
    return out;
}

// Adds the lines as a new block at the end and hands back where it starts. Earlier blocks are not
// touched, so offsets held in other user records stay valid.
bool AUTOSIG_STORE(const std::vector<std::string>& Lines, int32_t& Offset) {
    return Exclusive(DataFile("autosig.dat"), 1, true, [&](TBinFile& f) {
        const int64_t end = f.FileSizeBytes();
        // The user record keeps the offset in 32 bits, so a file grown beyond that takes no
        // further block.
        if (end < 0 || end > INT32_MAX) return false;
        std::string bytes;
        for (const std::string& l : Lines) {
            // The length has to fit in one byte, so a longer line is cut to 255. "Hi" becomes
            // three bytes: 2, 'H', 'i'.
            const std::string line = l.substr(0, 255);
            bytes += static_cast<char>(line.size());
            bytes += line;
        }
        int32_t written = 0;
        if (!IOSEEK(f, end)) return false;
        if (!bytes.empty() &&
            (!IOBLOCKWRITE(f, bytes.data(), static_cast<int32_t>(bytes.size()), written) ||
             written != static_cast<int32_t>(bytes.size())))
            return false;
        Offset = static_cast<int32_t>(end);
        return true;
    });
}

void AUTOSIG_EDIT() {
    if (!HaveSession()) return;
    const int32_t max = BBSCFG.MaxAutoSigLines;
    if (max == 0) return;
    TAnsiBuffer text(SESSION, 80, max);
    RECUSER& u = Caller();
    if (u.SigLines != 0) {
        const auto lines = AUTOSIG_READ(u.SigOffset, u.SigLines, max);
        for (std::size_t i = 0; i < lines.size(); ++i)
            text.SETLINETEXT(static_cast<int32_t>(i + 1), lines[i]);
        if (!lines.empty()) text.LastLine = static_cast<uint16_t>(lines.size());
    }
    Info(1, "");
    // Set for the time of the editor and cleared at the end, whether or not the text was saved. A
    // return added in between would leave the mark on for the next real message.
    NoMessageMark(1);
    std::string title = SESSION->GETPROMPT(525);
    if (EDITOR(text, 79, static_cast<int16_t>(max), false, "msg_editor", title)) {
        std::vector<std::string> lines;
        for (int32_t i = 1; i <= text.LastLine && i <= max; ++i) lines.push_back(text.GETLINETEXT(i));
        int32_t offset = 0;
        // The record is pointed at the new block only once that is stored, so after a failed write
        // the caller keeps the old signature.
        if (AUTOSIG_STORE(lines, offset)) {
            u.SigLines = static_cast<uint8_t>(lines.size());
            u.SigOffset = offset;
        }
    }
    NoMessageMark(0);
}

void AUTOSIG_VIEW() {
    if (!HaveSession()) return;
    const RECUSER& u = Caller();
    if (u.SigLines == 0) {
        ShowLn(336);
        return;
    }
    for (const std::string& line : AUTOSIG_READ(u.SigOffset, u.SigLines, 255)) IO().OUTFULLLN(line);
}

// ===========================================================================
// BBS lists

std::string BBSLISTFILE(const std::string& List) {
    // Names are cut to 8 characters, so two lists that share their first 8 use the same file.
    return DataFile(List.substr(0, 8) + ".bbi");
}

// A hit in one of the six fields is enough; the baud rate and who added the entry are not
// searched.
bool SEARCHBBS(const std::string& Text, const BBSLISTREC& Entry) {
    for (const std::string& field :
         {Entry.Name.str(), Entry.Sysop.str(), Entry.Software.str(), Entry.Telnet.str(),
          Entry.Phone.str(), Entry.Location.str()})
        if (BOOL_SEARCH(Text, field)) return true;
    return false;
}

// Returns 0 when the entry was added, 1 when one of its addresses is already listed and 2 when the
// file could not be opened, read, written or closed.
uint8_t BBSLIST_APPEND(const std::string& FileName, const BBSLISTREC& Entry) {
    bool listed = false;
    const bool ok = Exclusive(FileName, sizeof(BBSLISTREC), true, [&](TBinFile& f) {
        const int64_t size = f.FileSize();
        // The check runs under the same exclusive open as the write, so two nodes cannot both find
        // the address missing and both add it.
        for (int64_t i = 0; i < size; ++i) {
            BBSLISTREC e{};
            if (!ReadAt(f, i, &e)) return false;
            if (AlreadyListed({e}, Entry)) {
                listed = true;
                return false;
            }
        }
        return WriteAt(f, size, &Entry);
    });
    return ok ? 0 : listed ? 1 : 2;
}

// Index, counted from 0, is where the caller saw the entry and is tried first. If another record
// stands there now, the file is searched for the first one matching Seen; false means none was
// found or the file failed.
bool BBSLIST_CHANGE(const std::string& FileName, int32_t Index, const BBSLISTREC& Seen,
                    const std::function<void(BBSLISTREC&)>& Change) {
    return Exclusive(FileName, sizeof(BBSLISTREC), false, [&](TBinFile& f) {
        const int64_t size = f.FileSize();
        BBSLISTREC e{};
        int64_t at = -1;
        if (Index >= 0 && Index < size && ReadAt(f, Index, &e) && SameEntry(e, Seen)) at = Index;
        for (int64_t i = 0; at < 0 && i < size; ++i)
            if (ReadAt(f, i, &e) && SameEntry(e, Seen)) at = i;
        if (at < 0) return false;
        // Change works on the record just read, not on Seen, so fields another node has altered
        // meanwhile are kept.
        Change(e);
        return WriteAt(f, at, &e);
    });
}

void ADD_BBS_LIST(const std::string& List) {
    if (!HaveSession() || List.empty()) return;
    const std::string file = BBSLISTFILE(List);
    Show(361);
    const uint8_t key = IO().ONEKEY("DTBQ", false);
    IO().OUTRAWLN("");
    if (Ending() || key == 'Q' || key == 255) return;
    BBSLISTREC e{};
    // 0 is phone only, 1 telnet only, 2 both. That is why the phone is asked for unless the type
    // is 1, and the telnet address unless it is 0.
    e.Type = key == 'D' ? 0 : key == 'T' ? 1 : 2;
    e.Phone = "None";
    e.Telnet = "None";
    if (e.Type != 1) {
        Show(283);
        const std::string phone = Input(15, 15, 12);
        if (phone.empty() || Ending()) return;
        e.Phone = phone;
    }
    if (e.Type != 0) {
        Show(330);
        const std::string telnet = Input(40, 40, 11);
        if (telnet.empty() || Ending()) return;
        e.Telnet = telnet;
    }
    std::vector<BBSLISTREC> list;
    if (!LoadRecords(file, list, true)) return;
    // Tested as soon as the addresses are known, before the caller fills in the other fields for
    // nothing.
    if (AlreadyListed(list, e)) {
        ShowLn(362);
        return;
    }
    Show(284);
    e.Name = Input(30, 30, 11);
    Show(285);
    e.Location = Input(25, 25, 18);
    Show(286);
    e.Sysop = Input(30, 30, 11);
    Show(287);
    e.Baud = Input(6, 6, 11);
    Show(288);
    e.Software = Input(10, 10, 11);
    if (Ending() || !Ask(290, true)) return;
    e.Deleted = 0;
    e.AddedBy = Caller().Handle.str();
    e.Date = CURDATEDOS();
    // Checked again under the hold: another node may have added it meanwhile.
    if (BBSLIST_APPEND(file, e) == 1) ShowLn(362);
}

void VIEW_BBS_LIST(bool Long, const std::string& Data) {
    if (!HaveSession()) return;
    // Data is the list name, optionally followed by ";SEARCH". Without a ';' the whole text is
    // taken as the name, and it is then cut to 8 characters.
    const std::string name = Data.substr(0, Data.find(';')).substr(0, 8);
    const bool searching = STRUPPER(Data).find(";SEARCH") != std::string::npos;
    if (name.empty()) return;
    std::string text;
    if (searching) {
        Show(292);
        text = Input(30, 30, 11);
    }
    const std::string file = BBSLISTFILE(name);
    std::vector<BBSLISTREC> list;
    if (!LoadRecords(file, list, false)) {
        ShowAndPause(291);
        return;
    }
    PagingOn();
    ShowLn(Long ? 264 : 260);
    for (std::size_t i = 0; i < list.size() && !Ending(); ++i) {
        BBSLISTREC& e = list[i];
        if (e.Deleted || (searching && !SEARCHBBS(text, e))) continue;
        EntryValues(e, Long);
        if (!Long) {
            ShowLn(261);
            if (!NextLine()) break;
            continue;
        }
        ShowLn(265);
        Show(267);
        const uint8_t key = IO().ONEKEY("DQV\r", true);
        if (Ending() || key == 'Q') break;
        // The list holds the skipped entries too, so i is also the record's index in the file as
        // it was read.
        const int32_t index = static_cast<int32_t>(i);
        if (key == 'D') {
            // Only a caller who passes the sysop condition or who added the entry may mark it
            // deleted. The record stays in the file and is passed over when listing.
            if (!User().ACCESS(BBSCFG.SysopACS.str()) &&
                STRUPPER(Caller().Handle.str()) != STRUPPER(e.AddedBy.str()))
                ShowLn(295);
            else if (Ask(294, false))
                BBSLIST_CHANGE(file, index, e, [](BBSLISTREC& r) { r.Deleted = 1; });
        } else if (key == 'V') {
            if (Ask(266, false)) {
                const uint32_t now = CURDATEDOS();
                // Confirming an entry sets its date to today; its other fields stay as they are.
                BBSLIST_CHANGE(file, index, e, [now](BBSLISTREC& r) { r.Date = now; });
            }
        }
    }
    if (!Long && !Ending()) ShowLn(262);
}

// ===========================================================================
// Editor choice and security level upgrade

bool ANSIEDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Forced,
                const std::string& Template, std::string& Title) {
    Title = Title.substr(0, 255);
    TEditorANSI editor(SESSION, Template, Text);
    editor.Forced = Forced ? 1 : 0;
    editor.Title = Title;
    // A limit of zero or less would turn into a useless or huge unsigned number, so at least one
    // line is allowed.
    editor.MaxLines = static_cast<uint16_t>(std::max<int16_t>(Lines, 1));
    editor.LineWidth = Width;
    const bool saved = editor.EDIT();
    // The title is handed back even when the caller did not save the text.
    Title = editor.Title;
    return saved;
}

// The full screen editor needs a session with Graphics at 1. Then an EditType of 1 always takes it
// and 2 asks the caller; in the remaining cases the line editor runs.
bool EDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Forced,
            const std::string& Template, std::string& Title) {
    bool fullScreen = false;
    if (HaveSession() && IO().Graphics == 1) {
        const uint8_t kind = Caller().EditType;
        fullScreen = kind == 1 || (kind == 2 && Ask(106, true));
    }
    if (fullScreen) return ANSIEDITOR(Text, Width, Lines, Forced, Template, Title);
    return LINEEDITOR(Text, Width, Lines, false, Forced, Title);
}

void UPGRADE_USER_LEVEL(bool Update, RECUSER& U, uint8_t Level) {
    // Levels count from 1, with level 1 at record 0, so level 0 has no record.
    if (Level == 0) return;
    RECSECURITY sec{};
    TBinFile f(DataFile("security.dat"));
    if (!IORESET(f, sizeof(RECSECURITY), fmRWDenyNone)) return;
    const bool read = ReadAt(f, Level - 1, &sec);
    f.Close();
    // U is changed only from here on, so a level that cannot be read leaves the user as before.
    if (!read) return;
    U.Security = Level;
    U.TimeLeft = sec.Time;
    U.Expires = 0;
    U.ExpiresTo = sec.ExpiresTo;
    // A level that expires gives a day number: today plus its days, so 30 ends thirty days from
    // now. Without a period the 0 set above stays.
    if (sec.Expires != 0) U.Expires = CURDATEJULIAN() + sec.Expires;
    // Flags A..Z are bits 1..26.
    // By value: the flag sets of the packed record are not aligned.
    auto apply = [&sec](ACCESSFLAGTYPE Level_, ACCESSFLAGTYPE Flags) {
        // A flag the level has is switched on. One it lacks is removed only when Hard is set: a
        // user with B moved to a level with A ends with A and B, or with A alone under Hard.
        for (int bit = 1; bit <= 26; ++bit) {
            const ACCESSFLAGTYPE mask = ACCESSFLAGTYPE{1} << bit;
            if (Level_ & mask)
                Flags |= mask;
            else if (sec.Hard)
                Flags &= ~mask;
        }
        return Flags;
    };
    U.AF1 = apply(sec.AF1, U.AF1);
    U.AF2 = apply(sec.AF2, U.AF2);
    // Gives the session the new level's record as well, from which the time bank, for example,
    // takes its limit. Update is meant for the case where U is the online caller.
    if (Update && SESSION && SESSION->User) SESSION->User->Security = sec;
}
