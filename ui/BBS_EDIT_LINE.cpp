/*
 * Runs a message editor that needs no cursor positioning: typed characters are echoed in place and
 * lines are printed again when the text changes. Run reads the keys and hands them to Backspace,
 * Type or COMMANDS, which work on the caller's TAnsiBuffer, whose CurX and CurY, both counted from
 * 1, are the shared position. Quoting and uploading store lines in the buffer without drawing
 * them, and the FULLREDRAW that follows shows them and sets CurX anew. Done ends the loop, and
 * Saved is the result.
 */
#include "ui/BBS_EDIT_LINE.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

// One run of the line editor on a caller's buffer.
class TLineEditor {
public:
    TLineEditor(TAnsiBuffer& Text, uint8_t Width, int16_t Limit, bool Forced)
        : S(*SESSION), IO(*SESSION->IO), Buf(Text), Width(Width), Limit(Limit), Forced(Forced) {}

    bool Run() {
        Done = false;
        Saved = false;
        // A text handed in goes on after its last line, not over it.
        if (Buf.CurY < Buf.LastLine) Buf.CurY = Buf.LastLine;
        // Besides drawing, this sets CurX just behind the current line's text, so typing goes on
        // there.
        FULLREDRAW();
        while (!Done && !S.ShutDown) {
            const uint8_t k = IO.GETKEY();
            if (S.ShutDown) break;
            if (k == 8 || k == 127) {
                Backspace();
            } else if (k == 13) {
                if (Buf.CurY < Buf.Lines) {
                    Buf.CurY++;
                    Buf.CurX = 1;
                    IO.OUTRAW("\r\n");
                }
            } else if (k == 18) {
                FULLREDRAW();
            } else if (k == '/' && Buf.CurX == 1) {
                COMMANDS();
                if (!Done) FULLREDRAW();
            } else if (k >= 32 && k <= 254) {
                Type(k);
            }
        }
        // The text ends at the cursor's line, after an abort or a shutdown as well as after a
        // save.
        Buf.LastLine = Buf.CurY;
        return Saved;
    }

private:
    // Needs CurX above 1. CurX points one past the last character, so it is lowered before the
    // cell is emptied.
    void EraseOne() {
        IO.OUTRAW("\b \b");
        Buf.CurX--;
        if (TAnsiCell* c = Buf.Cell(Buf.CurX, Buf.CurY)) *c = TAnsiCell{0, 0};
    }

    void Backspace() {
        if (Buf.CurX > 1) {
            EraseOne();
            return;
        }
        if (Buf.CurY <= 1) return;
        // A line end is no character in the buffer, so going back also takes the last character of
        // the line above: with "abc" there, CurX becomes 4, and EraseOne leaves "ab" and CurX 3.
        Buf.CurY--;
        IO.PromptInfo[1] = STRI2S(Buf.CurY);
        IO.OUTFULLLN(S.GETPROMPT(165));
        const std::string text = Buf.GETLINETEXT(Buf.CurY);
        IO.OUTRAW(text);
        Buf.CurX = static_cast<uint16_t>(text.size() + 1);
        if (!text.empty()) EraseOne();
    }

    void Type(uint8_t Ch) {
        // With Width 79, the 79th character finds CurX at 79, so the 78 already there are split
        // and the tail opens the next line before the new character is added. On the last line
        // there is nowhere to wrap to, and ADDCHAR alone decides.
        if (Buf.CurY < Buf.Lines && Buf.CurX >= Width) {
            std::string head = Buf.GETLINETEXT(Buf.CurY), tail;
            STRWRAP(head, tail, Buf.CurX - 1);
            if (!tail.empty()) {
                Buf.SETLINETEXT(Buf.CurY, head);
                std::string erase;
                for (std::size_t i = 0; i < tail.size(); ++i) erase += "\b \b";
                IO.OUTRAW(erase);
            }
            Buf.CurY++;
            Buf.SETLINETEXT(Buf.CurY, tail);
            Buf.CurX = static_cast<uint16_t>(tail.size() + 1);
            IO.OUTRAW("\r\n" + tail);
        }
        // Echoed only when ADDCHAR took the character, so that screen and buffer stay alike.
        const bool full = Buf.ADDCHAR(Ch);
        if (!full) IO.OUTRAW(std::string(1, static_cast<char>(Ch)));
    }

