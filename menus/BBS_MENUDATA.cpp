/*
 * Holds one menu in memory, reads and writes it as a text file with one field per line, and turns
 * marquee strings into coloured characters. LOAD and SAVE walk the same field order, so a field
 * added to one must be added to the other at the same place. Items and commands sit in fixed
 * arrays counted from 1 without gaps; the insert and delete methods shift the neighbours and keep
 * the counts in step. GENERATEID numbers new items with Info.LastID as its memory, and grid jumps
 * refer to those IDs, not to positions.
 */
#include "menus/BBS_MENUDATA.h"

#include <algorithm>

#include "foundation/m_FileIO.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace {

// Hands out the lines in file order. Past the end a read gives an empty string, so a file cut
// short fills its remaining fields with empty text instead of failing. The reader keeps a
// reference, so the vector must outlive it.
class TLineReader {
public:
    explicit TLineReader(const std::vector<std::string>& L) : Lines(L) {}
    bool Eof() const { return Pos >= Lines.size(); }
    std::string Next() { return Eof() ? std::string() : Lines[Pos++]; }
    int64_t Number() { return STRS2I(Next()); }
    // Keeps the low 8 bits of the number: a line "300" gives 44.
    uint8_t Byte() { return static_cast<uint8_t>(Number()); }

private:
    const std::vector<std::string>& Lines;
    std::size_t Pos = 0;
};

// Digit N (from 0) of a flag line; a missing or non-digit character is 0.
uint8_t FlagDigit(const std::string& Line, std::size_t N) {
    if (N >= Line.size()) return 0;
    return static_cast<uint8_t>(STRS2I(std::string(1, Line[N])));
}

// The counterpart of FlagDigit: one digit per value, capped at 9 so that no value takes two
// places. {1, 0, 2} gives "102" followed by 17 zeros.
std::string FlagLine(std::initializer_list<uint8_t> Values) {
    std::string line;
    for (uint8_t v : Values) line += static_cast<char>('0' + std::min<uint8_t>(v, 9));
    return STRPADR(line, 20, '0');
}

}  // namespace

// RecMenuItem holds its commands by unique_ptr and so cannot be copied as a whole; the fields are
// copied by hand and the commands cloned. A field added to the struct must be added here as well,
// or copies lose it.
std::unique_ptr<RecMenuItem> COPYMENUITEM(const RecMenuItem& From) {
    auto item = std::make_unique<RecMenuItem>();
    item->ID = From.ID;
    item->Text = From.Text;
    item->TextOff = From.TextOff;
    item->TextOn = From.TextOn;
    item->HotKey = From.HotKey;
    item->ACS = From.ACS;
    item->ShowWhen = From.ShowWhen;
    item->ReDraw = From.ReDraw;
    item->Jumps = From.Jumps;
    item->CmdCount = From.CmdCount;
    for (int c = 1; c <= From.CmdCount && c <= MenuMaxCmds; ++c)
        if (From.Cmds[c]) item->Cmds[c] = std::make_unique<RecMenuCmd>(*From.Cmds[c]);
    item->X = From.X;
    item->Y = From.Y;
    item->Timer = From.Timer;
    item->TimerType = From.TimerType;
    item->Armed = From.Armed;
    return item;
}

// ---------------------------------------------------------------------------
// Marquee

