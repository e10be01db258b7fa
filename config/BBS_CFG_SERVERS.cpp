/*
 * Lists the servers of servers.dat, inserts and deletes them and edits one in a form that depends
 * on its type. The type number ties the code together: it indexes the names, default IDs and
 * ports, is derived from the menu letter, and selects in FormOf which optional rows and which
 * second column a form gets. A new record is filled with the defaults of its type before it goes
 * to the file, and the form has no field to change that type. The form reaches the record by byte
 * offsets, and STORE copies the values back when it ends.
 */
#include "config/BBS_CFG_SERVERS.h"

#include <cstring>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

// Indexed by ServerType, so the order is fixed by the records already on file.
const char* const TypeNames[10] = {"Terminal (TELNET)", "Terminal (RLOGIN)", "Terminal (SSH)", "BINKP", "FTP",
                                   "NNTP", "POP3", "SMTP", "HTTP", "Script"};
// Script has no entry, so a server of type 9 can be listed and edited but not inserted here. The
// letters have to match Keys in GETSERVERTYPE.
const char* const TypeMenu =
    "T-Terminal (TELNET)|R-Terminal (RLOGIN)|S-Terminal (SSH)|B-BINKP|F-FTP|N-NNTP|P-POP3|M-SMTP|H-HTTP|";

// The items every type has, rows 7..16, and the optional ones from row 17.
const TCfgField Common[] = {
    {"Active", 'A', 0, cfYesNo, 0, 0, 0, 0, "", "Is server active?"},
    {"ID", 'I', 66, cfStr, 8, 8, 0, 0, "", "Protocol ID shown in server status"},
    {"Adapter Type", 'T', 61, cfChoice, 0, 0, 0, 2, "IPV4 IPV6 IPV4+IPV6", "Use IPV4, IPV6, or dual stack"},
    {"IPV4 Adapter", '4', 1, cfStr, 20, 19, 0, 0, "", "Network interface for IPV4 adapter"},
    {"IPV6 Adapter", '6', 21, cfStr, 20, 39, 0, 0, "", "Network interface for IPV6 adapter"},
    {"Port", 'P', 75, cfNum, 5, 0, 0, 65535, "", "Port to use for non-SSL connections (0/Disable)"},
    {"Max Allowed", 'M', 77, cfNum, 5, 0, 1, 65535, "", "Maximum concurrent connections"},
    {"Auto IP Ban", 'B', 80, cfNum, 2, 0, 0, 99, "", "Ban after # attempts in # seconds (0/Disable)"},
    {"Country Block", 'C', 85, cfYesNo, 0, 0, 0, 0, "", "Use IP2Location country blocking"},
    {"Send Blocked", 'S', 86, cfYesNo, 0, 0, 0, 0, "", "Send BLOCKED message to client when blocked"},
};
// Has no row of its own: it stands beside Auto IP Ban, which holds the number of attempts.
const TCfgField BanSecs = {"secs", 'E', 81, cfNum, 3, 0, 0, 999, "", "Ban after # attempts in # seconds (0/Disable)"};
const TCfgField DupeIP = {"Dupe IP Limit", 'D', 79, cfNum, 3, 0, 0, 255, "", "Allowed connections per IP (0/Disable)"};
const TCfgField TimeOut = {"Time Out", 'O', 83, cfNum, 5, 0, 0, 65535, "", "Inactivity timeout (seconds)"};
const TCfgField SSLPort = {"SSL Port", 'L', 178, cfNum, 5, 0, 0, 65535, "", "Direct connect SSL Port (0/Disable)"};

