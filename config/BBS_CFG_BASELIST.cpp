/*
 * Shows the records of a base file as a list, either to pick bases from or to edit, and holds the
 * table-driven form for changing many bases at once. RUN opens the file, runs the list and returns
 * the picked indexes; meanwhile MAKELIST fills the rows and ONKEY carries out the keys and
 * commands. Rows and records match one to one, with rows counted from 1 and records from 0, and
 * the first FirstFree records are protected. Rec is the shared buffer for the record being worked
 * on, so each READ into it replaces what a previous step left there. KeptTags carries tags across
 * a rebuild of the list.
 */
#include "config/BBS_CFG_BASELIST.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "config/BBS_CFG_ECHOMAIL.h"
#include "foundation/m_FileIO.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_Schemes.h"

TBaseListEditor::TBaseListEditor(const std::string& FileName, uint16_t Size, const std::string& Header,
                                 const std::string& Headings)
    : TCfgListEditor(CFGLAYOUT(Header, 11, 5, 69, 20, Headings, 7, 18)), File(FileName, Size), RecSize(Size) {
    Layout.PLACE(13, 6, 12, 57, 29);
    Rec.assign(Size, 0);
    List.AllowTag = 1;
}

bool TBaseListEditor::OPENFILE() {
    bool created = false;
    return CREATEMISSING() ? File.OPEN(created) : File.OPENEXISTING();
}

// The index is the record's first two bytes, in the machine's byte order. They are copied out
// because a char pointer need not be aligned for a 16-bit read.
int32_t TBaseListEditor::INDEX(const char* R) const {
    uint16_t v;
    std::memcpy(&v, R, 2);
    return v;
}

// Gives -1 on the blank last row, which has no record: with 5 records, row 6 gives 5, which is not
// below the count.
int32_t TBaseListEditor::RECORD() {
    const int32_t n = CURRENT() - 1;
    return n >= 0 && n < File.COUNT() ? n : -1;
}

// Gives record positions in ascending order, which DELETETAGGED relies on. Rows with tag 2, the
// protected ones and the blank last one, are left out.
std::vector<int32_t> TBaseListEditor::TAGGED() const {
    std::vector<int32_t> out;
    const auto& items = List.Items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Tag == 1) out.push_back(static_cast<int32_t>(i));
    return out;
}

int32_t TBaseListEditor::FREEINDEX(int32_t Start) {
    // The bases' index is 16 bits; the data routine keeps it below 65001.
    return GENERATEUID(JUSTFILENAME(JUSTFILE(File.PATH())), true, RecSize, Start);
}

// Slots count from 1 and the address array from 0, so slot 2 reads NetAddress[1]. Slots 0 and 1
// and those above 50 are shown as "Local" and never reach the array.
std::string TBaseListEditor::NETWORK(uint8_t Slot) {
    if (Slot <= 1 || Slot > 50) return "Local";
    return ADDR2STR(BBSCFG.NetAddress[Slot - 1], true);
}

std::string TBaseListEditor::NODEADDRESS(int32_t NodeIdx) {
    RECECHOMAILNODE node{};
    if (NodeIdx < 0 || !GETNODEBYINDEX(NodeIdx, node)) return "None";
    return ADDR2STR(node.Address, true);
}

// Compares the last word of each row with the chosen address, so it works only while LINE puts the
// network at the end. It replaces the earlier selection, as rows that do not match lose their tag;
// slot 0 leaves all tags alone.
void TBaseListEditor::SELECTBYNETWORK() {
    const uint8_t slot = CONFIGURATION_ECHOMAILADDRESS(false, 0);
    if (slot == 0) return;
    const std::string net = NETWORK(slot);
    for (auto& item : List.Items) {
        if (item.Tag == 2) continue;
        std::string text = STRSTRIPB(item.Text, ' ');
        item.Tag = STRWORDLAST(text, ' ') == net ? 1 : 0;
    }
}