void PARSEMARQUEE(std::string& Text, RECMENUMARQUEE& Marquee) {
    int64_t v[7] = {};
    // Each round cuts one number off the front: "1;5;10;30;1;0;250;Hello" is down to "Hello" after
    // seven rounds.
    for (int64_t& field : v) {
        const std::size_t semi = Text.find(';');
        std::string part;
        if (semi == std::string::npos) {
            // With no semicolon left, the whole rest is taken as this number and the marquee text
            // ends up empty.
            part = Text;
            Text.clear();
        } else {
            part = Text.substr(0, semi);
            Text.erase(0, semi + 1);
        }
        field = STRS2I(part);
    }
    Marquee.Active = static_cast<uint8_t>(v[0]);
    Marquee.X = static_cast<uint8_t>(v[1]);
    Marquee.Y = static_cast<uint8_t>(v[2]);
    Marquee.Size = static_cast<uint8_t>(v[3]);
    Marquee.Offset = static_cast<uint16_t>(v[4]);
    Marquee.Mode = static_cast<uint8_t>(v[5]);
    Marquee.Speed = static_cast<uint16_t>(v[6]);
    if (Marquee.X == 0) Marquee.X = 1;
    if (Marquee.Y == 0) Marquee.Y = 1;
    if (Marquee.Size == 0) Marquee.Size = 30;
    // A speed outside the range is replaced, not moved to the nearest limit: 50 and 5000 both
    // become 250.
    if (Marquee.Speed < 100 || Marquee.Speed > 1000) Marquee.Speed = 250;
    // Comes last because the text pass limits Offset to the number of characters it stored.
    PARSEMARQUEETEXT(Text, false, Marquee);
}

// Text is a copy because display codes are expanded inside it. The colour starts at 7 on each
// call, also when appending, so added text does not take on the colour of the characters already
// held.
void PARSEMARQUEETEXT(std::string Text, bool Append, RECMENUMARQUEE& Marquee) {
    uint8_t attr = 7;
    if (!Append) Marquee.Count = 0;
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    // A display code whose value holds itself (a handle "|UN") would be
    // expanded for ever; past this many expansions codes stay literal.
    int expansions = 0;
    constexpr int MaxExpansions = 255;
    std::size_t pos = 0;
    // Chars has slots 1..255, so text beyond 255 characters is dropped.
    while (pos < Text.size() && Marquee.Count < 255) {
        const char c = Text[pos];
        if (c == '|' && pos + 2 < Text.size()) {
            const std::string code = Text.substr(pos + 1, 2);
            const uint8_t num = static_cast<uint8_t>(STRS2I(code));
            // "00" is compared as text because num alone cannot tell it from a code that is not a
            // number.
            if (code == "00" || (num >= 1 && num <= 15)) {
                attr = static_cast<uint8_t>((attr & 0xF0) | num);
                pos += 3;
                continue;
            }
            if (num >= 16 && num <= 32) {
                // The background sits in the high four bits: code 17 turns 0x07 into 0x17, while
                // 16 and 32 both give background 0.
                attr = static_cast<uint8_t>((attr & 0x0F) | (((num - 16) % 16) << 4));
                pos += 3;
                continue;
            }
            if (io && expansions < MaxExpansions && io->PARSEMCI(false, code)) {
                ++expansions;
                // pos stays where it is, so the expanded text is scanned in its turn and colour
                // codes inside it take effect.
                Text.replace(pos, 3, io->LastMCI);
                continue;
            }
            // Not a code: the "|" is an ordinary character, and so are the
            // two that follow it.
        }
        ++Marquee.Count;
        Marquee.Chars[Marquee.Count].Ch = c;
        Marquee.Chars[Marquee.Count].Attr = attr;
        ++pos;
    }
    // Offset 40 with 12 characters becomes 12. An empty text takes Offset down to 0, and a later
    // append of real text brings it back to 1.
    if (Marquee.Offset > Marquee.Count)
        Marquee.Offset = Marquee.Count;
    else if (Marquee.Offset < 1)
        Marquee.Offset = 1;
}

// ---------------------------------------------------------------------------
// TMenuData

TMenuData::TMenuData() = default;

TMenuData::~TMenuData() { UNLOAD(); }

// Drops the items only; the header in Info stays as it was.
void TMenuData::UNLOAD() {
    for (auto& item : Items) item.reset();
    ItemCount = 0;
}

