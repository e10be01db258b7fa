/*
 * Lets the operator edit the system's FTN addresses and echomail groups, and decide which nodes
 * each message or file base is exported to. The list screens derive from TCfgListEditor: MAKELIST
 * fills the lines, ONKEY acts on a key and returns false to leave, and Result carries the value a
 * picker hands back. Addresses live in the fixed 50-slot arrays of BBSCFG, while groups and export
 * lists are record files that must be opened before EXECUTE runs. Export links can be edited from
 * either side, by node or by base. Both ways lead to the same per-base lists of permanent node
 * indexes.
 */
#include "config/BBS_CFG_ECHOMAIL.h"

#include <algorithm>
#include <cstring>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_FILEBASE.h"
#include "config/BBS_CFG_MSGBASE.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

// ---- FTN addresses ----------------------------------------------------------------

namespace {

// An address counts as unused when its text form is 0:0/0. Slot editing and the repair of the
// primary mark both rely on this test.
bool EmptyAddress(const RECECHOMAILADDR& A) { return ADDR2STR(A, false) == "0:0/0"; }

// Edits one slot, 1 to 50, through local copies of its fields. They are copied to BBSCFG each time
// the form is left, so the configuration in memory changes even on a pass that ends with the
// domain warning.
void EditAddress(uint8_t Slot) {
    const TCfgHelpRow help;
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
    // A reference into BBSCFG, so the assignment to it in the loop below changes the configuration
    // itself.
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
    // The form comes back until the address is empty or has a domain. CFGRUNNING ends the loop as
    // well, so a session that is closing cannot be held here by a missing domain.
    while (CFGRUNNING()) {
        form.EXECUTE(true);
        // The local address holds a description only.
        if (Slot == 1) {
            zone = net = node = point = 0;
            primary = false;
        }
        a = RECECHOMAILADDR{zone, net, node, point};
        // An unused slot may not be primary, so the mark is dropped before it is stored.
        if (EmptyAddress(a)) primary = false;
        BBSCFG.NetPrimary[i] = primary ? 1 : 0;
        // Making this slot primary clears the mark on the other 49, which keeps at most one
        // primary. Removing the mark here can leave none, and RepairPrimary settles that when the
        // list is left.
        if (primary)
            for (int j = 0; j < 50; ++j)
                if (j != i) BBSCFG.NetPrimary[j] = 0;
        BBSCFG.NetDesc[i] = desc;
        // A domain has no meaning without an address. Clearing it also means that emptying an
        // address is a way to free the slot, because the test below then ends the loop.
        if (EmptyAddress(a)) domain.clear();
        BBSCFG.NetDomain[i] = domain;
        if (EmptyAddress(a) || !domain.empty()) break;
        SHOWMSGBOX(0, "You must supply a domain", false, -1);
    }
    box.CLOSE();
}

// One slot primary: when none is, the first used one.
void RepairPrimary() {
    // Any slot already marked ends the repair. With 0:0/0 in slot 1, a used slot 2 and no mark,
    // slot 2 becomes primary. When no slot is used, none is marked.
    for (int j = 0; j < 50; ++j)
        if (BBSCFG.NetPrimary[j]) return;
    for (int j = 0; j < 50; ++j)
        if (!EmptyAddress(BBSCFG.NetAddress[j])) {
            BBSCFG.NetPrimary[j] = 1;
            return;
        }
}

}  // namespace

namespace {

// Serves as both address list and picker. Line and slot number are the same because MAKELIST adds
// a line for each slot, used or not.
class TAddressEditor : public TCfgListEditor {
public:
    TAddressEditor(bool Edit, uint8_t Current)
        : TCfgListEditor(CFGLAYOUT(std::string(Edit ? "" : "Select ") + "Echomail Addresses", 7, 5, 74, 20,
                                   "Network Address         Domain    Pri  Description", 7, 19)),
          Edit(Edit) {
        Layout.Hint.clear();
        // Preset so that Escape returns the caller's own slot. Edit mode never changes it.
        Result = Current;
        // A caller may pass 0 or another value outside 1..50 for no selection. The bar is then
        // left where the list puts it.
        if (Current >= 1 && Current <= 50) List.Current = Current;
    }

private:
    bool Edit;