// The range is asked for in row numbers with both ends included: rows 4 to 10 become positions 3
// to 9.
void TBaseListEditor::SORT() {
    uint16_t first = static_cast<uint16_t>(FirstFree + 1), last = static_cast<uint16_t>(File.COUNT());
    if (!GETSORTRANGE(List, first, last)) return;
    // Called with kind 0 and no record, SORTKEY supplies the text of this prompt, so an override
    // must not touch the record in that case.
    const char kind = GETCOMMANDOPTION(10, SORTKEY(0, nullptr), -1);
    if (kind == 27 || kind == 'A') return;
    SHOWMSGBOX(2, " Sorting... ", false, -1);
    // The protected first records stay where they are.
    const int32_t from = std::max<int32_t>(first - 1, FirstFree);
    std::vector<std::pair<std::string, int32_t>> keys;
    for (int32_t p = from; p < last && p < File.COUNT(); ++p) {
        // Nothing has been written yet, so a failed read leaves the file in its old order.
        if (!File.READ(p, Rec.data())) return;
        keys.emplace_back(SORTKEY(kind, Rec.data()), p);
    }
    // Stable, so bases with equal keys keep their order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Holds old positions in their new order: keys C, A, B at positions 3, 4, 5 give 4, 5, 3.
    std::vector<int32_t> order;
    for (auto& k : keys) order.push_back(k.second);
    if (!File.REORDER(from, order)) CFGNOTE("Unable to sort " + JUSTFILE(File.PATH()));
    REDRAW();
}

void TBaseListEditor::DELETETAGGED() {
    const std::vector<int32_t> t = TAGGED();
    const std::string n = STRI2S(static_cast<int64_t>(t.size()));
    if (!CFGASK("Delete " + n + " bases?")) return;
    const bool data = CFGASK("Delete data files for " + n + " bases?");
    // Goes from the last to the first, because a removal moves the later records down. With 2 and
    // 5 tagged, removing 2 first would leave the other one at 4.
    for (auto it = t.rbegin(); it != t.rend(); ++it) {
        // The record is read before it is removed, since REMOVED and ERASEDATA still need its
        // contents. If either step fails, its data files are left alone.
        if (!File.READ(*it, Rec.data()) || !File.REMOVE(*it)) continue;
        REMOVED(Rec.data());
        if (data) ERASEDATA(Rec.data(), true);
    }
}

// Erases the data of the tagged bases, or of the current one when none is tagged, and keeps their
// records. The result is true only after a confirmed run over tagged bases; the single reset
// returns false even when it was done.
bool TBaseListEditor::RESETBASES(const std::string& One, const std::string& Many) {
    const std::vector<int32_t> t = TAGGED();
    if (t.empty()) {
        const int32_t rec = RECORD();
        if (rec < FirstFree || !CFGASK(One)) return false;
        if (File.READ(rec, Rec.data())) ERASEDATA(Rec.data(), false);
        return false;
    }
    if (!CFGASK(Many + STRI2S(static_cast<int64_t>(t.size())) + " bases?")) return false;
    for (int32_t p : t)
        if (File.READ(p, Rec.data())) ERASEDATA(Rec.data(), false);
    return true;
}

// The base is offered for deletion only after the request has been saved, so a failed request
// never costs the record.
void TBaseListEditor::UNSUBSCRIBEBASE(int32_t Pos, uint8_t Slot, const std::string& Tag, const std::string& Robot) {
    if (!SENDUNSUBSCRIBE(Slot, Tag, Robot, Robot)) return;
    if (CFGASK(Robot + " request sent. Delete base?")) KILLONE(Pos);
}

void TBaseListEditor::RUNGLOBALEDIT(const char* Start, const std::vector<TBaseField>& Fields, const TGlobalLayout& L,
                                    const TGlobalEcho& E,
                                    const std::function<void(uint8_t, int32_t, int32_t)>& Draw) {
    // A copy is needed because Start may point into Rec, as it does when ONKEY passes the current
    // record, and the loop below reads each tagged record into Rec.
    std::vector<char> work(Start, Start + RecSize);
    // Refers to the address slot inside work, so a picked address is copied to the bases like any
    // other field. Resizing work would leave the reference dangling.
    uint8_t& slot = *reinterpret_cast<uint8_t*>(work.data() + E.NetAddrOff);
    int32_t add = -1, kill = -1;
    std::vector<bool> flags;
    const bool go = RUNGLOBALFORM(
        Fields, L, work.data(), flags,
        [&](char k) {
            if (k == E.AddrKey) slot = CONFIGURATION_ECHOMAILADDRESS(false, slot);
            else if (k == E.AddKey || k == E.KillKey) {
                // A cancelled choice or an unknown node keeps the node picked before; -1 stands
                // for none.
                const int32_t n = CONFIGURATION_ECHOMAILNODES(false);
                RECECHOMAILNODE node{};
                if (n > 0 && GETNODEBYINDEX(n, node)) (k == E.AddKey ? add : kill) = n;
            }
        },
        [&] { Draw(slot, add, kill); });
    if (!go) return;
    for (int32_t p : TAGGED()) {
        if (!File.READ(p, Rec.data())) continue;
        COPYBASEFIELDS(Fields, flags, work.data(), Rec.data());
        File.WRITE(p, Rec.data());
        // Adding or removing a node needs both its tick and a picked node. AddTag and KillTag
        // index flags, so neither may be higher than the highest Tag in Fields.
        if (flags[E.AddTag] && add > 0) ADDEXPORTBYBASE(E.ExportKind, Rec.data(), add);
        if (flags[E.KillTag] && kill > 0) REMOVEEXPORTFROMBASE(E.ExportKind, Rec.data(), kill);
    }
}

