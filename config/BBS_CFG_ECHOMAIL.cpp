#include "config/BBS_CFG_ECHOMAIL.h"

#include <algorithm>
#include <cstring>

#include "config/BBS_CFG_FILEBASE.h"
#include "config/BBS_CFG_FORMBIND.h"
#include "config/BBS_CFG_MSGBASE.h"
#include "config/BBS_CFG_RECFILE.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

// ---- FTN addresses ----------------------------------------------------------------

namespace {

bool EmptyAddress(const RECECHOMAILADDR& A) { return ADDR2STR(A, false) == "0:0/0"; }

void EditAddress(uint8_t Slot) {
    const int i = Slot - 1;
    if (Slot == 1) SHOWMSGBOX(0, "Note: You can only edit description of the local address", false, -1);
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "Echomail Network";
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(14, 6, 66, 18);
    VERTICALLINE(29, 9, 12);
    VERTICALLINE(29, 14, 16);
    WRITEXY(21, 8, CFGTHEMETEXTLO, "Address");
    RECECHOMAILADDR& a = BBSCFG.NetAddress[i];
    uint16_t zone = a.Zone, net = a.Net, node = a.Node, point = a.Point;
    std::string domain = BBSCFG.NetDomain[i].str(), desc = BBSCFG.NetDesc[i].str();
    bool primary = BBSCFG.NetPrimary[i] != 0;
    form.ADDWORD('Z', " Zone", 23, 9, 31, 9, 5, 5, 5, 0, 65535, &zone, "Network Zone");
    form.ADDWORD('N', " Net", 24, 10, 31, 10, 4, 5, 5, 0, 65535, &net, "Network Net");
    form.ADDWORD('O', " Node", 23, 11, 31, 11, 5, 5, 5, 0, 65535, &node, "Network Node");
    form.ADDWORD('P', " Point", 22, 12, 31, 12, 6, 5, 5, 0, 65535, &point, "Network Point");
    form.ADDSTR('M', " Domain", 21, 14, 31, 14, 7, 8, 8, &domain, "Network domain");
    form.ADDSTR('D', " Description", 16, 15, 31, 15, 12, 25, 25, &desc, "Network description");
    form.ADDBOL('I', " Primary", 20, 16, 31, 16, 8, 3, &primary, "Is this your primary address?");
    while (CFGRUNNING()) {
        form.EXECUTE(true);
        // The local address holds a description only.
        if (Slot == 1) {
            zone = net = node = point = 0;
            primary = false;
        }
        a = RECECHOMAILADDR{zone, net, node, point};
        if (EmptyAddress(a)) primary = false;
        BBSCFG.NetPrimary[i] = primary ? 1 : 0;
        if (primary)
            for (int j = 0; j < 50; ++j)
                if (j != i) BBSCFG.NetPrimary[j] = 0;
        BBSCFG.NetDesc[i] = desc;
        if (EmptyAddress(a)) domain.clear();
        BBSCFG.NetDomain[i] = domain;
        if (EmptyAddress(a) || !domain.empty()) break;
        SHOWMSGBOX(0, "You must supply a domain", false, -1);
    }
    box.CLOSE();
}

// One slot primary: when none is, the first used one.
void RepairPrimary() {
    for (int j = 0; j < 50; ++j)
        if (BBSCFG.NetPrimary[j]) return;
    for (int j = 0; j < 50; ++j)
        if (!EmptyAddress(BBSCFG.NetAddress[j])) {
            BBSCFG.NetPrimary[j] = 1;
            return;
        }
}

}  // namespace

uint8_t CONFIGURATION_ECHOMAILADDRESS(bool Edit, uint8_t Current) {
    TCfgListScreen s(std::string(Edit ? "" : "Select ") + "Echomail Addresses", 7, 5, 74, 20);
    s.TEXT(9, 6, "Network Address         Domain    Pri  Description");
    s.RULE(9, 7, 64);
    uint8_t result = Current;
    if (Current >= 1 && Current <= 50) s.List.Current = Current;
    while (CFGRUNNING()) {
        s.List.CLEAR();
        for (int j = 0; j < 50; ++j)
            s.List.ADD(STRPADR(ADDR2STR(BBSCFG.NetAddress[j], true), 23, ' ') + " " +
                           STRPADR(BBSCFG.NetDomain[j].str(), 8, ' ') + "  " +
                           STRPADR(STRYN(BBSCFG.NetPrimary[j] != 0), 3, ' ') + "  " + BBSCFG.NetDesc[j].str(),
                       0);
        const char key = s.RUN(7, 7, 74, 20);
        if (key == 27) break;
        if (key != '\r') continue;
        const uint8_t slot = static_cast<uint8_t>(s.List.Current);
        if (!Edit) {
            result = slot;
            break;
        }
        EditAddress(slot);
    }
    RepairPrimary();
    return result;
}