    void MAKELIST() override {
        for (int j = 0; j < 50; ++j)
            List.ADD(STRPADR(ADDR2STR(BBSCFG.NetAddress[j], true), 23, ' ') + " " +
                         STRPADR(BBSCFG.NetDomain[j].str(), 8, ' ') + "  " +
                         STRPADR(CFGYESNO[BBSCFG.NetPrimary[j] != 0], 3, ' ') + "  " + BBSCFG.NetDesc[j].str(),
                     0);
    }

    bool ONKEY(char Key, bool) override {
        if (Key == 27) return false;
        // Keys other than Enter keep the list open, and so does Enter with no line under the bar.
        if (Key != '\r' || CURRENT() < 1) return true;
        if (!Edit) {
            Result = CURRENT();
            return false;
        }
        EditAddress(static_cast<uint8_t>(CURRENT()));
        return true;
    }
};

}  // namespace

uint8_t CONFIGURATION_ECHOMAILADDRESS(bool Edit, uint8_t Current) {
    TAddressEditor e(Edit, Current);
    const int32_t slot = e.EXECUTE();
    // Runs however the list was left, since any edit may have taken away the last primary mark.
    RepairPrimary();
    return static_cast<uint8_t>(slot);
}

// ---- Echomail groups -----------------------------------------------------------------

namespace {

// Group list and group picker over echogroup.dat. Record position and permanent index are separate
// things: lines are found by position, but callers get the Index stored in the record, which stays
// valid when records are inserted or removed.
class TEchoGroupEditor : public TCfgListEditor {
public:
    explicit TEchoGroupEditor(bool Edit)
        : TCfgListEditor(CFGLAYOUT("EchoMail Groups", 23, 5, 58, 20, "ID     Description", 8, 18)),
          File("echogroup.dat", sizeof(RECECHOGROUP)), Edit(Edit) {
        Layout.PLACE(25, 7, 25, 32, 29);
    }
    TCfgRecordFile File;

private:
    bool Edit;
    int32_t Lead() const { return Edit ? 0 : 1; }  // the picker's "None" line

    void MAKELIST() override {
        if (!Edit) List.ADD("0      None", 0);
        for (int32_t i = 0, n = File.COUNT(); i < n; ++i) {
            RECECHOGROUP g{};
            File.READ(i, &g);
            List.ADD(STRPADR(STRI2S(g.Index), 5, ' ') + "  " + g.Name.str(), 0);
        }
        // A blank last line in edit mode gives the bar a place after the last record, so a group
        // can be inserted at the end.
        if (Edit) List.ADD("", 2);
    }

    bool ONKEY(char Key, bool) override {
        const int32_t n = File.COUNT();
        const int32_t line = CURRENT() - 1 - Lead();
        if (Key == 27) return false;
        if (Key == '\r') {
            if (!Edit && line == -1) {
                Result = 0;
                return false;
            }
            RECECHOGROUP g{};
            // The blank last line and a failed read are both ignored, so nothing is edited or
            // returned from an empty record.
            if (line < 0 || line >= n || !File.READ(line, &g)) return true;
            if (!Edit) {
                Result = g.Index;
                return false;
            }
            g.Name = INBOX("ID " + STRI2S(g.Index), "Group Name", g.Name.str(), 25, 25, false, -1);
            File.WRITE(line, &g);
            return true;
        }
        if (Key != '/' || !Edit) return true;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert Group|D-Delete Group|", -1);
        if (cmd == 'I') {
            RECECHOGROUP g{};
            g.Name = "New Group";
            // A negative result means no new index could be had. The insert is then given up,
            // because a group without its own index could not be told apart from others.
            const int32_t idx = GENERATEUID("echogroup", true, sizeof(RECECHOGROUP), n + 1);
            if (idx < 0) {
                CFGNOTE("Unable to insert record, try again");
                return true;
            }
            g.Index = static_cast<uint16_t>(idx);
            // On the blank last line the position equals n and the group goes to the end. The
            // clamp also turns a negative position into 0.
            File.INSERT(std::clamp(line, 0, n), &g);
        } else if (cmd == 'D' && line >= 0 && line < n && CFGASK("Delete this entry?")) {
            File.REMOVE(line);
        }
        return true;
    }
};

}  // namespace