// Checks everything the request needs, from address to netmail base, before it asks the user, and
// returns true only when the message has been saved.
bool TBaseListEditor::SENDUNSUBSCRIBE(uint8_t Slot, const std::string& Tag, const std::string& Robot,
                                      const std::string& Kind) {
    if (Slot == 0 || Slot > 50) {
        CFGNOTE("Address not set");
        return false;
    }
    if (Tag.empty()) {
        CFGNOTE("Echotag not set");
        return false;
    }
    const RECECHOMAILADDR own = BBSCFG.NetAddress[Slot - 1];
    RECECHOMAILNODE node{};
    // The node that routes our network, else the closest active one.
    if (!GETNODEBYROUTE(own, node) && !GETNODEBYADDRESS2(own, node, true, -1, true)) {
        CFGNOTE("No Netmail route");
        return false;
    }
    if (node.FixPass.empty()) {
        CFGNOTE(Kind == "Areafix" ? "Areafix password not set for " + ADDR2STR(node.Address, true)
                                  : "Filefix password not set");
        return false;
    }
    RECMESSAGEBASE net{};
    if (!GETMBASEBYNETZONE(node.Address.Zone, net)) {
        CFGNOTE("No Netmail base");
        return false;
    }
    if (!CFGASK("Generate " + Kind + " to unsubscribe?")) return false;
    TMsgBase* msgs = SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr;
    if (!msgs) return false;
    // A minus before the tag is the usual Areafix form for leaving an area: tag TEST gives
    // "-TEST".
    msgs->MsgText[1] = "-" + Tag;
    if (!msgs->SAVEMESSAGE(net, BBSCFG.SysopName.str(), Robot, node.FixPass.str(), node.Address, 1)) {
        CFGNOTE("Unable to save the " + Kind + " request");
        return false;
    }
    return true;
}

void TBaseListEditor::MAKELIST() {
    const int32_t n = File.COUNT();
    for (int32_t i = 0; i < n; ++i) {
        File.READ(i, Rec.data());
        // Tag 2 marks a row that cannot be selected. It is set from the position, so kept tags
        // cannot make a protected record selectable.
        uint8_t tag = i < FirstFree ? 2 : 0;
        if (tag == 0 && static_cast<std::size_t>(i) < KeptTags.size()) tag = KeptTags[i];
        List.ADD(LINE(Rec.data()), tag);
    }
    // The blank row gives the cursor a place after the last record, so that a new one can be
    // inserted at the end.
    List.ADD("", 2);
    List.TaggedCount = static_cast<uint16_t>(TAGGED().size());
    // Kept tags serve one rebuild; used again after an insert or removal they would land on other
    // bases.
    KeptTags.clear();
}

