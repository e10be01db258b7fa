/*
 * Holds the working code under the configuration editors: form values bound to packed records, a
 * shared file of fixed-size records, and the loop that shows a list and acts on its keys. A form
 * edits variables kept in the slots of TCfgValues, and STORE later copies them back into the
 * record's bytes. TCfgListEditor rebuilds its list from scratch before each pass and hands the key
 * that closed it to ONKEY, so changes to the file show up on the next pass. TCfgFileListEditor
 * joins the two sides, taking positions from the list and reading, inserting or removing records
 * through TCfgRecordFile. The drawing steps depend on the global SESSION and CONSOLE.
 */
#include "config/BBS_CFG_COMMON.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "data/BBS_DATABASE.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "ui/BBS_EDIT_TEXT.h"

const char* const CFGYESNO[2] = {"No ", "Yes"};

bool CFGCANDRAW() { return SESSION && SESSION->IO && SESSION->IO->Graphics != 0; }

namespace {

TBBSIO* IO() { return SESSION ? SESSION->IO : nullptr; }

// The extended code of the Insert key, whatever the terminal sends for it.
constexpr char KeyInsertCode = 'R';

// What lay under the lit title; one pull-down is open at a time.
std::unique_ptr<TBUFFERIMAGEREC> CoolImage;

}  // namespace

// Closes any title still lit first, since CoolImage can hold the screen under only one. The title
// is cut at the column before the last: at X 75 on an 80-column screen, a title of 10 characters
// gets right = 79 and shows 5.
void COOLBOXOPEN(uint8_t X, const std::string& Title) {
    COOLBOXCLOSE();
    TBBSIO* io = IO();
    if (!io || !CONSOLE || Title.empty()) return;
    const uint8_t row = BBSCFG.ConfigTheme == 4 ? 1 : 2;
    const int right = std::min<int>(X + static_cast<int>(Title.size()) - 1, io->ScreenCols - 1);
    if (X < 1 || right < X) return;
    CoolImage = std::make_unique<TBUFFERIMAGEREC>();
    // The image must be taken before the title is written, or COOLBOXCLOSE would put the title
    // itself back.
    CONSOLE->GETSCREENIMAGE(X, row, static_cast<uint8_t>(right), row, *CoolImage);
    WRITEXY(X, row, CFGTHEMEOKATTR, Title.substr(0, static_cast<std::size_t>(right - X + 1)));
}

// May be called with nothing open. The image is dropped even when there is no IO to restore it to,
// so an old one cannot be drawn into a later screen.
void COOLBOXCLOSE() {
    TBBSIO* io = IO();
    if (CoolImage && io) io->REMOTERESTORE(*CoolImage);
    CoolImage.reset();
}

// First and Last are changed only on success. With a range of 3 to 10, the answers 3 and 10 pass,
// while 5 and 5 are refused because one entry leaves nothing to sort.
bool GETSORTRANGE(TAnsiListBox&, uint16_t& First, uint16_t& Last) {
    const uint16_t low = First, high = Last;
    if (high <= low) return false;
    auto ask = [](const std::string& Prompt, uint16_t Default) {
        return INBOX("Sort", Prompt, std::to_string(Default), 5, 5, true, -1);
    };
    const std::string a = ask("Sort from entry:", low);
    if (a.empty()) return false;
    const std::string b = ask("Sort to entry:", high);
    if (b.empty()) return false;
    const int32_t f = STRS2I(a), l = STRS2I(b);
    if (f < low || l > high || f >= l) {
        SHOWMSGBOX(0, "Invalid sort range", false, -1);
        return false;
    }
    First = static_cast<uint16_t>(f);
    Last = static_cast<uint16_t>(l);
    return true;
}

// Looks in the data folder when no log folder is set. After a file is read, the picker starts
// again in the folder that file came from.
void VIEWLOGFILES() {
    if (!CFGCANDRAW()) return;
    std::string folder = BBSCFG.LogPath.str();
    if (folder.empty()) folder = BBSCFG.DataPath.str();
    for (;;) {
        std::string file;
        CFGSELECTFILE(file, 18, 21, folder + "*.log", 0, 0, 0, -1);
        if (file.empty() || !SESSION || SESSION->ShutDown) return;
        EDITTEXTFILE(true, false, file, true);
        folder = JUSTPATH(file);
    }
}