// The tables of BINKP, FTP and POP3 use different bytes of the record, so a field added to one
// must not take an offset of another.
const TCfgField Binkp[] = {
    {"Force CRAM-MD5", 'F', 87, cfYesNo, 0, 0, 0, 0, "", "Refuse cleartext password authentication?"},
    {"Allow Unsecure", 'U', 88, cfYesNo, 0, 0, 0, 0, "", "Allow mail/files from unsecured nodes"},
    {"File Conflicts", 'N', 89, cfChoice, 0, 0, 0, 1, "Rename Skip", "Rename or temporarily skip on filename conflict"},
    {"Escape Mode", 'X', 182, cfChoice, 0, 0, 0, 2, "Auto Legacy Modern", "Default escape mode (Auto, Legacy ##, Modern x##)"},
    {"Allow StartTLS", 'R', 183, cfChoice, 0, 0, 0, 2, "No Yes Forced", "Upgrade to secure connection if available?"},
    {"Download Limit", 'W', 184, cfNum, 6, 0, 0, 999999, "", "KB/sec download limit per connection (0/None)"},
    {"Upload Limit", 'K', 188, cfNum, 6, 0, 0, 999999, "", "KB/sec upload limit per connection (0/None)"},
};
const TCfgField Ftp[] = {
    {"Passive Mode", 'V', 94, cfChoice, 0, 0, 0, 2, "Yes No Forced", "Allow passive mode transfers"},
    {"Passive Port", 'R', 90, cfNum, 5, 0, 0, 65535, "", "First data port number for passive FTP"},
    {"Show QWK", 'Q', 92, cfChoice, 0, 0, 0, 2, "Hide Root All", "Show QWK packets in listings"},
    {"Anonymous", 'N', 93, cfYesNo, 0, 0, 0, 0, "", "Allow anonymous logins"},
    {"Test Uploads", 'U', 192, cfYesNo, 0, 0, 0, 0, "", "Test Uploads"},
    {"Test Pass", 'E', 193, cfNum, 3, 0, 0, 255, "", "Test Pass"},
    {"Test CmdLine", 'L', 194, cfStr, 12, 80, 0, 0, "", "@FN for Path/Filename"},
};
const TCfgField Pop3[] = {
    {"Delete Retreive", 'R', 95, cfYesNo, 0, 0, 0, 0, "", "Delete msgs after sending to client"},
    {"Force SSL/TLS", 'F', 181, cfYesNo, 0, 0, 0, 0, "", "Refuse non-secure connections"},
};
// Root Path and Script Path are the same 81 bytes at 96; the server type decides which of the two
// is shown.
const TCfgField RootPath = {"Root Path", 'R', 96, cfPath, 50, 80, 0, 0, "", "Root Path"};
const TCfgField ScriptPath = {"Script Path", 'R', 96, cfStr, 50, 80, 0, 0, "", "KelvoxScript filename for server"};

// What a type's form has beyond the common rows. Extra is 1 when a path row follows the optional
// ones, so that the box and the separator grow with it.
struct TypeForm {
    bool DupeIP, TimeOut, SSLPort;
    uint8_t Extra;
    const TCfgField* Added;
    std::size_t AddedCount;
    uint8_t AddedLine;  // column of the added items' separator, 0 none
    uint8_t AddedData;  // their data column
};

TypeForm FormOf(int32_t Type) {
    switch (Type) {
    case 0: case 1: case 2: return {true, false, false, 0, nullptr, 0, 0, 0};
    case 3: return {false, true, true, 0, Binkp, std::size(Binkp), 60, 62};
    case 4: return {true, true, false, 0, Ftp, std::size(Ftp), 60, 62};
    case 5: return {true, true, true, 0, nullptr, 0, 0, 0};
    // One column further right than the other two, as "Delete Retreive" has 15 characters: 61 - 44
    // - 1 leaves 16 for the label, where 60 leaves 15.
    case 6: return {true, true, false, 0, Pop3, std::size(Pop3), 61, 63};
    case 8: return {true, false, true, 1, nullptr, 0, 0, 0};
    case 9: return {true, true, true, 1, nullptr, 0, 0, 0};
    // SMTP (7) comes here, and so does a type outside 0 to 9.
    default: return {true, true, false, 0, nullptr, 0, 0, 0};
    }
}

// Padded to three characters so that the next column stays in line.
std::string Yes(bool B) { return B ? "Yes" : "No "; }