// Returning false ends the list and true keeps it going. Without Edit only Escape and Enter have
// an effect.
bool TBaseListEditor::ONKEY(char Key, bool) {
    const int32_t n = File.COUNT();
    const int32_t rec = RECORD();
    const int32_t at = std::max<int32_t>(CURRENT() - 1, 0);  // inserts go before this record
    if (Key == 27) return false;
    if (Key == '\r') {
        if (!Edit) {
            std::vector<int32_t> tagged = TAGGED();
            // With no tags, Enter picks the current row. Indexes are joined with commas, so bases
            // 12 and 15 give "12,15".
            if (tagged.empty() && rec >= 0) tagged.push_back(rec);
            for (int32_t p : tagged)
                if (File.READ(p, Rec.data())) Picked += (Picked.empty() ? "" : ",") + STRI2S(INDEX(Rec.data()));
            return false;
        }
        if (rec >= 0 && File.READ(rec, Rec.data())) {
            EDIT(rec);
            File.WRITE(rec, Rec.data());
        }
        return true;
    }
    if (Key != '/' || !Edit) return true;
    const std::vector<int32_t> tagged = TAGGED();
    const char cmd = GETCOMMANDOPTION(6, COMMANDS(), -1);
    switch (cmd) {
    case 'I':
    case 'P': {
        // Nothing may go in front of a protected record, and a paste needs an earlier copy.
        if (at < FirstFree || (cmd == 'P' && CopyFrom < 0)) break;
        // The new slot counts: the search starts past the records.
        const int32_t idx = FREEINDEX(n + 1);
        if (idx < 0) {
            CFGNOTE("Unable to insert record, try again");
            break;
        }
        std::vector<char> r(RecSize, 0);
        if (cmd == 'P') {
            r = Copy;
            // The copy still carries its source's index, so PASTED is handed the new one for it.
            PASTED(r.data(), idx);
        } else {
            NEWRECORD(r.data(), idx);
        }
        File.INSERT(std::min(at, n), r.data());
        break;
    }
    case 'C':
        if (rec >= 0 && File.READ(rec, Rec.data())) {
            Copy = Rec;
            CopyFrom = rec;
        }
        break;
    case 'M':
        // The copy is inserted before the source is removed, so a failed insert loses nothing.
        // Moving 5 to 2 pushes the source to 6, which is then removed; moving it to 8 leaves the
        // source at 5.
        if (CopyFrom < FirstFree || at < FirstFree) break;
        // The source moves one down when the copy goes in at or above it.
        if (File.INSERT(std::min(at, n), Copy.data())) File.REMOVE(at <= CopyFrom ? CopyFrom + 1 : CopyFrom);
        CopyFrom = -1;
        break;
    case 'D':
        if (!tagged.empty()) DELETETAGGED();
        else if (rec >= FirstFree && CFGASK("Delete this entry?")) KILLONE(rec);
        // Removals shift positions, so the remembered one is dropped, even when the user declined.
        CopyFrom = -1;
        break;
    case 'A':
    case 'B':
        if (cmd == 'A') List.SELECTALL();
        else SELECTBYNETWORK();
        // Saves the new tags for MAKELIST, which otherwise gives unprotected rows tag 0.
        for (const auto& i : List.Items) KeptTags.push_back(i.Tag);
        break;
    case 'G':
        if (tagged.empty()) {
            // The current record only supplies the form's starting values; the changes go to the
            // tagged ones. On a protected or blank row the form starts from zeros.
            CFGNOTE("Use TAB to tag areas for global edit");
        } else if (rec >= FirstFree && File.READ(rec, Rec.data())) {
            GLOBALEDIT(Rec.data());
        } else {
            std::vector<char> zero(RecSize, 0);
            GLOBALEDIT(zero.data());
        }
        break;
    case 'S':
        SORT();
        CopyFrom = -1;
        break;
    case 'R':
        RESET();
        break;
    case 'U':
        if (rec >= FirstFree) UNSUBSCRIBE(rec);
        break;
    default:
        break;
    }
    return true;
}

// Returns the picked indexes, or an empty string when the file does not open, the user leaves with
// Escape or the list is in edit mode. Picked and the header are added to and not reset, so an
// object serves one run.
std::string TBaseListEditor::RUN(bool AEdit) {
    Edit = AEdit;
    if (!OPENFILE()) return "";
    if (!Edit) Layout.Header = "Select " + Layout.Header;
    PREPARE();
    EXECUTE();
    File.CLOSE();
    return Picked;
}

// ---- Table-built forms -----------------------------------------------------------

#include "ui/BBS_Ansi_MenuForm.h"

// The number of bytes COPYBASEFIELDS moves for a field, so it must match the record: too many
// would overwrite the next field. A string of at most 30 characters takes 31. A bit field counts
// as its whole 32-bit word.
uint16_t BASEFIELDBYTES(const TCfgField& F) {
    switch (F.K) {
    case cfStr: case cfPath: case cfPass: case cfMask: case cfPipe: return static_cast<uint16_t>(F.Max + 1);
    case cfNum: return CFGNUMBYTES(F);
    case cfFlags: case cfBit: case cfJulian: case cfUnix: return 4;
    default: return 1;
    }
}