int32_t CONFIGURATION_ECHOMAILGROUPS(bool Edit) {
    TEchoGroupEditor e(Edit);
    bool created = false;
    // The file must be open before EXECUTE, as MAKELIST and ONKEY both use it. A failure returns
    // -1, which a caller sees the same way as Escape.
    if (!e.File.OPEN(created)) {
        CFGNOTE("Cannot access groups data");
        return -1;
    }
    return e.EXECUTE();
}

// ---- Export lists -------------------------------------------------------------------------

namespace {

// Bases exported to one node: Kind 1 message bases, 2 file bases.
class TNodeExports : public TCfgListEditor {
public:
    TNodeExports(uint8_t Kind, const RECECHOMAILNODE& Node)
        : TCfgListEditor(CFGLAYOUT((Kind == EXPORTMSGBASE ? "Echo Exports to " : "File Export to ") +
                                       Node.Description.str(),
                                   5, 5, 74, 20, "ID     Tag" + std::string(22, ' ') + "Name", 7, 18)),
          Msg(Kind == EXPORTMSGBASE), Kind(Kind), Node(Node) {
        Layout.PLACE(7, 6, 7, 66, 29);
        // Escape and the slash end the input of the list and reach ONKEY, which treats anything
        // but the slash as leaving.
        Layout.ExitKeys = "\x1b/";
    }

private:
    bool Msg;
    uint8_t Kind;
    // Only a reference is kept, so the caller's node must outlive this editor.
    const RECECHOMAILNODE& Node;
    // Work records for the base last read. Kind decides which of the two is in use, and Base()
    // points at that one.
    RECMESSAGEBASE MB{};
    RECFILEBASE FB{};

    const void* Base() const { return Msg ? static_cast<const void*>(&MB) : &FB; }
    // Loads the base into MB or FB as a side effect. Base() is meaningful only after this has
    // succeeded, or inside the read loop of MAKELIST.
    bool Find(int32_t Index) { return Msg ? GETMBASEBYINDEX(Index, MB) >= 0 : GETFBASEBYINDEX(Index, FB) >= 0; }

    void MAKELIST() override {
        std::unique_ptr<TFileBuffer> fb;
        // A base list that cannot be opened simply gives an empty screen.
        if (!(Msg ? OPENMBASELIST(fb, 1) : OPENFILEBASE(fb, 1, fmRWDenyNone))) return;
        while (Msg ? fb->READRECORD(&MB) : fb->READRECORD(&FB)) {
            // The list is filtered, so a line number here says nothing about the position of a
            // base in its file.
            if (!ISEXPORTNODE(Kind, Base(), Node.Index)) continue;
            const int32_t idx = Msg ? MB.Index : FB.Index;
            List.ADD(STRPADR(STRI2S(idx), 6, ' ') + " " + STRPADR(Msg ? MB.EchoTag.str() : FB.EchoTag.str(), 25, ' ') +
                         STRPADR(STRSTRIPPIPE(Msg ? MB.Name.str() : FB.Name.str()), 34, ' '),
                     0);
        }
        fb->CLOSESTREAM();
    }

    bool ONKEY(char Key, bool) override {
        if (Key != '/') return false;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            std::string picked = Msg ? CONFIGURATION_MESSAGEBASEEDITOR(false) : CONFIGURATION_FILEBASEEDITOR(false);
            while (!picked.empty()) {
                if (!Find(static_cast<int32_t>(STRS2I(STRWORDFIRST(picked, ','))))) continue;
                if ((Msg ? MB.EchoTag.str() : FB.EchoTag.str()).empty())
                    CFGNOTE("Missing ECHOTAG: " + STRSTRIPPIPE(Msg ? MB.Name.str() : FB.Name.str()));
                else
                    ADDEXPORTBYBASE(Kind, Base(), Node.Index);
            }
        } else if (cmd == 'D' && CURRENT() > 0 && CFGASK("Delete this entry?")) {
            // The base is found by the ID at the start of the line, since the filtered list has no
            // fixed link between lines and records. The column layout in MAKELIST must therefore
            // keep the ID as the first word.
            std::string line;
            bool tagged;
            List.GET(CURRENT(), line, tagged);
            if (Find(static_cast<int32_t>(STRS2I(STRWORDGET(1, line, ' ')))))
                REMOVEEXPORTFROMBASE(Kind, Base(), Node.Index);
        }
        return true;
    }
};