// ---- TCfgValues ------------------------------------------------------------------

uint8_t CFGNUMBYTES(const TCfgField& F) {
    // An explicit size wins. Otherwise 0..255 gives 1 byte, 0..256 gives 2, and a negative lower
    // bound always gives 4, whatever the upper bound.
    if (F.Bytes) return F.Bytes;
    return F.Hi <= 255 && F.Lo >= 0 ? 1 : F.Hi <= 65535 && F.Lo >= 0 ? 2 : 4;
}

// The type returned here also decides which slot variable ReadInto fills and STORE reads for a
// number, so all three must agree: 4 uses U8, 5 uses U16 and 6 uses I32.
uint8_t TCfgValues::ITEMTYPE(const TCfgField& F) {
    switch (F.K) {
    case cfStr: return 2;
    case cfPath: return 8;
    case cfPass: return 15;
    case cfMask: return 16;
    case cfPipe: return 17;
    case cfUpper: return 18;
    case cfYesNo: return 3;
    case cfChoice: return 7;
    case cfColour: return 10;
    case cfChar: return 9;
    case cfFlags: return 11;
    case cfBit: return 19;
    case cfJulian: return 13;
    case cfUnix: return 14;
    case cfNum: {
        const uint8_t b = CFGNUMBYTES(F);
        // A byte field with a wider range is edited as a word and kept to
        // its byte on store.
        return b == 1 && F.Hi <= 255 ? 4 : b <= 2 && F.Hi <= 65535 && F.Lo >= 0 ? 5 : 6;
    }
    }
    return 0;
}