// ---- Echomail groups -----------------------------------------------------------------

int32_t CONFIGURATION_ECHOMAILGROUPS(bool Edit) {
    TCfgRecordFile file;
    if (!file.Open(BBSCFG.DataPath.str() + "echogroup.dat", sizeof(RECECHOGROUP), true)) {
        SHOWMSGBOX(0, "Cannot access groups data", false, -1);
        return -1;
    }
    TCfgListScreen s("EchoMail Groups", 23, 5, 58, 20);
    s.TEXT(25, 7, "ID     Description");
    s.RULE(25, 8, 32);
    s.RULE(25, 18, 32);
    s.TEXT(29, 19, "Press / for command list");
    const int32_t lead = Edit ? 0 : 1;
    int32_t result = -1;
    while (CFGRUNNING()) {
        const int32_t n = file.Count();
        s.List.CLEAR();
        if (!Edit) s.List.ADD("0      None", 0);
        for (int32_t i = 0; i < n; ++i) {
            RECECHOGROUP g{};
            file.Read(i, &g);
            s.List.ADD(STRPADR(STRI2S(g.Index), 5, ' ') + "  " + g.Name.str(), 0);
        }
        if (Edit) s.List.ADD("", 2);
        const char key = s.RUN(23, 8, 58, 18);
        const int32_t line = s.List.Current - 1 - lead;
        if (key == 27) break;
        if (key == '\r') {
            if (!Edit && line == -1) {
                result = 0;
                break;
            }
            RECECHOGROUP g{};
            if (line < 0 || line >= n || !file.Read(line, &g)) continue;
            if (!Edit) {
                result = g.Index;
                break;
            }
            g.Name = INBOX("ID " + STRI2S(g.Index), "Group Name", g.Name.str(), 25, 25, false, -1);
            file.Write(line, &g);
            continue;
        }
        if (key != '/' || !Edit) continue;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert Group|D-Delete Group|", -1);
        if (cmd == 'I') {
            RECECHOGROUP g{};
            g.Name = "New Group";
            const int32_t idx = GENERATEUID("echogroup", true, sizeof(RECECHOGROUP), n + 1);
            if (idx < 0) {
                s.NOTE("Unable to insert record, try again");
                continue;
            }
            g.Index = static_cast<uint16_t>(idx);
            file.Insert(std::clamp(line, 0, n), &g);
        } else if (cmd == 'D' && line >= 0 && line < n && s.ASK("Delete this entry?")) {
            file.Remove(line);
        }
    }
    return result;
}

// ---- Export lists -------------------------------------------------------------------------

namespace {

// Bases exported to one node: Kind 1 message bases, 2 file bases.
void ExportsByNode(uint8_t Kind, const RECECHOMAILNODE& Node) {
    const bool msg = Kind == EXPORTMSGBASE;
    TCfgListScreen s((msg ? "Echo Exports to " : "File Export to ") + Node.Description.str(), 5, 5, 74, 20);
    s.TEXT(7, 6, "ID     Tag" + std::string(22, ' ') + "Name");
    s.RULE(7, 7, 66);
    s.RULE(7, 18, 66);
    s.TEXT(29, 19, "Press / for command list");
    s.List.ExitKeys = "\x1b/";
    while (CFGRUNNING()) {
        s.List.CLEAR();
        std::unique_ptr<TFileBuffer> fb;
        const bool open = msg ? OPENMBASELIST(fb, 1) : OPENFILEBASE(fb, 1, fmRWDenyNone);
        if (open) {
            RECMESSAGEBASE mb{};
            RECFILEBASE fbase{};
            while (msg ? fb->READRECORD(&mb) : fb->READRECORD(&fbase)) {
                const void* base = msg ? static_cast<const void*>(&mb) : &fbase;
                if (!ISEXPORTNODE(Kind, base, Node.Index)) continue;
                const int32_t idx = msg ? mb.Index : fbase.Index;
                const std::string tag = msg ? mb.EchoTag.str() : fbase.EchoTag.str();
                const std::string name = msg ? mb.Name.str() : fbase.Name.str();
                s.List.ADD(STRPADR(STRI2S(idx), 6, ' ') + " " + STRPADR(tag, 25, ' ') +
                               STRPADR(STRSTRIPPIPE(name), 34, ' '),
                           0);
            }
            fb->CLOSESTREAM();
        }
        if (s.List.Current > s.List.Count) s.List.Current = static_cast<int16_t>(std::max<int32_t>(s.List.Count, 1));
        const char key = s.RUN(5, 7, 74, 18);
        if (key != '/') break;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            std::string picked = msg ? CONFIGURATION_MESSAGEBASEEDITOR(false) : CONFIGURATION_FILEBASEEDITOR(false);
            while (!picked.empty()) {
                const int32_t idx = static_cast<int32_t>(STRS2I(STRWORDFIRST(picked, ',')));
                RECMESSAGEBASE mb{};
                RECFILEBASE fbase{};
                if (msg ? GETMBASEBYINDEX(idx, mb) < 0 : GETFBASEBYINDEX(idx, fbase) < 0) continue;
                const std::string tag = msg ? mb.EchoTag.str() : fbase.EchoTag.str();
                if (tag.empty()) {
                    s.NOTE("Missing ECHOTAG: " + STRSTRIPPIPE(msg ? mb.Name.str() : fbase.Name.str()));
                    continue;
                }
                ADDEXPORTBYBASE(Kind, msg ? static_cast<const void*>(&mb) : &fbase, Node.Index);
            }
        } else if (cmd == 'D' && s.List.Count > 0 && s.ASK("Delete this entry?")) {
            std::string line;
            bool tagged;
            s.List.GET(s.List.Current, line, tagged);
            const int32_t idx = static_cast<int32_t>(STRS2I(STRWORDGET(1, line, ' ')));
            RECMESSAGEBASE mb{};
            RECFILEBASE fbase{};
            if (msg ? GETMBASEBYINDEX(idx, mb) >= 0 : GETFBASEBYINDEX(idx, fbase) >= 0)
                REMOVEEXPORTFROMBASE(Kind, msg ? static_cast<const void*>(&mb) : &fbase, Node.Index);
        }
    }
}