    void FULLREDRAW() {
        IO.PromptInfo[1] = STRI2S(Width);
        IO.PromptInfo[2] = STRI2S(Limit);
        IO.OUTFULLLN(S.GETPROMPT(162));
        IO.OUTFULLLN(S.GETPROMPT(163));
        for (int32_t i = 1; i < Buf.CurY; ++i) IO.OUTRAWLN(Buf.GETLINETEXT(i));
        const std::string current = Buf.GETLINETEXT(Buf.CurY);
        IO.OUTRAW(current);
        Buf.CurX = static_cast<uint16_t>(current.size() + 1);
    }

    // Returning with Done still false leads Run to redraw and go on typing, while "continue" asks
    // for another command. Only S sets Saved, so a confirmed abort ends the editor with false.
    void COMMANDS() {
        Done = false;
        Saved = false;
        while (!Done && !S.ShutDown) {
            IO.OUTFULL(S.GETPROMPT(166));
            const uint8_t k = IO.ONEKEY("?ACQRSU", true);
            if (S.ShutDown) return;
            switch (k) {
            case '?':
                IO.OUTFULLLN(S.GETPROMPT(167));
                continue;
            case 'A':
                if (Forced) {
                    IO.OUTFULL(S.GETPROMPT(307));
                    return;
                }
                Done = IO.GETYN(S.GETPROMPT(168), false);
                continue;
            case 'Q':
                QUOTE();
                return;
            case 'S':
                Saved = true;
                Done = true;
                return;
            case 'U':
                MESSAGEUPLOAD();
                return;
            default:  // C and R
                return;
            }
        }
    }

    // Stores a line at the current line and moves on, up to the last line.
    void Store(const std::string& Text) {
        Buf.SETLINETEXT(Buf.CurY, Text);
        if (Buf.CurY < Buf.Lines) Buf.CurY++;
    }

    void QUOTE() {
        std::vector<std::string> lines;
        if (!editor::ReadQuoteFile(lines, 2000, 79)) {
            IO.OUTFULLLN(S.GETPROMPT(158));
            return;
        }
        int first = 0, last = 0;
        if (!editor::AskQuoteRange(lines, first, last)) return;
        for (int n = first; n <= last; ++n) {
            const bool atEnd = Buf.CurY >= Buf.Lines;
            Store(lines[static_cast<std::size_t>(n - 1)]);
            if (atEnd) break;
        }
    }

    void MESSAGEUPLOAD() {
        if (!S.User->ACCESS(BBSCFG.MsgUploadACS.str())) {
            IO.OUTFULLLN(S.GETPROMPT(515));
            return;
        }
        const std::string keep1 = IO.PromptInfo[1].substr(0, 30), keep2 = IO.PromptInfo[2].substr(0, 60);
        Upload();
        IO.PromptInfo[1] = keep1;
        IO.PromptInfo[2] = keep2;
    }

    void Upload() {
        IO.OUTFULL(S.GETPROMPT(352));
        const std::string typed = IO.GETINPUT(70, 70, 11, "");
        if (typed.empty()) return;
        std::string file;
        bool present = false;
        if (S.LocalMode) {
            file = typed.substr(0, 78);
            present = FILEEXIST(file);
        } else {
            // The caller's name is only ever a name inside the temp folder.
            const std::string name = editor::PlainFileName(typed);
            TFileBaseLink* files = S.FileBase;
            if (name.empty() || !files) return;
            // Not cut to a length: a cut path could name a file outside
            // the temp folder (the typed name is at most 70 already).
            file = S.TempPath + name;
            if (files->SELECTPROTOCOL(true, false, ' ') == 'Q' || S.ShutDown) return;
            if (!files->EXECUTEPROTOCOL(1, file, false)) return;
            present = files->DSZSEARCH(JUSTFILE(file));
        }
        if (present) {
            std::ifstream f(file, std::ios::binary);
            std::string line;
            while (std::getline(f, line)) {
                // The file is opened as binary, so the CR of a CR LF pair is still in the line and
                // would be stored as text.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const bool atEnd = Buf.CurY >= Buf.Lines;
                Store(line.substr(0, 78));
                if (atEnd) break;
            }
        }
        DIRCLEAN(S.TempPath, "msgtmp");
    }

    TBBSCore& S;
    TBBSIO& IO;
    TAnsiBuffer& Buf;
    uint8_t Width;
    // Only shown in the prompt; the number of lines is bounded by Buf.Lines.
    int16_t Limit;
    bool Forced;
    bool Done = false;
    bool Saved = false;
};

}  // namespace

bool LINEEDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool, bool Forced, std::string&) {
    // The constructor dereferences SESSION and its IO at once, and an upload dereferences User, so
    // all three must exist first.
    if (!SESSION || !SESSION->IO || !SESSION->User) return false;
    TLineEditor editor(Text, Width, Lines, Forced);
    return editor.Run();
}