namespace {

// Copies just the field's own bytes, so P needs no alignment, and widens by sign when asked: the
// byte FF gives 255 unsigned and -1 signed.
int64_t GetInt(const uint8_t* P, uint8_t Bytes, bool Signed) {
    uint32_t v = 0;
    std::memcpy(&v, P, Bytes);  // little-endian host, as the files
    if (!Signed) return v;
    if (Bytes == 1) return static_cast<int8_t>(v);
    if (Bytes == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// Keeps the low Bytes bytes of V and touches nothing beyond them in the record.
void PutInt(uint8_t* P, uint8_t Bytes, int64_t V) {
    const auto u = static_cast<uint32_t>(V);
    std::memcpy(P, &u, Bytes);
}

}  // namespace

// The pointer returned goes into a form item, so slots must not move. Slots is a deque, where
// adding at the end leaves earlier elements in place; a vector could reallocate and leave the
// items pointing at freed memory.
void* TCfgValues::BIND(const TCfgField& F) {
    Slots.emplace_back();
    Slot& s = Slots.back();
    s.F = F;
    s.Var = Read(s);
    return s.Var;
}

// Refills the same variables that BIND handed out, so the form items stay bound. Edits not yet
// passed through STORE are lost.
void TCfgValues::LOAD() {
    for (Slot& s : Slots) Read(s);
}

void* TCfgValues::ReadInto(Slot& s, const uint8_t* Rec) {
    const TCfgField& F = s.F;
    const uint8_t* p = Rec + F.Offset;
    switch (F.K) {
    case cfStr: case cfPath: case cfPass: case cfMask: case cfPipe: case cfUpper:
        // The stored length is capped at the field's size, so a damaged length byte cannot pull in
        // the bytes of the next field.
        s.S.assign(reinterpret_cast<const char*>(p + 1), std::min<std::size_t>(p[0], F.Max));
        return &s.S;
    case cfYesNo: s.B = p[0] != 0; return &s.B;
    case cfChoice: case cfColour: s.U8 = p[0]; return &s.U8;
    case cfChar: s.C = static_cast<char>(p[0]); return &s.C;
    case cfFlags: case cfBit: case cfUnix:
        // For a cfBit this loads the whole word, not just the one bit; STORE does the masking.
        std::memcpy(&s.U32, p, 4);
        return &s.U32;
    case cfJulian: std::memcpy(&s.I32, p, 4); return &s.I32;
    case cfNum: {
        const int64_t v = GetInt(p, CFGNUMBYTES(F), F.Lo < 0);
        switch (ITEMTYPE(F)) {
        case 4: s.U8 = static_cast<uint8_t>(v); return &s.U8;
        case 5: s.U16 = static_cast<uint16_t>(v); return &s.U16;
        // The form variable is signed, so an unsigned 4-byte value above 2147483647 is shown as
        // that limit instead of turning negative.
        default: s.I32 = static_cast<int32_t>(std::min<int64_t>(v, 0x7FFFFFFF)); return &s.I32;
        }
    }
    }
    return nullptr;
}

// Writes every bound field, edited or not, in the order of binding. Nothing reaches the file here;
// the caller still has to write the record.
void TCfgValues::STORE() const {
    for (const Slot& s : Slots) {
        const TCfgField& F = s.F;
        uint8_t* p = Rec + F.Offset;
        switch (F.K) {
        case cfStr: case cfPath: case cfPass: case cfMask: case cfPipe: case cfUpper: {
            // As the record's strings do: the length and the characters;
            // bytes past the text stay as they were.
            const std::size_t n = std::min<std::size_t>(s.S.size(), F.Max);
            p[0] = static_cast<uint8_t>(n);
            std::memcpy(p + 1, s.S.data(), n);
            break;
        }
        case cfYesNo: p[0] = s.B ? 1 : 0; break;
        case cfChoice: case cfColour: p[0] = s.U8; break;
        case cfChar: {
            const auto c = static_cast<uint8_t>(s.C);
            // A character outside Lo..Hi leaves the record's old one in place rather than being
            // forced into range.
            if ((F.Lo == 0 && F.Hi == 0) || (c >= F.Lo && c <= F.Hi)) p[0] = c;
            break;
        }
        case cfFlags: case cfUnix: std::memcpy(p, &s.U32, 4); break;
        case cfBit: {
            // Only its own bit: several items share the word.
            uint32_t word;
            std::memcpy(&word, p, 4);
            const auto mask = static_cast<uint32_t>(F.Hi);
            // Each bit item holds its own copy of the word, taken when it was loaded, so storing a
            // whole copy would undo its neighbours. With the word at 5, Hi = 2 and that bit set in
            // U32, the result is (5 & ~2) | 2 = 7.
            word = (word & ~mask) | (s.U32 & mask);
            std::memcpy(p, &word, 4);
            break;
        }
        case cfJulian: std::memcpy(p, &s.I32, 4); break;
        case cfNum: {
            int64_t v = 0;
            switch (ITEMTYPE(F)) {
            case 4: v = s.U8; break;
            case 5: v = s.U16; break;
            default: v = s.I32; break;
            }
            // The form's value is brought into range before it is cut to size: with a range of
            // 1..100, an entered 0 is stored as 1.
            PutInt(p, CFGNUMBYTES(F), std::clamp<int64_t>(v, F.Lo, F.Hi));
            break;
        }
        }
    }
}

namespace {

// Gives a choice field room for its widest word: "No Yes Maybe" gives 5. An empty list gives 0, as
// the loop runs once on an empty word.
uint8_t LongestWord(const std::string& Options) {
    std::size_t best = 0, at = 0;
    while (at <= Options.size()) {
        std::size_t end = Options.find(' ', at);
        if (end == std::string::npos) end = Options.size();
        best = std::max(best, end - at);
        at = end + 1;
    }
    return static_cast<uint8_t>(best);
}

// Kinds with a fixed look ignore F.Width; text and numbers use it.
uint8_t FieldWidth(const TCfgField& F) {
    switch (F.K) {
    case cfYesNo: case cfBit: return 3;
    case cfChoice: return LongestWord(F.Options);
    case cfColour: return 8;
    case cfChar: return 1;
    case cfFlags: return 26;
    case cfJulian: case cfUnix: return 8;
    default: return F.Width;
    }
}

void Finish(FORMITEMREC* I, const TCfgField& F, AFDESCTYPE* Desc) {
    if (!I) return;
    if (F.K == cfNum) {
        I->MinNum = F.Lo;
        I->MaxNum = F.Hi;
        // For a number, the entry length comes from Width and replaces the F.Max given when the
        // item was added.
        I->MaxSize = F.Width;
    }
    if (F.K == cfChoice) {
        I->MinNum = F.Lo;
        I->MaxNum = F.Hi;
        I->Toggle = F.Options;
    }
    // Hi is the bit's mask, and the item needs it to know which bit of the shared word to toggle.
    if (F.K == cfBit) I->MaxNum = F.Hi;
    if (F.K == cfYesNo || F.K == cfBit) I->MaxSize = 3;
    if (F.K == cfFlags) I->Desc = Desc;
}

}  // namespace

// Binds the field as it adds the item, so this object must outlive the form's use of it.
FORMITEMREC* TCfgValues::ADDTO(TAnsiMenuForm& Form, const TCfgField& F, uint8_t LX, uint8_t DX, uint8_t Y,
                               uint8_t LabelSize, AFDESCTYPE* Desc) {
    const char hk = F.Key == CfgNoKey ? FormNoKey : F.Key;
    FORMITEMREC* i = Form.ADDITEM(ITEMTYPE(F), hk, std::string(" ") + F.Label, LX, Y, DX, Y, LabelSize,
                                  FieldWidth(F), F.Max, BIND(F), F.Help);
    Finish(i, F, Desc);
    return i;
}

void TCfgValues::ADDTO(TAnsiPageForm& Form, const TCfgField& F, AFDESCTYPE* Desc) {
    if (Form.PageCount == 0) return;
    TAnsiMenuForm& page = *Form.Pages[Form.PageCount - 1];
    // An unchanged count means the page did not take the item. Without this check, the key and
    // limits would be set on the item before it.
    const uint16_t before = page.Count;
    Form.ADD(ITEMTYPE(F), F.Label, FieldWidth(F), F.Max, BIND(F), F.Help);
    if (page.Count == before) return;
    FORMITEMREC* i = &page.Item(page.Count);
    // With no key of its own, the field keeps whatever hot key the page form gave the item.
    if (F.Key != CfgNoKey) i->HotKey = F.Key;
    Finish(i, F, Desc);
}

// ---- TCfgRecordFile -------------------------------------------------------------

TCfgRecordFile::TCfgRecordFile(const std::string& Name, uint16_t RecSize, bool InDataFolder)
    : F(InDataFolder ? BBSCFG.DataPath.str() + Name : Name), Size(RecSize) {}

// Does nothing when the file is already open, so callers may repeat it.
bool TCfgRecordFile::OPENEXISTING() {
    if (F.IsOpen()) return true;
    return IORESET(F, Size, 66);
}

// Order[i] names the old position of the record that goes to First + i. With records A B C D,
// First = 1 and Order = {3, 1, 2}, the file becomes A D B C.
bool TCfgRecordFile::REORDER(int32_t First, const std::vector<int32_t>& Order) {
    const std::string name = F.Name;
    // Our own shared hold would keep the exclusive one from being granted.
    F.Close();
    TBinFile held(name);
    // The exclusive hold spans reading, writing and renaming, so no change by another node can
    // fall between the read and the replacement. If it is not granted, the file is left alone.
    bool ok = IORESET(held, Size, fmRWExclusive);
    std::vector<char> all;
    if (ok) {
        const int64_t n = held.FileSize();
        all.resize(static_cast<std::size_t>(std::max<int64_t>(n, 0)) * Size);
        int32_t got = 0;
        ok = n >= 0 && IOSEEK(held, 0) && (n == 0 || IOBLOCKREAD(held, all.data(), static_cast<int32_t>(n), got)) &&
             got == n && First >= 0 && static_cast<std::size_t>(First) + Order.size() <= static_cast<std::size_t>(n);
        // Positions must stay inside the sorted stretch: with First = 1 and three entries, only 1
        // to 3 are accepted.
        for (int32_t p : Order)
            if (p < First || static_cast<std::size_t>(p) >= First + Order.size()) ok = false;
    }
    if (ok) {
        // Starting from a full copy keeps the records before First and after the stretch where
        // they were.
        std::vector<char> sorted = all;
        for (std::size_t i = 0; i < Order.size(); ++i)
            std::memcpy(&sorted[(First + i) * Size], &all[static_cast<std::size_t>(Order[i]) * Size], Size);
        const std::string tmp = name + ".new";
        TBinFile out(tmp);
        int32_t put = 0;
        const auto count = static_cast<int32_t>(sorted.size() / Size);
        // The new file is complete and synced before the rename makes it the real one. An empty
        // file passes with put still at 0.
        ok = IOREWRITE(out, Size, fmRWExclusive) && (count == 0 || IOBLOCKWRITE(out, sorted.data(), count, put)) &&
             put == count && SYNCFILE(out.Handle()) == 0;
        out.Close();
        ok = ok && RENAMEFILE(tmp, name) == 0;
        // Removes the partial file after a failure, so no leftover stays beside the real one.
        if (!ok) ::unlink(tmp.c_str());
    }
    held.Close();
    // IORESET stands before ok on purpose: the other way round, && would skip the reopening after
    // a failed sort.
    return IORESET(F, Size, 66) && ok;
}

bool TCfgRecordFile::OPEN(bool& Created) {
    Created = false;
    if (F.IsOpen()) return true;
    return IOOPENCREATE(F, Size, 66, Created);
}

// A file whose size cannot be read counts as empty, so loops over it end at once.
int32_t TCfgRecordFile::COUNT() {
    const int64_t n = F.FileSize();
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

// Rec must have room for a full record of Size bytes, because it is cleared even when Index is out
// of range.
bool TCfgRecordFile::READ(int32_t Index, void* Rec) {
    std::memset(Rec, 0, Size);
    if (Index < 0 || Index >= COUNT()) return false;
    if (!IOSEEK(F, Index) || !IOREAD(F, Rec)) {
        std::memset(Rec, 0, Size);
        return false;
    }
    return true;
}

bool TCfgRecordFile::WRITE(int32_t Index, const void* Rec) {
    // Index may equal COUNT, which adds a record at the end; anything further is refused, so no
    // gap can appear.
    if (Index < 0 || Index > COUNT()) return false;
    return IOSEEK(F, Index) && IOWRITE(F, Rec);
}

bool TCfgRecordFile::APPEND(const void* Rec) { return WRITE(COUNT(), Rec); }

bool TCfgRecordFile::INSERT(int32_t Index, const void* Rec) {
    const int32_t n = COUNT();
    if (Index < 0 || Index > n) return false;
    // ADDRECORD counts from 1, hence the + 1. The write that follows has no seek of its own and
    // relies on the position ADDRECORD leaves.
    ADDRECORD(F, Index + 1, Size);
    return IOWRITE(F, Rec);
}

bool TCfgRecordFile::REMOVE(int32_t Index) {
    if (Index < 0 || Index >= COUNT()) return false;
    // KILLRECORD also counts from 1, so record 0 is passed as 1.
    KILLRECORD(F, Index + 1, Size);
    return true;
}

// ---- TCfgListEditor ---------------------------------------------------------------

TCfgListEditor::TCfgListEditor(TCfgListLayout L) : Layout(std::move(L)) {}

TCfgListEditor::~TCfgListEditor() = default;

// Bounded by Count, so a position kept from a longer list cannot point past the end.
int32_t TCfgListEditor::CURRENT() const {
    if (List.Count <= 0 || List.Current < 1) return 0;
    return std::min<int32_t>(List.Current, List.Count);
}

void TCfgListEditor::DrawFrame() {
    const TCfgListLayout& L = Layout;
    const int ruleX = L.RuleX ? L.RuleX : L.X1 + 1;
    const std::size_t ruleLen = L.RuleLen ? L.RuleLen : static_cast<std::size_t>(L.X2 - L.X1 - 1);
    const std::string rule(ruleLen, '\xC4');
    if (!L.Headings.empty())
        WRITEXY(L.HeadX ? L.HeadX : L.X1 + 2, L.HeadY ? L.HeadY : L.Y1 + 1, CFGTHEMETEXTLO, L.Headings);
    WRITEXY(static_cast<uint16_t>(ruleX), L.LY1, CFGTHEMETEXTLO, rule);
    WRITEXY(static_cast<uint16_t>(ruleX), L.LY2, CFGTHEMETEXTLO, rule);
    if (L.Hint.empty()) return;
    // In a box from column 1 to 80, a hint of 24 characters starts at 1 + (80 - 24) / 2 = 29. A
    // hint too long to centre starts just inside the frame.
    const int centred = L.X1 + (L.X2 - L.X1 + 1 - static_cast<int>(L.Hint.size())) / 2;
    WRITEXY(static_cast<uint16_t>(L.HintX ? L.HintX : std::max<int>(centred, L.X1 + 1)), L.LY2 + 1,
            CFGTHEMETEXTLO, L.Hint);
}

void TCfgListEditor::REDRAW() {
    Box.OPEN(Layout.X1, Layout.Y1, Layout.X2, Layout.Y2);
    DrawFrame();
}

int32_t TCfgListEditor::EXECUTE() {
    if (!IO()) return Result;
    List.NoBox = 1;
    List.ExitKeys = Layout.ExitKeys;
    // Insert stands for "/" then I in every list that offers "/".
    const bool insertKey = Layout.ExitKeys.find('/') != std::string::npos &&
                           Layout.ExitKeys.find(KeyInsertCode) == std::string::npos &&
                           Layout.ExtExitKeys.find(KeyInsertCode) == std::string::npos;
    List.ExtExitKeys = Layout.ExtExitKeys + (insertKey ? std::string(1, KeyInsertCode) : "");
    SETTHEMEBOX(&Box, nullptr, &List, &Layout.Header, nullptr, -1);
    Box.OPEN(Layout.X1, Layout.Y1, Layout.X2, Layout.Y2);
    // Kept aside because REDRAW opens Box again, after which Box.Image need not hold the screen
    // from before the editor.
    const TBUFFERIMAGEREC under = Box.Image;
    DrawFrame();
    while (SESSION && !SESSION->ShutDown) {
        const int16_t keep = List.Current, top = List.Top;
        List.CLEAR();
        MAKELIST();
        List.Current = std::max<int16_t>(1, std::min<int16_t>(keep, static_cast<int16_t>(List.Count)));
        List.Top = std::max<int16_t>(1, std::min<int16_t>(top, List.Current));
        // The list draws inside the rules, one column in from the frame.
        List.OPEN(Layout.LX1, Layout.LY1, Layout.LX2, Layout.LY2);
        List.CLOSE();
        if (!SESSION || SESSION->ShutDown) break;
        if (insertKey && List.ExitCode == KeyInsertCode) {
            const TCommandAnswer insert('I');
            if (!ONKEY('/', false)) break;
            continue;
        }
        // A code listed in both sets counts as a plain key. The test uses the layout's own set,
        // without the Insert code added above.
        const bool extended = !Layout.ExtExitKeys.empty() &&
                              Layout.ExtExitKeys.find(List.ExitCode) != std::string::npos &&
                              Layout.ExitKeys.find(List.ExitCode) == std::string::npos;
        if (!ONKEY(List.ExitCode, extended)) break;
    }
    // Puts back the first saved screen and marks the box open, so that CLOSE restores what lay
    // there before the editor started.
    Box.Image = under;
    Box.Opened = true;
    Box.CLOSE();
    return Result;
}

// ---- TCfgFileListEditor -------------------------------------------------------------

TCfgFileListEditor::TCfgFileListEditor(TCfgListLayout L, TCfgRecordFile& F, std::string C)
    : TCfgListEditor(std::move(L)), File(F), Commands(std::move(C)) {}

// Stops at the first record that cannot be read, so line numbers always match record positions.
// The blank line is where Insert and Paste can append.
void TCfgFileListEditor::MAKELIST() {
    std::vector<uint8_t> rec(File.RECSIZE());
    for (int32_t n = 0; n < File.COUNT() && File.READ(n, rec.data()); ++n) List.ADD(LINE(rec.data()), 0);
    List.ADD("", 0);
}

void TCfgFileListEditor::Failed() {
    SHOWMSGBOX(0, "Unable to write " + JUSTFILE(File.PATH()), false, -1);
}

// Only Escape leaves the editor; a failed write shows a message and the loop goes on.
bool TCfgFileListEditor::ONKEY(char Key, bool) {
    if (Key == '\x1b') return false;
    const int32_t count = File.COUNT();
    // The line under the bar from 0; count is the empty last line.
    const int32_t at = std::min(std::max(CURRENT() - 1, 0), count);
    const bool onRecord = at < count;
    std::vector<uint8_t> rec(File.RECSIZE());
    if (Key == '\r') {
        if (!onRecord || !File.READ(at, rec.data())) return true;
        EDIT(rec.data());
        if (!File.WRITE(at, rec.data())) Failed();
        return true;
    }
    if (Key != '/') return true;
    const char k = GETCOMMANDOPTION(9, Commands, -1);
    switch (k) {
    case 'I':
        // NEWRECORD starts from zeros and has to set the permanent index itself, since NEWINDEX is
        // called only for Paste.
        std::fill(rec.begin(), rec.end(), 0);
        NEWRECORD(rec.data());
        if (!File.INSERT(at, rec.data())) Failed();
        break;
    case 'D':
        if (onRecord && SHOWMSGBOX(1, "Delete this entry?", false, -1) && !File.REMOVE(at)) Failed();
        break;
    case 'C':
        if (onRecord && File.READ(at, rec.data())) {
            Clip = rec;
            ClipAt = at;
        }
        break;
    case 'P':
        if (!Clip.empty()) {
            // Works on a copy of Clip, so the clipboard keeps its original index and can be pasted
            // again.
            rec = Clip;
            NEWINDEX(rec.data());
            if (!File.INSERT(at, rec.data())) Failed();
        }
        break;
    case 'M':
        if (!Clip.empty() && ClipAt >= 0 && ClipAt < count) {
            // The copy goes in before the original is removed, so a failed insert loses nothing.
            // Moving 1 before 4 inserts at 4 and removes 1; moving 4 before 1 inserts at 1 and
            // removes 5. The record keeps its permanent index.
            if (!File.INSERT(at, Clip.data())) {
                Failed();
                break;
            }
            // The copied record moved down by one when the copy went in
            // at or above it.
            File.REMOVE(at <= ClipAt ? ClipAt + 1 : ClipAt);
            // After a move the clipboard is empty, so Paste and Move do nothing until the next
            // Copy.
            Clip.clear();
            ClipAt = -1;
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- Small steps the editors of bases, groups, nodes and networks share ----

bool CFGRUNNING() { return SESSION && !SESSION->ShutDown; }

bool CFGASK(const std::string& Question) { return SHOWMSGBOX(1, Question, false, -1); }

void CFGNOTE(const std::string& Text) { SHOWMSGBOX(0, Text, false, -1); }

void CFGTEXT(uint8_t X, uint8_t Y, const std::string& Text) { WRITEXY(X, Y, CFGTHEMETEXTLO, Text); }

void CFGRULE(uint8_t X, uint8_t Y, uint8_t Width) { WRITEXY(X, Y, CFGTHEMETEXTLO, std::string(Width, '\xC4')); }

// Create it before the form draws its help; without a screen Saved stays false and the destructor
// does nothing.
TCfgHelpRow::TCfgHelpRow() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!io || !CONSOLE) return;
    const auto row = static_cast<uint8_t>(io->ScreenRows);
    CONSOLE->GETSCREENIMAGE(1, row, static_cast<uint8_t>(io->ScreenCols - 1), row, Image);
    Saved = true;
}

// Skips the restore once the session is ending.
TCfgHelpRow::~TCfgHelpRow() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (Saved && io && CFGRUNNING()) io->REMOTERESTORE(Image);
}

TCfgListLayout CFGLAYOUT(const std::string& Header, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2,
                         const std::string& Headings, uint8_t LY1, uint8_t LY2) {
    // The list spans the box's full width. The placement fields left out stay 0, so DrawFrame uses
    // its defaults, and the "/" among the exit keys makes EXECUTE accept Insert too.
    return TCfgListLayout{Header, X1, Y1, X2, Y2, Headings, "Press / for command list", X1, LY1, X2, LY2,
                          "\r\x1b/", ""};
}