std::string ExportFile(uint8_t Mode, const void* Base) {
    if (Mode == EXPORTMSGBASE) {
        const auto* b = static_cast<const RECMESSAGEBASE*>(Base);
        return b->Path.str() + b->FileName.str() + ".lnk";
    }
    return BBSCFG.DataPath.str() + static_cast<const RECFILEBASE*>(Base)->FileName.str() + ".lnk";
}

}  // namespace

void EDITECHOEXPORTSBYNODE(const RECECHOMAILNODE& Node) { ExportsByNode(EXPORTMSGBASE, Node); }

void EDITFILEEXPORTSBYNODE(const RECECHOMAILNODE& Node) { ExportsByNode(EXPORTFILEBASE, Node); }

void CONFIGURATION_NODEEXPORT(uint8_t Mode, const void* Base) {
    const std::string name = ExportFile(Mode, Base);
    TCfgRecordFile file;
    if (!file.Open(name, 4, false)) {
        const int32_t code = IOCODE;
        if (SESSION) SESSION->LOG(1, "Unable to open " + name + ": " + STRI2S(code));
        if (code != IO_FILENOTFOUND) return;
        const bool made = file.Open(name, 4, true);
        if (SESSION) SESSION->LOG(1, "Create export DB result: " + STRI2S(made ? 0 : IOCODE));
        if (!made) return;
    }
    TCfgListScreen s(Mode == EXPORTMSGBASE ? "EchoMail Exports" : "FileEcho Exports", 11, 5, 69, 21);
    s.TEXT(13, 6, "###  Description" + std::string(32, ' ') + "Address");
    s.RULE(13, 7, 55);
    s.RULE(13, 19, 55);
    s.TEXT(29, 20, "Press / for command list");
    s.List.ExitKeys = "\x1b/";
    while (CFGRUNNING()) {
        const int32_t n = file.Count();
        s.List.CLEAR();
        for (int32_t i = 0; i < n; ++i) {
            int32_t idx = 0;
            file.Read(i, &idx);
            RECECHOMAILNODE node{};
            if (GETNODEBYINDEX(idx, node))
                s.List.ADD(STRPADR(STRI2S(idx), 4, ' ') + " " + STRPADR(node.Description.str(), 37, ' ') + " " +
                               STRPADL(ADDR2STR(node.Address, true), 14, ' '),
                           0);
            else
                s.List.ADD("XXX  UNKNOWN ID " + STRI2S(idx), 0);
        }
        const char key = s.RUN(11, 7, 69, 19);
        if (key != '/') break;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            const int32_t idx = CONFIGURATION_ECHOMAILNODES(false);
            if (idx > 0 && !ISEXPORTNODE(Mode, Base, idx)) file.Insert(n, &idx);
        } else if (cmd == 'D' && n > 0 && s.ASK("Delete this entry?")) {
            file.Remove(s.List.Current - 1);
        }
    }
}