// An action has a key but no value in the record, so it bypasses Values; RUNGLOBALFORM passes its
// key to OnAction.
void ADDBASEFIELD(TAnsiMenuForm& Form, TCfgValues& Values, const TBaseField& F, uint8_t LabelX, uint8_t FieldX,
                  uint8_t LabelWidth) {
    if (F.Action)
        Form.ADDNONE(F.F.Key, std::string(" ") + F.F.Label, LabelX, F.Row, FieldX, F.Row, LabelWidth, F.F.Help);
    else
        Values.ADDTO(Form, F.F, LabelX, FieldX, F.Row, LabelWidth);
}

// Copies only ticked fields from one record to another of the same layout. Actions and fields with
// Tag 0 are never copied.
void COPYBASEFIELDS(const std::vector<TBaseField>& Fields, const std::vector<bool>& Flags,
                    const char* From, char* To) {
    for (const TBaseField& b : Fields) {
        const TCfgField& f = b.F;
        if (b.Action || !b.Tag || b.Tag >= Flags.size() || !Flags[b.Tag]) continue;
        // Several settings share one word, so only the bits in the mask may change: 0110 in the
        // target, 1001 in the source and mask 0001 give 0111.
        if (f.K == cfBit) {
            uint32_t src, dst;
            std::memcpy(&src, From + f.Offset, 4);
            std::memcpy(&dst, To + f.Offset, 4);
            const auto mask = static_cast<uint32_t>(f.Hi);
            dst = (dst & ~mask) | (src & mask);
            std::memcpy(To + f.Offset, &dst, 4);
        } else {
            std::memcpy(To + f.Offset, From + f.Offset, BASEFIELDBYTES(f));
        }
    }
}

bool RUNGLOBALFORM(const std::vector<TBaseField>& Fields, const TGlobalLayout& L, char* Work,
                   std::vector<bool>& Flags, const std::function<void(char)>& OnAction,
                   const std::function<void()>& Draw) {
    // Flags are indexed by Tag, so the highest tag decides their number, plus one for index 0.
    uint8_t tags = 0;
    for (const TBaseField& f : Fields) tags = std::max(tags, f.Tag);
    Flags.assign(tags + 1u, false);
    // std::vector<bool> has no addressable elements for the form.
    std::deque<bool> flags(tags + 1u, false);
    const TCfgHelpRow help;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "CTRL-U/Update  ESC/Abort";
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    form.Title = "Global Editor";
    form.HiddenKeys = "\x15";
    box.OPEN(L.X1, L.Y1, L.X2, L.Y2);
    VERTICALLINE(L.LineLeft, L.Y1 + 1, L.Y2 - 1);
    if (L.LineRight) VERTICALLINE(L.LineRight, L.Y1 + 1, L.Y2 - 1);
    TCfgValues values(Work);
    for (const TBaseField& f : Fields) {
        const int side = f.Right ? 1 : 0;
        // The tick box keeps a pointer to its flag, so flags must not change size while the form
        // exists. Fields with the same Tag share one tick.
        form.ADDBOL('!', "> ", L.TagX[side], f.Row, static_cast<uint8_t>(L.TagX[side] + 2), f.Row, 2, 3,
                    &flags[f.Tag], L.TagHelp);
        ADDBASEFIELD(form, values, f, L.LabelX[side], L.FieldX[side], L.LabelWidth[side]);
    }
    bool update = false;
    while (CFGRUNNING()) {
        if (Draw) Draw();
        const char k = form.EXECUTE(true);
        // Stored after each key, so that an action and the final update both find the typed values
        // in Work.
        values.STORE();
        if (!CFGRUNNING()) break;
        if (k == '\x15') {
            int on = 0;
            for (bool f : flags) on += f ? 1 : 0;
            // Answering no returns to the form with the ticks and values kept.
            if (!CFGASK("Update " + STRI2S(on) + L.Question)) continue;
            update = true;
            break;
        }
        if (k == 27) {
            if (CFGASK("Abort change?")) break;
            continue;
        }
        if (OnAction) OnAction(k);
    }
    box.CLOSE();
    // The ticks are handed back after an abort too, so the caller must go by the result before
    // using them.
    for (std::size_t i = 0; i < flags.size(); ++i) Flags[i] = flags[i];
    return update;
}