// The list of a message base lies beside the base in its own Path, and that of a file base lies in
// the data folder. With DataPath "data/" and FileName "files" the result is "data/files.lnk". The
// paths need their own trailing separator, as none is added.
std::string ExportFile(uint8_t Mode, const void* Base) {
    if (Mode == EXPORTMSGBASE) {
        const auto* b = static_cast<const RECMESSAGEBASE*>(Base);
        return b->Path.str() + b->FileName.str() + ".lnk";
    }
    return BBSCFG.DataPath.str() + static_cast<const RECFILEBASE*>(Base)->FileName.str() + ".lnk";
}

}  // namespace

void EDITECHOEXPORTSBYNODE(const RECECHOMAILNODE& Node) {
    TNodeExports e(EXPORTMSGBASE, Node);
    e.EXECUTE();
}

void EDITFILEEXPORTSBYNODE(const RECECHOMAILNODE& Node) {
    TNodeExports e(EXPORTFILEBASE, Node);
    e.EXECUTE();
}

namespace {

// The nodes one base is exported to.
class TBaseExports : public TCfgListEditor {
public:
    TBaseExports(uint8_t Mode, const void* Base, const std::string& Name)
        : TCfgListEditor(CFGLAYOUT(Mode == EXPORTMSGBASE ? "EchoMail Exports" : "FileEcho Exports", 11, 5, 69, 21,
                                   "###  Description" + std::string(32, ' ') + "Address", 7, 19)),
          File(Name, 4, false), Mode(Mode), Base(Base) {
        // The records of this file are bare 4-byte node indexes, the same size as the int32_t
        // values read and appended below.
        Layout.PLACE(13, 6, 13, 55, 29);
        Layout.ExitKeys = "\x1b/";
    }
    TCfgRecordFile File;

private:
    uint8_t Mode;
    const void* Base;

    void MAKELIST() override {
        for (int32_t i = 0, n = File.COUNT(); i < n; ++i) {
            int32_t idx = 0;
            File.READ(i, &idx);
            RECECHOMAILNODE node{};
            // A node that no longer exists still gets a line. This keeps line and record in step,
            // which the delete command depends on, and lets such an entry be removed.
            if (GETNODEBYINDEX(idx, node))
                List.ADD(STRPADR(STRI2S(idx), 4, ' ') + " " + STRPADR(node.Description.str(), 37, ' ') + " " +
                             STRPADL(ADDR2STR(node.Address, true), 14, ' '),
                         0);
            else
                List.ADD("XXX  UNKNOWN ID " + STRI2S(idx), 0);
        }
    }

    bool ONKEY(char Key, bool) override {
        if (Key != '/') return false;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            const int32_t idx = CONFIGURATION_ECHOMAILNODES(false);
            // The picker gives -1 on Escape, which the test drops. A node already in the list is
            // not added a second time.
            if (idx > 0 && !ISEXPORTNODE(Mode, Base, idx)) File.APPEND(&idx);
        } else if (cmd == 'D' && CURRENT() > 0 && CFGASK("Delete this entry?")) {
            File.REMOVE(CURRENT() - 1);
        }
        return true;
    }
};

}  // namespace

// Opens the export list of a base and creates it when it does not exist yet. Any other open error
// ends the call, so a list that is there but cannot be opened is not replaced.
void CONFIGURATION_NODEEXPORT(uint8_t Mode, const void* Base) {
    const std::string name = ExportFile(Mode, Base);
    TBaseExports e(Mode, Base, name);
    if (!e.File.OPENEXISTING()) {
        // Saved at once, because writing to the log may do file work of its own and change the
        // code.
        const int32_t code = IOCODE;
        if (SESSION) SESSION->LOG(1, "Unable to open " + name + ": " + STRI2S(code));
        if (code != IO_FILENOTFOUND) return;
        bool created = false;
        const bool made = e.File.OPEN(created);
        if (SESSION) SESSION->LOG(1, "Create export DB result: " + STRI2S(made ? 0 : IOCODE));
        if (!made) return;
    }
    e.EXECUTE();
}
