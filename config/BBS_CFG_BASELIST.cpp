#include "config/BBS_CFG_BASELIST.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "config/BBS_CFG_ECHOMAIL.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_Schemes.h"

int32_t TBaseListEditor::INDEX(const char* R) const {
    uint16_t v;
    std::memcpy(&v, R, 2);
    return v;
}

std::vector<int32_t> TBaseListEditor::TAGGED() const {
    std::vector<int32_t> out;
    const auto& items = Screen->List.Items;
    for (std::size_t i = 0; i < items.size() && static_cast<int32_t>(i) < File.Count(); ++i)
        if (items[i].Tag == 1) out.push_back(static_cast<int32_t>(i));
    return out;
}

int32_t TBaseListEditor::FREEINDEX(int32_t Start) {
    // The 16-bit index of the bases stays below 65001.
    std::string name = FILENAME();
    name.resize(name.size() - 4);
    return GENERATEUID(name, true, RecSize, Start);
}

std::string TBaseListEditor::NETWORK(uint8_t Slot) {
    if (Slot <= 1 || Slot > 50) return "Local";
    return ADDR2STR(BBSCFG.NetAddress[Slot - 1], true);
}

std::string TBaseListEditor::NODEADDRESS(int32_t NodeIdx) {
    RECECHOMAILNODE node{};
    if (NodeIdx < 0 || !GETNODEBYINDEX(NodeIdx, node)) return "None";
    return ADDR2STR(node.Address, true);
}

void TBaseListEditor::SELECTBYNETWORK() {
    const uint8_t slot = CONFIGURATION_ECHOMAILADDRESS(false, 0);
    if (slot == 0) return;
    const std::string net = NETWORK(slot);
    TAnsiListBox& l = Screen->List;
    for (auto& item : l.Items) {
        if (item.Tag == 2) continue;
        std::string text = STRSTRIPB(item.Text, ' ');
        const std::string last = STRWORDLAST(text, ' ');
        item.Tag = last == net ? 1 : 0;
    }
    l.TaggedCount = static_cast<uint16_t>(
        std::count_if(l.Items.begin(), l.Items.end(), [](const TAnsiListBoxItem& i) { return i.Tag == 1; }));
}