// Without Append the old items are gone before the file is opened, so a failed load leaves no
// items under the old header. A file that ends early still counts as loaded.
bool TMenuData::LOAD(bool Append, const std::string& FileName) {
    if (!Append) UNLOAD();
    if (FileName.empty()) return false;
    std::vector<std::string> lines;
    if (!READTEXTLINES(FileName, lines)) return false;
    TLineReader in(lines);

    // Filled even when appending, since the header lines must be passed over to reach the items.
    RecMenuInfo head;
    head.Description = in.Next();
    head.ACS = in.Next();
    head.Fallback = in.Next();
    const std::string flags = in.Next();
    head.InputChars = FlagDigit(flags, 0);
    head.MenuType = FlagDigit(flags, 1);
    head.InputType = FlagDigit(flags, 2);
    head.DispCols = FlagDigit(flags, 3);
    head.UseGlobal = FlagDigit(flags, 4);
    head.ResetTimer = FlagDigit(flags, 5);
    head.LastID = static_cast<int32_t>(in.Number());
    head.NodeStatus = in.Next();
    head.Header = in.Next();
    head.Prompt = in.Next();
    head.DispFile = in.Next();
    head.LightX = in.Byte();
    head.LightY = in.Byte();
    head.Marquee = in.Next();
    const std::string margins = in.Next();
    for (int i = 0; i < 6; ++i)
        head.Margins[static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(STRS2I(STRWORDGET(i + 1, margins, ' ')));
    in.Next();  // spare
    if (!Append) Info = head;

    // The limit includes items already held: with 90 in memory, an append takes at most 9 more.
    while (!in.Eof() && ItemCount < MenuMaxItems) {
        auto item = std::make_unique<RecMenuItem>();
        item->Text = in.Next();
        item->TextOff = in.Next();
        item->TextOn = in.Next();
        item->HotKey = in.Next();
        item->ACS = in.Next();
        const std::string iflags = in.Next();
        item->ReDraw = FlagDigit(iflags, 0);
        item->TimerType = FlagDigit(iflags, 1);
        item->ShowWhen = FlagDigit(iflags, 2);
        item->Timer = static_cast<uint16_t>(in.Number());
        item->X = in.Byte();
        item->Y = in.Byte();
        item->ID = static_cast<uint16_t>(in.Number());
        // Two unused lines, which SAVE writes empty.
        in.Next();
        in.Next();
        for (auto& jump : item->Jumps) jump = in.Byte();
        const uint8_t count = in.Byte();
        // Every command of the file is read, so the next item starts where
        // it should; an item holds at most 25 of them.
        for (int c = 1; c <= count; ++c) {
            auto cmd = std::make_unique<RecMenuCmd>();
            cmd->Cmd = in.Next();
            cmd->ACS = in.Next();
            cmd->Data = in.Next();
            cmd->GridEvent = in.Byte();
            in.Next();
            in.Next();
            if (c <= MenuMaxCmds) item->Cmds[static_cast<std::size_t>(c)] = std::move(cmd);
        }
        item->CmdCount = std::min<uint8_t>(count, MenuMaxCmds);
        item->Armed = 1;
        // Noted before the move, after which item no longer points to anything.
        const bool freshID = item->ID == 0;
        Items[++ItemCount] = std::move(item);
        // Appended items all get the global ID, so they take no number
        // from the menu's own header.
        if (Append)
            Items[ItemCount]->ID = MenuGlobalID;
        else if (freshID)
            Items[ItemCount]->ID = GENERATEID();
    }
    return true;
}

bool TMenuData::SAVE(const std::string& FileName) {
    TKDLStringList out;
    const RecMenuInfo& h = Info;
    out.ADD(h.Description);
    out.ADD(h.ACS);
    out.ADD(h.Fallback);
    out.ADD(FlagLine({h.InputChars, h.MenuType, h.InputType, h.DispCols, h.UseGlobal, h.ResetTimer}));
    out.ADD(STRI2S(h.LastID));
    out.ADD(h.NodeStatus);
    out.ADD(h.Header);
    out.ADD(h.Prompt);
    out.ADD(h.DispFile);
    out.ADD(STRI2S(h.LightX));
    out.ADD(STRI2S(h.LightY));
    out.ADD(h.Marquee);
    std::string margins;
    for (std::size_t i = 0; i < h.Margins.size(); ++i)
        margins += (i ? " " : "") + STRI2S(h.Margins[i]);
    out.ADD(margins);
    out.ADD("");
    for (int i = 1; i <= ItemCount; ++i) {
        const RecMenuItem& it = *Items[static_cast<std::size_t>(i)];
        out.ADD(it.Text);
        out.ADD(it.TextOff);
        out.ADD(it.TextOn);
        out.ADD(it.HotKey);
        out.ADD(it.ACS);
        out.ADD(FlagLine({it.ReDraw, it.TimerType, it.ShowWhen}));
        out.ADD(STRI2S(it.Timer));
        out.ADD(STRI2S(it.X));
        out.ADD(STRI2S(it.Y));
        // Written as a signed number: 65535 goes out as -1, and LOAD's cast to 16 bits turns that
        // back into 65535.
        out.ADD(STRI2S(static_cast<int16_t>(it.ID)));
        out.ADD("");
        out.ADD("");
        for (uint8_t jump : it.Jumps) out.ADD(STRI2S(jump));
        out.ADD(STRI2S(it.CmdCount));
        for (int c = 1; c <= it.CmdCount; ++c) {
            const RecMenuCmd& cmd = *it.Cmds[static_cast<std::size_t>(c)];
            out.ADD(cmd.Cmd);
            out.ADD(cmd.ACS);
            out.ADD(cmd.Data);
            out.ADD(STRI2S(cmd.GridEvent));
            out.ADD("");
            out.ADD("");
        }
    }
    return out.SAVEFILE(FileName, false) == 0;
}

// Starts after LastID and steps over numbers in use: LastID 4 with items 5 and 6 present gives 7.
// The result becomes the new LastID, so the next call goes on from there.
uint16_t TMenuData::GENERATEID() {
    // Computed wide: a LastID read from a file may be anything.
    int64_t id = static_cast<int64_t>(Info.LastID) + 1;
    auto taken = [this](int64_t v) {
        for (int i = 1; i <= ItemCount; ++i)
            if (Items[static_cast<std::size_t>(i)] && Items[static_cast<std::size_t>(i)]->ID == v)
                return true;
        return false;
    };
    // At most 99 items, so one round over 1..99 and the first candidate
    // always finds a free number.
    for (int tries = 0; tries < 200 && taken(id); ++tries) {
        ++id;
        if (id > MenuMaxItems) id = 1;
    }
    Info.LastID = static_cast<int32_t>(id);
    return static_cast<uint16_t>(id);
}

void TMenuData::INSERTITEM(uint16_t Pos, bool WithCommand) {
    if (ItemCount >= MenuMaxItems) return;
    // Position 0 becomes 1, and one past the end becomes the slot after the last item.
    const int pos = std::clamp<int>(Pos, 1, ItemCount + 1);
    // Moves from the end down so that no item is overwritten: with 3 items and pos 2, item 3 goes
    // to 4, then 2 goes to 3.
    for (int i = ItemCount; i >= pos; --i)
        Items[static_cast<std::size_t>(i + 1)] = std::move(Items[static_cast<std::size_t>(i)]);
    // Must be raised before INSERTCOMMAND is called, which refuses an item beyond ItemCount.
    ++ItemCount;
    auto item = std::make_unique<RecMenuItem>();
    item->Text = "|09(|10Q|09) |03Quit to Main Menu";
    item->TextOff = "|07Quit to Main Menu";
    item->TextOn = "|15Quit to Main Menu";
    item->HotKey = "Q";
    item->ReDraw = 1;
    Items[static_cast<std::size_t>(pos)] = std::move(item);
    Items[static_cast<std::size_t>(pos)]->ID = GENERATEID();
    if (WithCommand) INSERTCOMMAND(static_cast<uint16_t>(pos), 1);
}

void TMenuData::DELETEITEM(uint16_t Pos) {
    if (ItemCount == 0 || Pos < 1 || Pos > ItemCount) return;
    const uint16_t gone = Items[Pos]->ID;
    for (int i = Pos; i < ItemCount; ++i)
        Items[static_cast<std::size_t>(i)] = std::move(Items[static_cast<std::size_t>(i + 1)]);
    Items[ItemCount].reset();
    --ItemCount;
    // An emptied menu starts its numbering again, so the next item gets ID 1.
    if (ItemCount == 0) {
        Info.LastID = 0;
        return;
    }
    // Jumps hold item IDs, so the shift above does not disturb them; just those naming the deleted
    // item are cleared.
    for (int i = 1; i <= ItemCount; ++i)
        for (auto& jump : Items[static_cast<std::size_t>(i)]->Jumps)
            if (jump == gone) jump = 0;
}

void TMenuData::COPYITEM(uint16_t From, uint16_t To) {
    if (ItemCount >= MenuMaxItems || From < 1 || From > ItemCount) return;
    // Cloned before INSERTITEM shifts the items, as From may name a different item afterwards.
    auto copy = COPYMENUITEM(*Items[From]);
    const int pos = std::clamp<int>(To, 1, ItemCount + 1);
    INSERTITEM(static_cast<uint16_t>(pos), false);
    // The placeholder from INSERTITEM supplies the slot and a fresh ID, then gives way to the
    // clone. Keeping the source's ID would make GETLOCATION find whichever of the two comes first.
    copy->ID = Items[static_cast<std::size_t>(pos)]->ID;
    Items[static_cast<std::size_t>(pos)] = std::move(copy);
}

// Pos is clamped and later commands move up as in INSERTITEM. An item that already holds 25
// commands is left unchanged.
void TMenuData::INSERTCOMMAND(uint16_t Item, uint16_t Pos) {
    if (Item < 1 || Item > ItemCount) return;
    RecMenuItem& it = *Items[Item];
    if (it.CmdCount >= MenuMaxCmds) return;
    const int pos = std::clamp<int>(Pos, 1, it.CmdCount + 1);
    for (int c = it.CmdCount; c >= pos; --c)
        it.Cmds[static_cast<std::size_t>(c + 1)] = std::move(it.Cmds[static_cast<std::size_t>(c)]);
    ++it.CmdCount;
    auto cmd = std::make_unique<RecMenuCmd>();
    cmd->Cmd = "GO";
    cmd->Data = "main";
    it.Cmds[static_cast<std::size_t>(pos)] = std::move(cmd);
}

void TMenuData::DELETECOMMAND(uint16_t Item, uint16_t Pos) {
    if (Item < 1 || Item > ItemCount) return;
    RecMenuItem& it = *Items[Item];
    if (it.CmdCount == 0 || Pos < 1 || Pos > it.CmdCount) return;
    for (int c = Pos; c < it.CmdCount; ++c)
        it.Cmds[static_cast<std::size_t>(c)] = std::move(it.Cmds[static_cast<std::size_t>(c + 1)]);
    // This does the deleting when Pos is the last command; otherwise the last move has already
    // emptied the slot.
    it.Cmds[it.CmdCount].reset();
    --it.CmdCount;
}

int16_t TMenuData::GETLOCATION(uint16_t ID) const {
    for (int i = 1; i <= ItemCount; ++i)
        if (Items[static_cast<std::size_t>(i)]->ID == ID) return static_cast<int16_t>(i);
    return -1;
}

// Fills in a header and one item with one command, then writes the file. It expects an empty
// object: items already held would stay and follow the new one.
bool TMenuData::CREATENEWMENU(const std::string& FileName) {
    Info.Description = "New Kelvox BBS menu";
    Info.Header = "|CR|14New Menu Header|CR";
    Info.Prompt = "|CR|09Selection|03: |11";
    Info.DispCols = 3;
    Info.LastID = 0;
    INSERTITEM(1, true);
    return SAVE(FileName);
}
