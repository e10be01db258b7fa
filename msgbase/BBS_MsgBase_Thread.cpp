// TMsgBase: the reader's thread view, the reply tree of the current message
// in a list box (docs/msgbase.md).

#include <set>

#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "msgbase/BBS_MsgBase_Reader.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

std::string Padded(const std::string& S, std::size_t Width) {
    return S.size() >= Width ? S.substr(0, Width) : S + std::string(Width - S.size(), ' ');
}

}  // namespace

void TMsgBase::BUILDTHREAD(TMsgReader& Reader, TAnsiListBox& List, int64_t Start,
                           int64_t Number, std::set<int64_t>& Seen) {
    TMSGBASEJAM& jam = Reader.J;
    // Links may come from anywhere (QWK replies, foreign tools), even in a
    // circle: each number is visited once, and a missing or deleted one ends
    // its branch.
    for (int64_t at = Number; at != 0;) {
        if (!Seen.insert(at).second || !SEEKEXACT(jam, at)) return;
        const int64_t first = jam.GETREPLYFIRST();
        const int64_t next = jam.GETREPLYNEXT();
        // Only what the caller may read is listed; the branch below it is
        // still followed.
        if (Reader.Qualifies()) {
            std::string num = STRI2S(at);
            if (num.size() < 5) num = std::string(5 - num.size(), ' ') + num;
            List.ADD(num + "  " + Padded(jam.GETFROM(), 18) + "  " + jam.GETSUBJ(), 0);
            if (at == Start) List.Current = static_cast<int16_t>(List.Count);
        }
        if (first != 0) BUILDTHREAD(Reader, List, Start, first, Seen);
        at = next;
    }
}

void TMsgBase::VIEWTHREAD(TMsgReader& Reader, int64_t& Number) {
    TMSGBASEJAM& jam = Reader.J;
    const int64_t start = Number;
    if (!SEEKEXACT(jam, start)) return;
    // Up to the root, once over each number.
    int64_t root = start;
    std::set<int64_t> up{root};
    while (jam.GETREPLYTO() != 0) {
        const int64_t parent = jam.GETREPLYTO();
        if (!up.insert(parent).second || !SEEKEXACT(jam, parent)) break;
        root = parent;
    }
    TAnsiListBox list;
    std::set<int64_t> seen;
    BUILDTHREAD(Reader, list, start, root, seen);
    SEEKEXACT(jam, start);
    if (list.Count == 0) return;
    TBBSIO& io = *Owner->IO;
    if (io.Graphics == 0) {
        // A plain-text terminal cannot hold a box: the thread is listed.
        io.OUTRAWLN("");
        io.OUTRAWLN("Msg #  From                Subject");
        for (const TAnsiListBoxItem& item : list.Items) io.OUTRAWLN(item.Text);
        return;
    }

    TAnsiMenuBox box;
    box.Header = " Thread Viewer ";
    box.Frame = 4;
    box.Attr1 = box.Attr2 = box.Attr3 = box.Attr4 = 9;
    box.OPEN(1, 1, 79, 24);
    WRITEXY(3, 2, 11, "Msg #  From                Subject");
    WRITEXY(3, 3, 9, std::string(76, static_cast<char>(196)));
    list.NoBox = 1;
    list.LoAttr = 7;
    list.SearchAttr = 11;
    list.Bar.LowAttr = 1;
    list.Bar.HighAttr = 9;
    list.Bar.HighChar = static_cast<char>(219);
    list.OPEN(1, 3, 79, 24);
    if (list.ExitCode == '\r' && list.Current >= 1 && list.Current <= list.Count) {
        const int64_t chosen = STRS2I(STRSTRIPB(
            list.Items[static_cast<std::size_t>(list.Current - 1)].Text.substr(0, 5), ' '));
        if (chosen > 0) Number = chosen;
    }
    list.CLOSE();
    box.CLOSE();
}