void TBaseListEditor::SORT() {
    // The first run of tagged lines is the range.
    const std::vector<int32_t> tagged = TAGGED();
    if (tagged.empty()) {
        Screen->NOTE("Use TAB to tag the bases to sort");
        return;
    }
    const int32_t first = tagged.front();
    int32_t last = first;
    while (std::find(tagged.begin(), tagged.end(), last + 1) != tagged.end()) ++last;
    const char kind = GETCOMMANDOPTION(10, SORTKEY(0, nullptr), -1);
    if (kind == 27 || kind == 'A') return;
    SHOWMSGBOX(2, " Sorting... ", false, -1);
    std::vector<std::pair<std::string, int32_t>> keys;
    for (int32_t p = first; p <= last; ++p) {
        if (!File.Read(p, Rec.data())) return;
        keys.emplace_back(SORTKEY(kind, Rec.data()), p);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t> order;
    for (auto& k : keys) order.push_back(k.second);
    if (!File.Reorder(first, order)) Screen->NOTE("Unable to sort " + FILENAME());
}

bool TBaseListEditor::SENDUNSUBSCRIBE(uint8_t Slot, const std::string& Tag, const std::string& Robot,
                                      const std::string& Kind) {
    if (Slot == 0 || Slot > 50) {
        Screen->NOTE("Address not set");
        return false;
    }
    if (Tag.empty()) {
        Screen->NOTE("Echotag not set");
        return false;
    }
    const RECECHOMAILADDR own = BBSCFG.NetAddress[Slot - 1];
    RECECHOMAILNODE node{};
    // The node that routes our network, else the closest active one.
    if (!GETNODEBYROUTE(own, node) && !GETNODEBYADDRESS2(own, node, true, -1, true)) {
        Screen->NOTE("No Netmail route");
        return false;
    }
    if (node.FixPass.empty()) {
        Screen->NOTE(Kind == "Areafix" ? "Areafix password not set for " + ADDR2STR(node.Address, true)
                                       : "Filefix password not set");
        return false;
    }
    RECMESSAGEBASE net{};
    if (!GETMBASEBYNETZONE(node.Address.Zone, net)) {
        Screen->NOTE("No Netmail base");
        return false;
    }
    if (!Screen->ASK("Generate " + Kind + " to unsubscribe?")) return false;
    TMsgBase* msgs = SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr;
    if (!msgs) return false;
    msgs->MsgText[1] = "-" + Tag;
    if (!msgs->SAVEMESSAGE(net, BBSCFG.SysopName.str(), Robot, node.FixPass.str(), node.Address, 1)) {
        Screen->NOTE("Unable to save the " + Kind + " request");
        return false;
    }
    return true;
}

std::string TBaseListEditor::RUN(bool Edit) {
    RecSize = static_cast<uint16_t>(Rec.size());
    if (!File.Open(BBSCFG.DataPath.str() + FILENAME(), RecSize, CREATEMISSING())) return "";
    TCfgListScreen screen(std::string(Edit ? "" : "Select ") + HEADER(), 11, 5, 69, 20);
    Screen = &screen;
    screen.List.AllowTag = 1;
    PREPARE();
    screen.TEXT(13, 6, HEADING());
    screen.RULE(12, 7, 57);
    screen.RULE(12, 18, 57);
    screen.TEXT(29, 19, "Press / for command list");
    std::vector<char> copy;
    int32_t copyFrom = -1;
    bool keepTags = false;
    std::string result;
    while (CFGRUNNING()) {
        const int32_t n = File.Count();
        if (!keepTags) {
            screen.List.CLEAR();
            for (int32_t i = 0; i < n; ++i) {
                if (!File.Read(i, Rec.data())) std::fill(Rec.begin(), Rec.end(), 0);
                screen.List.ADD(LINE(Rec.data()), i < FirstFree ? 2 : 0);
            }
            screen.List.ADD("", 2);
        }
        keepTags = false;
        const char key = screen.RUN(11, 7, 69, 18);
        const int32_t rec = screen.RECORD(n);
        const int32_t at = screen.List.Current - 1;  // inserts go before this record
        const bool free = rec >= FirstFree;
        if (key == 27) break;
        if (key == '\r') {
            if (!Edit) {
                std::vector<int32_t> tagged = TAGGED();
                if (tagged.empty() && rec >= 0) tagged.push_back(rec);
                for (int32_t p : tagged)
                    if (File.Read(p, Rec.data()))
                        result += (result.empty() ? "" : ",") + STRI2S(INDEX(Rec.data()));
                break;
            }
            if (rec < 0 || !File.Read(rec, Rec.data())) continue;
            EDIT(rec);
            File.Write(rec, Rec.data());
            continue;
        }
        if (key != '/' || !Edit) continue;
        const std::vector<int32_t> tagged = TAGGED();
        const char cmd = GETCOMMANDOPTION(6, COMMANDS(), -1);
        switch (cmd) {
        case 'I':
        case 'P': {
            if (at < FirstFree || (cmd == 'P' && copyFrom < 0)) break;
            std::vector<char> r(RecSize, 0);
            // The new slot counts: the search starts past the records.
            const int32_t idx = FREEINDEX(n + 1);
            if (idx < 0) {
                screen.NOTE("Unable to insert record, try again");
                break;
            }
            if (cmd == 'P') {
                r = copy;
                PASTED(r.data(), idx);
            } else {
                NEWRECORD(r.data(), idx);
            }
            File.Insert(at, r.data());
            break;
        }
        case 'C':
            if (rec >= 0 && File.Read(rec, Rec.data())) {
                copy = Rec;
                copyFrom = rec;
            }
            break;
        case 'M':
            if (copyFrom < FirstFree || at < FirstFree) break;
            if (File.Insert(at, copy.data())) File.Remove(at <= copyFrom ? copyFrom + 1 : copyFrom);
            copyFrom = -1;
            break;
        case 'D':
            if (!tagged.empty()) DELETETAGGED();
            else if (rec >= 0 && free && screen.ASK("Delete this entry?")) KILLONE(rec);
            copyFrom = -1;
            break;
        case 'A':
            screen.List.SELECTALL();
            keepTags = true;
            break;
        case 'B':
            SELECTBYNETWORK();
            keepTags = true;
            break;
        case 'G':
            if (tagged.empty()) {
                screen.NOTE("Use TAB to tag areas for global edit");
                break;
            }
            if (rec >= FirstFree && rec >= 0 && File.Read(rec, Rec.data())) GLOBALEDIT(Rec.data());
            else {
                std::vector<char> zero(RecSize, 0);
                GLOBALEDIT(zero.data());
            }
            break;
        case 'S':
            SORT();
            copyFrom = -1;
            break;
        case 'R':
            RESET();
            break;
        case 'U':
            if (rec >= 0 && free) UNSUBSCRIBE(rec);
            break;
        default:
            break;
        }
    }
    Screen = nullptr;
    File.Close();
    return result;
}

// ---- Table-built forms -----------------------------------------------------------

#include "config/BBS_CFG_FORMBIND.h"
#include "ui/BBS_Ansi_MenuForm.h"

uint16_t BASEFIELDBYTES(const TBaseField& F) {
    switch (F.Kind) {
    case 's':
    case 'p': return static_cast<uint16_t>(F.Size + 1);
    case 'n': return F.Size;
    case 'b': return 4;
    case 'a': return 0;
    default: return 1;
    }
}

void ADDBASEFIELD(TAnsiMenuForm& Form, TFormBinder& B, char* R, const TBaseField& F, uint8_t LabelX,
                  uint8_t FieldX, uint8_t LabelWidth) {
    char* at = R + F.Offset;
    const uint8_t y = F.Row;
    switch (F.Kind) {
    case 's':
        Form.ADDSTR(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, F.Size,
                    B.RAWSTR(at, F.Size), F.Help);
        break;
    case 'p':
        Form.ADDPATH(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, F.Size,
                     B.RAWSTR(at, F.Size), F.Help);
        break;
    case 't':
        Form.ADDTOG(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, F.Low, F.High, F.Options,
                    reinterpret_cast<uint8_t*>(at), F.Help);
        break;
    case 'c':
        Form.ADDATTR(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, reinterpret_cast<uint8_t*>(at),
                     F.Help);
        break;
    case 'y':
        Form.ADDBOL(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, 3,
                    B.BOOL(*reinterpret_cast<uint8_t*>(at)), F.Help);
        break;
    case 'b':
        Form.ADDBITS(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, static_cast<uint32_t>(F.Low),
                     B.NUM<uint32_t>(at), F.Help);
        break;
    case 'n': {
        const uint16_t digits = static_cast<uint16_t>(STRI2S(F.High).size());
        if (F.Size == 1)
            Form.ADDBYTE(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, digits, F.Low, F.High,
                         reinterpret_cast<uint8_t*>(at), F.Help);
        else if (F.Size == 2)
            Form.ADDWORD(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, digits, F.Low, F.High,
                         B.NUM<uint16_t>(at), F.Help);
        else
            Form.ADDLONG(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Shown, digits, F.Low, F.High,
                         B.NUM<int32_t>(at), F.Help);
        break;
    }
    default:
        Form.ADDNONE(F.Key, F.Label, LabelX, y, FieldX, y, LabelWidth, F.Help);
        break;
    }
}

void COPYBASEFIELDS(const std::vector<TBaseField>& Fields, const std::vector<bool>& Flags,
                    const char* From, char* To) {
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TBaseField& f = Fields[i];
        if (!f.Tag || f.Tag >= Flags.size() || !Flags[f.Tag]) continue;
        if (f.Kind == 'b') {
            uint32_t src, dst;
            std::memcpy(&src, From + f.Offset, 4);
            std::memcpy(&dst, To + f.Offset, 4);
            const uint32_t mask = static_cast<uint32_t>(f.Low);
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
    uint8_t tags = 0;
    for (const TBaseField& f : Fields) tags = std::max(tags, f.Tag);
    Flags.assign(tags + 1u, false);
    // std::vector<bool> has no addressable elements for the form.
    std::deque<bool> flags(tags + 1u, false);
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "CTRL-U/Update  ESC/Abort";
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    form.Title = "Global Editor";
    form.HiddenKeys = "\x15";
    box.OPEN(L.X1, L.Y1, L.X2, L.Y2);
    VERTICALLINE(L.LineLeft, L.Y1 + 1, L.Y2 - 1);
    if (L.LineRight) VERTICALLINE(L.LineRight, L.Y1 + 1, L.Y2 - 1);
    TFormBinder b;
    for (const TBaseField& f : Fields) {
        const int side = f.Right ? 1 : 0;
        form.ADDBOL('!', "> ", L.TagX[side], f.Row, static_cast<uint8_t>(L.TagX[side] + 2), f.Row, 2, 3,
                    &flags[f.Tag], L.TagHelp);
        ADDBASEFIELD(form, b, Work, f, L.LabelX[side], L.FieldX[side], L.LabelWidth[side]);
    }
    bool update = false;
    while (CFGRUNNING()) {
        b.COMMIT();
        if (Draw) Draw();
        const char k = form.EXECUTE(true);
        b.COMMIT();
        if (!CFGRUNNING()) break;
        if (k == '\x15') {
            int on = 0;
            for (bool f : flags) on += f ? 1 : 0;
            if (!TCfgListScreen::ASK("Update " + STRI2S(on) + L.Question)) continue;
            update = true;
            break;
        }
        if (k == 27) {
            if (TCfgListScreen::ASK("Abort change?")) break;
            continue;
        }
        if (OnAction) OnAction(k);
        b.LOAD();
    }
    box.CLOSE();
    for (std::size_t i = 0; i < flags.size(); ++i) Flags[i] = flags[i];
    return update;
}