class TServerList : public TCfgListEditor {
public:
    explicit TServerList(TCfgRecordFile& File)
        : TCfgListEditor({"Available Servers", 10, 5, 70, 20,
                          "Active  Server Type           ID         Port  IPV4  IPV6", "Press / for command list", 10, 8,
                          70, 18, "\r\x1b/", ""}),
          File(File) {
        Layout.PLACE(12, 7, 12, 57, 29);
    }

protected:
    void MAKELIST() override {
        SERVERINFORECORD s;
        // A failed read ends the list; no record is skipped in between, so line n stays record n -
        // 1, as ONKEY expects.
        for (int32_t n = 0; n < File.COUNT() && File.READ(n, &s); ++n) {
            // Adapter type 2 is both protocols and gives Yes in the IPV4 and IPV6 columns; 0 gives
            // Yes and No.
            const std::string line = std::string(CFGYESNO[s.Active != 0]) + "     " +
                                     STRPADR(GETSERVERSTR(s.ServerType), 20, ' ') + "  " + STRPADR(s.ID.str(), 8, ' ') +
                                     "  " + STRPADL(std::to_string(s.Port), 5, ' ') + "  " +
                                     Yes(s.AdapterType == 0 || s.AdapterType == 2) + "   " +
                                     Yes(s.AdapterType == 1 || s.AdapterType == 2);
            List.ADD(line, 0);
        }
        List.ADD("", 2);
    }

    bool ONKEY(char Key, bool) override {
        if (Key == '\x1b') return false;
        const int32_t at = CURRENT();
        // False in an empty list and on the blank last line: an insert still works there, while a
        // deletion or Enter does nothing.
        const bool onRecord = at >= 1 && at <= File.COUNT();
        if (Key == '/') {
            const char k = GETCOMMANDOPTION(10, "I-Insert New Server|D-Delete Server|", -1);
            if (k == 'I') {
                const int32_t type = GETSERVERTYPE();
                if (type < 0) return true;
                SERVERINFORECORD s;
                DEFAULTSERVER(type, s);
                if (!File.INSERT(at >= 1 ? std::min(at - 1, File.COUNT()) : File.COUNT(), &s))
                    SHOWMSGBOX(0, "Unable to write servers.dat", false, -1);
            } else if (k == 'D' && onRecord && SHOWMSGBOX(1, "Delete this server?", false, -1)) {
                File.REMOVE(at - 1);
            }
            return true;
        }
        if (!onRecord) return true;
        SERVERINFORECORD s;
        if (!File.READ(at - 1, &s)) return true;
        // The form gives no result, so the record is written back even when nothing changed.
        EDITSERVERINFO(s);
        if (!File.WRITE(at - 1, &s)) SHOWMSGBOX(0, "Unable to write servers.dat", false, -1);
        return true;
    }

private:
    TCfgRecordFile& File;
};

}  // namespace

std::string GETSERVERSTR(int32_t Type) { return Type >= 0 && Type <= 9 ? TypeNames[Type] : "Unknown"; }

int32_t GETSERVERTYPE() {
    // The place of a letter is the type number: N stands at 5, which is NNTP.
    static const char Keys[] = "TRSBFNPMH";
    const char k = GETCOMMANDOPTION(6, TypeMenu, -1);
    const char* at = std::strchr(Keys, k);
    // The test for 0 is needed because strchr also finds the closing null of Keys: a menu left
    // without a choice would give 9, the script type.
    return k != 0 && at ? static_cast<int32_t>(at - Keys) : -1;
}

