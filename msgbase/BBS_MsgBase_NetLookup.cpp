// TMsgBase: the netmail address lookup and nodelist browser over the data
// folder's merged nodelist.txt (docs/msgbase.md).

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_NodeList.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace {

// Right-aligned in Width, wider when the number does not fit.
std::string Right(uint16_t N, std::size_t Width) {
    // STRI2S gives the plain digits. Right(2, 8) returns seven blanks and "2", and a number
    // already as long as Width comes back uncut.
    const std::string s = STRI2S(N);
    return s.size() >= Width ? s : std::string(Width - s.size(), ' ') + s;
}

}  // namespace

// Mode 0 shows the full address in the first column. Modes 1 and 2, the zone and net lists,
// replace it for keyword entries. The entry is handed over through PromptInfo 1 to 6, so those
// slots must be filled before the prompt goes out. Single picks the detail prompt (500) over the
// list row (499).
void TMsgBase::SHOWNODE(uint8_t Mode, bool Single, const RECNODESEARCH& Entry) {
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    std::string column = ADDR2STR(Entry.Address, true);
    if (Mode != 0) {
        const std::string kw = Entry.Keyword.str();
        // Each label and its padding add up to twelve characters (4+8, 6+6, 3+9), so the numbers
        // end in the same column. A uint16_t has at most five digits and fits the narrowest of
        // them.
        if (kw == "ZONE") column = "ZONE" + Right(Entry.Address.Zone, 8);
        else if (kw == "REGION") column = "REGION" + Right(Entry.Address.Net, 6);
        else if (kw == "HOST") column = "NET" + Right(Entry.Address.Net, 9);
    }
    io.PromptInfo[1] = column;
    io.PromptInfo[2] = Entry.Name.str();
    io.PromptInfo[3] = Entry.Location.str();
    io.PromptInfo[4] = Entry.Sysop.str();
    io.PromptInfo[5] = Entry.Phone.str();
    io.PromptInfo[6] = Entry.Internet.str();
    io.OUTFULLLN(s.GETPROMPT(Single ? 500 : 499));
}

std::string TMsgBase::NETMAILLOOKUP(bool Browse, const std::string& Name,
                                    const std::string& Default) {
    // An empty result is also what a blank entry gives, so callers can treat both as no address
    // chosen.
    if (!Owner || !Owner->IO) return {};
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    const std::string file = BBSCFG.DataPath.str() + "nodelist.txt";
    const bool present = FILEEXIST(file);
    TNodeListSearch search;
    if (present) io.OUTFILE("nodesearch", true, 0, false, true, true);
    std::string result;
    while (true) {
        io.OUTFULL(s.GETPROMPT(Browse ? 497 : present ? 496 : 342));
        // The answer is in capitals from here on, which is why the list commands below are
        // compared in capitals.
        result = STRUPPER(io.GETINPUT(25, 25, 11, Default));
        if (result.empty()) return result;
        if (result == "?" && present) {
            io.OUTFILE("nodesearch", true, 0, false, true, true);
            if (Ending()) return result;
            continue;
        }
        // Without a nodelist the typed text goes back unverified. It need not be an address:
        // POSTMESSAGE runs it through STR2ADDR and drops the receiver when that fails.
        if (!present) return result;

        uint8_t mode = 0;
        if (result.find("LIST ZONE") != std::string::npos) {
            mode = 1;
            result = "?:?/?";
        }
        if (result.find("LIST NET") != std::string::npos) {
            mode = 2;
            // The third word narrows the list to one zone: "LIST NET 2" searches for "2:?/?", a
            // plain "LIST NET" for "?:?/?".
            const std::string zone = STRWORDGET(3, result, ' ');
            result = zone.empty() ? "?:?/?" : zone + ":?/?";
        }
        int64_t count = 0;
        RECNODESEARCH first{};
        RECNODESEARCH entry{};
        io.PausePtr = 1;
        io.AllowPause = 1;
        search.RESETSEARCH(file, result);
        while (!Ending() && search.FINDNEXT(entry)) {
            const std::string kw = entry.Keyword.str();
            // When picking an address, entries with net 0 are passed over before they are counted,
            // so they can neither be chosen nor spoil a lone match.
            if (mode == 0 && !Browse && entry.Address.Net == 0) continue;
            if (mode == 1 && kw != "ZONE") continue;
            if (mode == 2 && kw != "ZONE" && kw != "REGION" && kw != "HOST") continue;
            ++count;
            // The first match is held back, because only a second one tells whether a list or a
            // single detail view is wanted. With three matches, the second prints the heading, the
            // first and itself, and the third just adds its row.
            if (count == 1) {
                first = entry;
            } else {
                if (count == 2) {
                    io.OUTFULLLN(s.GETPROMPT(498));
                    SHOWNODE(mode, false, first);
                }
                SHOWNODE(mode, false, entry);
            }
            if (io.AllowPause && io.PausePtr >= io.ScreenRows) {
                const char k = io.MOREPROMPT();
                if (k == 'C') io.AllowPause = 0;
                if (k == 'N') break;
            }
        }
        if (count == 1 && mode == 0) {
            SHOWNODE(0, true, first);
            if (!Browse) {
                io.PromptInfo[7] = Name;
                // Only a confirmed match leaves the loop with its address. A No asks for a new
                // search.
                if (io.GETYN(s.GETPROMPT(502), true)) return ADDR2STR(first.Address, true);
            }
        } else if (count == 0 && !Browse && BBSCFG.ForceNodelistMatch == 0) {
            // With no match, and when the configuration does not insist on one, text that parses
            // as an address may still be used after the same confirmation. Other text leads back
            // to the question.
            RECECHOMAILADDR addr{};
            if (STR2ADDR(result, addr)) {
                io.PromptInfo[1] = ADDR2STR(addr, true);
                io.PromptInfo[7] = Name;
                if (io.GETYN(s.GETPROMPT(502), true)) return io.PromptInfo[1];
            }
        } else {
            // A zone or net list with a lone match shows it before the count.
            if (count == 1) {
                io.OUTFULLLN(s.GETPROMPT(498));
                SHOWNODE(mode, false, first);
            }
            io.PromptInfo[1] = STRCOMMA(count);
            io.OUTFULLLN(s.GETPROMPT(501));
        }
        // When the session is ending, the raw search text goes back rather than a confirmed
        // address.
        if (Ending()) return result;
    }
}