void DEFAULTSERVER(int32_t Type, SERVERINFORECORD& S) {
    // Fields not set below stay 0, among them Active, so a new server is off until the sysop turns
    // it on.
    std::memset(&S, 0, sizeof S);
    S.IPv4Adapter = "0.0.0.0";
    S.IPv6Adapter = "::";
    // The third choice of the form, IPV4+IPV6.
    S.AdapterType = 2;
    S.ServerType = Type;
    S.MaxAllowed = 8;
    S.DupeIPLimit = 1;
    S.TimeOut = 30;
    static const char* const Ids[9] = {"TELNET", "RLOGIN", "SSH", "BINKP", "FTP", "NNTP", "POP3", "SMTP", "HTTP"};
    static const uint16_t Ports[9] = {23, 513, 22, 24554, 21, 119, 110, 25, 80};
    // Ids and Ports have 9 entries, so type 9 has to leave here; it keeps the general defaults
    // with an empty ID and port 0.
    if (Type < 0 || Type > 8) return;
    S.ID = Ids[Type];
    S.Port = Ports[Type];
    switch (Type) {
    case 0: case 1: case 2:
        S.AutoBanCount = 4;
        S.AutoBanSecs = 120;
        break;
    case 3: S.AllowUnsecure = 1; break;
    case 4:
        S.DupeIPLimit = 3;
        S.PassivePort = 60000;
        // Root in the form's choices.
        S.ShowQWK = 1;
        break;
    case 5:
        S.DupeIPLimit = 3;
        S.SSLPort = 563;
        break;
    case 8:
        S.MaxAllowed = 20;
        // 0 turns the limit per address off.
        S.DupeIPLimit = 0;
        // Joined as it stands, so SystemPath has to end in a path separator.
        S.RootPath = BBSCFG.SystemPath.str() + "webroot/";
        break;
    default: break;
    }
}

void EDITSERVERINFO(SERVERINFORECORD& Server) {
    if (!SESSION || !SESSION->IO) return;
    const int32_t type = Server.ServerType;
    const TypeForm t = FormOf(type);
    std::vector<const TCfgField*> optional;
    if (t.DupeIP) optional.push_back(&DupeIP);
    if (t.TimeOut) optional.push_back(&TimeOut);
    if (t.SSLPort) optional.push_back(&SSLPort);
    // This count sets the heights below. HTTP has 2 optional rows and an Extra of 1: the separator
    // runs from 7 to 19, with the common rows at 7 to 16, the optional ones at 17 and 18 and Root
    // Path at 19, and the box ends at 21.
    const auto shown = static_cast<uint8_t>(optional.size());
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = GETSERVERSTR(type);
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(5, 5, 75, static_cast<int16_t>(18 + shown + t.Extra));
    VERTICALLINE(22, 7, static_cast<uint8_t>(16 + shown + t.Extra));
    TCfgValues values(&Server);
    uint8_t row = 7;
    for (const TCfgField& f : Common) {
        values.ADDTO(form, f, 7, 24, row, 15);
        // Offset 80 is Auto IP Ban. Its two digits stand at 24, the text at 27 leaves a gap from
        // 29 to 33, and the seconds fill 30 to 32 of it, with a label width of 0.
        if (f.Offset == 80) {
            WRITEXY(27, row, CFGTHEMETEXTLO, "in     secs");
            values.ADDTO(form, BanSecs, 30, 30, row, 0);
        }
        ++row;
    }
    for (const TCfgField* f : optional) values.ADDTO(form, *f, 7, 24, row++, 15);
    // The row is now the one after the last optional field. At most one of the two paths applies,
    // so it is not advanced.
    if (type == 8) values.ADDTO(form, RootPath, 7, 24, row, 15);
    if (type == 9) values.ADDTO(form, ScriptPath, 7, 24, row, 15);
    if (t.Added) {
        // The second column starts at row 7, beside the common fields: the 7 fields of BINKP take
        // rows 7 to 13. Its labels start at 44 and have to end before the separator.
        VERTICALLINE(t.AddedLine, 7, static_cast<uint8_t>(6 + t.AddedCount));
        for (std::size_t i = 0; i < t.AddedCount; ++i)
            values.ADDTO(form, t.Added[i], 44, t.AddedData, static_cast<uint8_t>(7 + i),
                         static_cast<uint8_t>(t.AddedLine - 44 - 1));
    }
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

void CONFIGURATION_SERVEREDITOR() {
    if (!SESSION || !SESSION->IO) return;
    TCfgRecordFile file("servers.dat", sizeof(SERVERINFORECORD));
    bool created = false;
    if (!file.OPEN(created)) {
        SHOWMSGBOX(0, "Unable to open servers.dat", false, -1);
        return;
    }
    // The list only refers to the file, which has to outlive it and is closed after EXECUTE.
    TServerList list(file);
    list.EXECUTE();
    file.CLOSE();
}
