// TEditorANSI's command menu and upload, key loop and drawing mode
// (BBS_Edit_Ansi).
#include "ui/BBS_Edit_Ansi.h"

#include <algorithm>
#include <cstring>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Edit_Tagline.h"
#include "ui/BBS_Edit_Ansi_Parts.h"

using namespace editparts;

// ===========================================================================
// Command menu and upload

void TEditorANSI::COMMANDMENU() {
    // Only Saved together with Done makes EDIT return true. Done alone leaves the editor without a
    // save, and with neither set the caller goes on editing.
    TBBSIO& io = IO();
    Saved = false;
    Done = false;
    const std::string menu = Tpl(7);
    const std::size_t gap = menu.find(' ');
    // The template text holds the command letters up to its first space and the prompt after it.
    // The slash goes in front, so a text starting "ABC" gives the keys "/ABC", and its second
    // letter is case 3 below.
    const std::string keys = "/" + STRUPPER(menu.substr(0, gap));
    const std::string prompt = gap == std::string::npos ? "" : menu.substr(gap + 1);
    while (!Done && !Owner->ShutDown) {
        io.OUTFULL(prompt);
        // No echo: the key and its line end would scroll the editor's
        // screen from the prompt's row.
        const uint8_t k = io.ONEKEY(keys, false);
        const std::size_t at = keys.find(static_cast<char>(k));
        if (Owner->ShutDown || at == std::string::npos) return;
        switch (at + 1) {
        case 1:
            // A slash typed in column 1 opens this menu, so a second slash is the way to get the
            // character itself into that column.
            TYPECHAR('/', true);
            return;
        case 2:
            io.OUTTEMPLATELN(Tpl(8));
            // This is the one choice that goes round the loop again; the others return to the
            // editor.
            continue;
        case 3:
            if (Forced) io.OUTFULL(Tpl(9));
            else Done = io.GETYN(Tpl(10), false);
            return;
        case 4:
            return;
        case 5:
            Drawing = true;
            // Drawing works in overwrite mode. The user's own mode is kept here and comes back
            // when drawing ends.
            SavedInsert = InsertMode;
            InsertMode = false;
            return;
        case 6:
            io.OUTFILE("msg_editor_help", true, 0, false, false, true);
            return;
        case 7:
            if (Owner->User->ThisUser.UseQuoteWin) QUOTEWINDOW();
            else QUOTE();
            return;
        case 8:
            Saved = true;
            Done = true;
            return;
        case 9: {
            io.OUTFULL(Tpl(11));
            const std::string s = io.GETINPUT(60, 70, 11, Title);
            // An empty answer keeps the old title.
            if (!s.empty()) Title = s;
            io.PromptInfo[2] = STRSTRIPPIPE(Title);
            return;
        }
        case 10:
            MESSAGEUPLOAD();
            return;
        case 11:
            if (Owner->Msgs && Owner->Msgs->Editing) {
                Done = io.GETYN(Tpl(18), false);
                // The request is what tells a kept draft from an abandoned text, since EDIT
                // returns false for both. EDIT clears it when it starts.
                Owner->Msgs->DraftRequest = Done ? 1 : 0;
            }
            return;
        case 12: {
            const std::string tag = Tpl(19);
            const std::size_t sp = tag.find(' ');
            // At most four letters count, and the place of the one typed, 0 to 3, is the value
            // stored. APPLYTAGLINE treats anything above 3 as 0.
            const std::string letters = STRUPPER(tag.substr(0, sp)).substr(0, 4);
            io.OUTFULL(sp == std::string::npos ? "" : tag.substr(sp + 1));
            if (letters.empty()) return;
            const uint8_t t = io.ONEKEY(letters, true);
            const std::size_t pos = letters.find(static_cast<char>(t));
            if (pos != std::string::npos && !Owner->ShutDown)
                Owner->User->ThisUser.UseTagLines = static_cast<uint8_t>(pos);
            return;
        }
        default:
            return;
        }
    }
}

// Fetches a file, typed as a path in local mode and received through a transfer protocol
// otherwise, loads it into a buffer of its own and appends its lines to the text being edited.
void TEditorANSI::MESSAGEUPLOAD() {
    TBBSIO& io = IO();
    TBBSCore& s = *Owner;
    if (!s.User->ACCESS(BBSCFG.MsgUploadACS.str())) {
        io.OUTTEMPLATELN(Tpl(12));
        return;
    }
    const std::string keep1 = io.PromptInfo[1].substr(0, 30), keep2 = io.PromptInfo[2].substr(0, 60);
    const std::string action = s.NodeInfo.Action.str();  // 40 at most already
    // The node's action goes back as soon as the transfer part ends, the
    // prompt values at the very end; both however the upload ends.
    auto restoreAction = [&]() {
        // The comparison lets this run twice: after the transfer it resets the action, and the
        // later call from restore() then finds nothing to do.
        if (s.NodeInfo.Action.str() != action) SETNODEACTION(action, true);
    };
    auto restore = [&]() {
        restoreAction();
        io.PromptInfo[1] = keep1;
        io.PromptInfo[2] = keep2;
    };
    TFileBaseLink* files = s.FileBase;
    std::string file;
    bool present = false;
    if (s.LocalMode) {
        io.OUTFULL(Tpl(13));
        file = io.GETINPUT(70, 70, 11, "");
        if (file.empty()) return restore();
        present = FILEEXIST(file);
    } else {
        if (!files) return restore();
        const char p = files->SELECTPROTOCOL(true, false, ' ');
        if (p == 'Q' || s.ShutDown) return restore();
        if (files->CurrentProtocol.Batch) {
            if (!files->EXECUTEPROTOCOL(0, s.TempPath, false)) return restore();
            // A batch transfer brings the file name along, so it is read afterwards, and just the
            // first file is used. The other protocols need the name before they start.
            const std::string name = editor::PlainFileName(files->DSZGETFIRSTFILE());
            file = name.empty() ? "" : s.TempPath + name;
            present = !file.empty() && FILEEXIST(file);
        } else {
            io.OUTFULL(Tpl(13));
            const std::string name = editor::PlainFileName(io.GETINPUT(70, 70, 11, ""));
            if (name.empty()) return restore();
            file = s.TempPath + name;
            if (!files->EXECUTEPROTOCOL(1, file, false)) return restore();
            present = files->DSZSEARCH(name);
        }
    }
    restoreAction();
    if (present) {
        TAnsiBuffer loaded(&s, 80, 1000);
        loaded.LOADFILE(file, false);
        loaded.FINDLASTLINE();
        Buffer->FINDLASTLINE();
        FindLastLine();
        // A blank last line is filled by the first loaded line; otherwise the loaded text starts
        // on the line after it.
        int32_t to = Blank(LastLine, LineWidth) ? LastLine : LastLine + 1;
        // Lines that do not fit below MaxLines are left out without a message.
        for (int32_t n = 1; n <= loaded.LastLine && to <= MaxLines; ++n, ++to) {
            Line(to) = loaded.Data[static_cast<std::size_t>(n - 1)];
            Wrap(to) = loaded.LineWrap[static_cast<std::size_t>(n - 1)];
        }
        Modified = true;
        FindLastLine();
        // The buffer keeps a last line of its own, which has to follow the appended text.
        Buffer->LastLine = static_cast<uint16_t>(LastLine);
    }
    DIRCLEAN(s.TempPath, "msgtmp");
    restore();
}

// ===========================================================================
// Key loop

uint8_t TEditorANSI::Key(bool& Extended, bool Suggest) {
    TBBSIO& io = IO();
    io.BUFFLUSH();
    Owner->InputTimer = TIMERSECONDS();
    // 255 stands for no key. It is also what the caller gets when the session ends or there is no
    // keyboard, so callers check ShutDown before they use the result.
    uint8_t key = 255;
    bool suggested = false;
    // Cleared before the wait and read after it, so the flag belongs to the key returned and not
    // to an earlier one.
    io.IsArrow = 0;
    while (key == 255 && !Owner->ShutDown) {
        const int32_t now = TIMERSECONDS();
        // Stuffed keys come before the keyboard and skip the once-a-second work.
        if (io.KeyStuffed && io.TAKESTUFFEDKEY(key)) break;
        // Time-outs and node messages once a second.
        if (const uint32_t tick = io.POLLTICK(); tick != io.LastPollSecond) {
            io.LastPollSecond = tick;
            if (io.GetKeyHook) io.GetKeyHook(io.GetKeyHookData, false);
            if (io.DOINPUTEVENTS(key, now)) break;
        }
        if (!KEYBOARD) break;
        // The wait is kept to half a second or less, so that a shutdown and the events above are
        // noticed while nobody types.
        key = io.INKEY(static_cast<int32_t>(std::min<uint32_t>(500, io.PollMs)));
        // Half a second without a key: the suggestion line, once per key.
        if (key == 255 && Suggest && !suggested && SuggestDelay) {
            suggested = true;
            AUTOSUGGEST();
        }
    }
    Extended = io.IsArrow != 0;
    return key;
}

void TEditorANSI::DoKey(uint8_t Ch, bool Extended) {
    if (Extended) {
        switch (Ch) {
        case keyHome: Column = 1; break;
        case keyUp: LineUp(false); break;
        case keyPgUp: PageUp(); break;
        case keyLeft:
            if (Column > 1) --Column;
            else LineUp(true);
            break;
        case keyRight:
            // The cursor may stand one column behind the text, where typing appends. From there
            // the right arrow goes on to the next line.
            if (Column <= LineLen) ++Column;
            else LineDown(true);
            break;
        case keyEnd: Column = static_cast<uint8_t>(LineLen + 1); break;
        case keyDown: if (CurLine < LastLine) LineDown(false); break;
        case keyPgDn: PageDown(); break;
        case keyInsert:
            InsertMode = !InsertMode;
            InsertIndicator();
            break;
        case keyDelete: DELETECHAR(); break;
        default:
            if (Drawing && Ch >= keyF1 && Ch <= keyF10)
                TYPECHAR(GLYPHTYPESTR[static_cast<std::size_t>(GlyphSet - 1)][static_cast<std::size_t>(Ch - keyF1)], true);
            break;
        }
        return;
    }
    if (Drawing && GlyphKeys && Ch >= '0' && Ch <= '9') {
        // The digits follow the keyboard row: 1 gives the first glyph, 9 the ninth and 0 the
        // tenth.
        TYPECHAR(GLYPHTYPESTR[static_cast<std::size_t>(GlyphSet - 1)][static_cast<std::size_t>(Ch == '0' ? 9 : Ch - '1')], true);
        return;
    }
    // This has to be tested before the drawing menu below, which also answers to key 26. In file
    // mode that key shows the help, while 1 and 27 still open the menu.
    if (FileMode && Ch == 26) {
        TBBSIO& io = IO();
        // The help waits for a key typed once it is shown.
        const std::string typed = io.TAKETYPEDAHEAD();
        io.OUTFILE("ansieditor", false, 0, false, false, true);
        io.BUFFLUSH();
        io.GETKEY();
        io.GIVEBACK(typed);
        DrawTemplate(false);
        CurAttr = TextAttr;
        return;
    }
    if (Drawing && (Ch == 1 || Ch == 26 || Ch == 27)) {
        // Only the file editor's confirmed quit answers true.
        if (DRAWMENU()) Saved = Done = true;
        return;
    }
    switch (Ch) {
    case 2:
        if (Drawing) BLOCKOPS();
        else REFORMAT();
        break;
    case 6: Column = 1; break;
    case 7: Column = static_cast<uint8_t>(LineLen + 1); break;
    case 8: BACKSPACE(); break;
    case 9: TAB(); break;
    case 11: CUTLINE(); break;
    case 13: ENTER(); break;
    case 15:
        if (FileMode) {
            OPENFILE();
        } else {
            IO().OUTFILE("msg_editor_help", true, 0, false, false, true);
            DrawTemplate(false);
        }
        break;
    case 17:
        if (!Drawing) {
            if (Owner->User->ThisUser.UseQuoteWin) QUOTEWINDOW();
            else QUOTE();
            DrawTemplate(false);
        }
        break;
    case 20:
        if (!FileMode) {
            CurAttr = TextAttr;
            if (!Drawing) {
                // Going into drawing mode stores the insert mode and turns it off; coming back
                // restores it.
                SavedInsert = InsertMode;
                InsertMode = false;
            } else {
                InsertMode = SavedInsert;
            }
            Drawing = !Drawing;
            DrawTemplate(false);
            if (!Drawing) CurAttr = TextAttr;
        }
        break;
    case 19:
        if (FileMode) SAVEFILE();
        break;
    case 21: PASTE(); break;
    case 22:
        InsertMode = !InsertMode;
        InsertIndicator();
        break;
    case 23: SUGGESTWORD(); break;
    case 24:
        // Leaving by Ctrl-X is never a confirmed quit: the result stays false.
        if (FileMode) {
            if (Modified && !SHOWMSGBOX(1, "Exit without save?", false, -1)) SAVEFILE();
            Done = true;
        }
        break;
    case 25: DELETELINE(); break;
    case 26:
    case 27:
        // The message commands do not apply to a file. While drawing, these two keys have already
        // been handled above.
        if (FileMode) break;
        COMMANDMENU();
        // The menu has written over the screen, which needs a new drawing only if editing goes on.
        if (!Saved && !Done) DrawTemplate(false);
        CurAttr = TextAttr;
        break;
    default:
        if (Ch < 32 || Ch == 255) break;
        // A full line without a space offers the word wrap no place to break, so Enter makes the
        // new line first and the character is typed after it.
        if (!Drawing && LineLen >= WinWidth && InsertMode) {
            const TAnsiLine& l = Line(CurLine);
            bool space = false;
            for (int i = 0; i < WinWidth && !space; ++i) space = l[static_cast<std::size_t>(i)].Ch == ' ';
            if (!space) {
                ENTER();
                TYPECHAR(Ch, true);
                break;
            }
        }
        if (Column == 1 && Ch == '/' && !Drawing) {
            COMMANDMENU();
            if (!Saved && !Done) DrawTemplate(false);
        } else {
            TYPECHAR(Ch, true);
        }
        break;
    }
}

// Runs the editor until a command sets Done or the session ends. The caller sets up the buffer,
// mode and limits beforehand; the limits are brought into range here because lines and cells are
// later addressed by them without a further check.
bool TEditorANSI::EDIT() {
    if (!Owner || !Owner->IO || Buffer->Lines < 1) return false;
    TBBSIO& io = *Owner->IO;
    // The caller's line limit may exceed the buffer it gave.
    MaxLines = static_cast<uint16_t>(std::clamp<int32_t>(MaxLines, 1, Buffer->Lines));
    LineWidth = static_cast<uint8_t>(std::clamp<int>(LineWidth, 1, AnsiBufferCols));
    // Each line needs its wrap flag, so a buffer with fewer flags than lines is turned away before
    // anything is drawn.
    if (Buffer->LineWrap.size() < static_cast<std::size_t>(Buffer->Lines)) return false;
    SavedArrow = io.AllowArrow != 0;
    const uint8_t keptArrow = io.AllowArrow;
    QuoteTop = 1;
    QuoteBar = 0;
    Saved = false;
    Done = false;
    if (Owner->Msgs) Owner->Msgs->DraftRequest = 0;
    DrawTemplate(true);
    while (!Done && !Owner->ShutDown) {
        PlaceCursor();
        // Without a delay the suggestions are refreshed before each key; with one, Key shows them
        // after a pause in typing.
        if (!SuggestDelay) AUTOSUGGEST();
        bool ext = false;
        const uint8_t k = Key(ext, true);
        if (Owner->ShutDown) break;
        if (k == 255 && !ext) continue;
        DoKey(k, ext);
    }
    FindLastLine();
    // Comes after the last line is found, since the tagline is chosen only while there is still a
    // line free below MaxLines.
    APPLYTAGLINE();
    io.AllowArrow = keptArrow;
    Buffer->LastLine = static_cast<uint16_t>(LastLine);
    io.ANSIGOTOXY(1, io.ScreenRows);
    io.BUFFLUSH();
    return Saved;
}

void TEditorANSI::APPLYTAGLINE() {
    RECUSER& u = Owner->User->ThisUser;
    if (u.UseTagLines > 3) u.UseTagLines = 0;
    TMsgBaseLink* m = Owner->Msgs;
    // A tagline belongs to a message that is being saved, so a file, an abandoned text or a
    // closing session gets none.
    if (!m || m->NoTagline || m->NoMsgMark || !Saved || FileMode || Owner->ShutDown) return;
    if (u.UseTagLines == 1 || LastLine >= MaxLines) return;
    m->Tagline = tagline::CHOOSE(*Owner);
}

// ===========================================================================
// Drawing mode

void TEditorANSI::DRAWSTATUS() {
    // The key legend is placed from the right: it starts in column 41 when the buffer is 80 wide
    // and in column 93 when it is 132 wide.
    const int b = Buffer->Width;
    const auto& set = GLYPHTYPESTR[static_cast<std::size_t>(std::clamp<int>(GlyphSet, 1, 13) - 1)];
    // The F in front tells that the function keys type the glyphs. It is left out when the plain
    // digits do.
    std::string legend = GlyphKeys ? "" : "|00|23F";
    for (int n = 1; n <= 10; ++n) {
        // The tenth glyph is labelled 0, matching the key that DoKey maps to it.
        legend += "|00|23" + STRI2S(n % 10) + "|15" + std::string(1, static_cast<char>(set[static_cast<std::size_t>(n - 1)]));
        if (n < 10) legend += " ";
    }
    WRITEXYPIPE(1, 1, 7, static_cast<int16_t>(b - 80 + 41),
                std::string("|08[|15X|08:    |15Y|08:    ]      [   ] [|07") + (GlyphKeys ? "GLYPHS" : "NORMAL") + "|08]");
    WRITEXYPIPE(static_cast<uint16_t>(b - 80 + 41), 1, 8, 0, "<|07^Z|08/|15Help|08> " + legend);
    WRITEXY(16, 1, CurAttr, "ATTR");
    InsertIndicator();
}

// Edits copies of the colours and returns true just for a quit from file mode, either with nothing
// modified or after the user confirmed it. Quitting in message mode turns Drawing off and returns
// false, so the editor goes on with the text.
bool TEditorANSI::DRAWMENU() {
    TBBSIO& io = IO();
    // The low four bits are the foreground and the rest the background: attribute 31 is foreground
    // 15 on background 1. The two are put together again after the loop.
    int fg = CurAttr & 15, bg = CurAttr >> 4;
    bool onFg = true;
    std::string digits;
    const uint8_t keptAttr = CurAttr, keptSet = GlyphSet;
    const bool keptKeys = GlyphKeys;
    bool result = false, upload = false, opened = false;

    TAnsiMenuBox box;
    box.Frame = 2;
    box.Attr1 = box.Attr2 = box.Attr3 = box.Attr4 = 8;
    box.ThreeD = false;
    box.Shadow = false;
    box.HeaderAttr = 95;
    box.Header = " Draw Menu (ESC/Close) ";
    box.OPEN(10, 7, 71, 19);

    auto setEntry = [&](int N) {
        const bool cur = N == GlyphSet;
        std::string t(1, static_cast<char>((cur ? 'A' : 'a') + N - 1));
        t += ". ";
        for (const uint8_t c : GLYPHTYPESTR[static_cast<std::size_t>(N - 1)]) t += static_cast<char>(c);
        // The sets fill two columns from left to right: set 4 stands at column 56 in row 10, set
        // 13 at column 39 in row 15. The current one is shown bright and with a capital letter.
        WRITEXY(static_cast<uint16_t>(N % 2 ? 39 : 56), static_cast<uint16_t>(9 + (N - 1) / 2), cur ? 15 : 8, t);
    };
    auto keysLine = [&]() {
        WRITEXYPIPE(56, 17, 15, 13, std::string("# |07Keys |15") + (GlyphKeys ? "Glyphs" : "Normal"));
    };
    auto colours = [&]() {
        WRITEXY(20, 16, static_cast<uint16_t>(bg * 16 + fg), " color ");
        WRITEXY(16, 16, 15, STRPADL(STRI2S(fg), 2, '0'));
        WRITEXY(32, 16, 15, STRPADL(STRI2S(bg), 2, '0'));
        WRITEXY(16, 11, 7, std::string(16, ' '));
        // The caret stands under the palette block of the chosen colour, so the blocks have to
        // start in the same column, 16.
        WRITEXY(static_cast<uint16_t>(16 + fg), 11, 7, "^");
        WRITEXY(16, 14, 7, std::string(16, ' '));
        WRITEXY(static_cast<uint16_t>(16 + bg), 14, 7, "^");
    };
    auto marker = [&]() {
        WRITEXY(14, 9, 7, onFg ? ">>" : "  ");
        WRITEXY(14, 12, 7, onFg ? "  " : ">>");
    };
    auto showDigits = [&]() { WRITEXY(onFg ? 16 : 32, 16, 112, STRPADR(digits, 2, ' ')); };

    WRITEXY(19, 9, 7, "Foreground");
    WRITEXY(19, 12, 7, "Background");
    // A light shade, then colour n's full block at column 16 + n.
    std::string pal = "\xB0";
    for (int n = 1; n <= 15; ++n) pal += "|" + STRPADL(STRI2S(n), 2, '0') + "\xDB";
    WRITEXYPIPE(16, 10, 8, 16, pal);
    WRITEXYPIPE(16, 13, 8, 16, pal);
    WRITEXYPIPE(13, 16, 7, 3, "FG|08:");
    WRITEXYPIPE(29, 16, 7, 3, "BG|08:");
    if (FileMode) {
        if (MayOpen) WRITEXYPIPE(39, 17, 15, 11, "O |07Open File");
        WRITEXYPIPE(39, 18, 15, 11, "|15S |07Save File");
    } else {
        WRITEXYPIPE(39, 18, 15, 14, "U |07Upload ANSI");
    }
    WRITEXYPIPE(56, 18, 15, 14, "Q |07Quit Drawing");
    for (int n = 1; n <= 13; ++n) setEntry(n);
    keysLine();
    colours();
    marker();

    // A typed colour above 15 would spill into the background and blink bits.
    auto take = [&](int& Field) {
        if (digits.empty()) return;
        const int v = static_cast<int>(STRS2I(digits));
        if (v >= 0 && v <= 15) Field = v;
    };
    bool leave = false;
    while (!leave && !Owner->ShutDown) {
        io.BUFFLUSH();
        bool ext = false;
        uint8_t k = Key(ext);
        if (Owner->ShutDown) break;
        // Key can come back without a key, which must not count as input.
        if (k == 255 && !ext) continue;
        const std::string before = digits;
        if (ext) {
            switch (k) {
            case keyUp:
            case keyDown:
                onFg = !onFg;
                digits.clear();
                marker();
                break;
            case keyLeft:
            case keyRight: {
                int& f = onFg ? fg : bg;
                // Adding 15 steps back by one without going negative: from 0 it leads to 15, and
                // from 15 the right arrow leads to 0.
                f = (f + (k == keyRight ? 1 : 15)) % 16;
                digits.clear();
                colours();
                break;
            }
            default: break;
            }
        } else {
            // Letters count as capitals from here on. The set letters A to M do not collide with
            // the commands O, Q, S, U and X.
            if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 32);
            switch (k) {
            case 8:
            case 127:
                if (!digits.empty()) digits.pop_back();
                break;
            case 9: {
                const int old = GlyphSet;
                // Tab goes round: after set 13 comes set 1.
                GlyphSet = static_cast<uint8_t>(GlyphSet % 13 + 1);
                setEntry(old);
                setEntry(GlyphSet);
                break;
            }
            case 13:
                // Enter takes the typed foreground and moves on to the background. There it takes
                // the typed number and closes the menu, or goes back to the foreground if nothing
                // was typed.
                if (onFg) {
                    take(fg);
                    onFg = false;
                } else if (!digits.empty()) {
                    take(bg);
                    leave = true;
                } else {
                    onFg = true;
                }
                digits.clear();
                colours();
                marker();
                break;
            case 27: leave = true; break;
            case '#':
                GlyphKeys = !GlyphKeys;
                keysLine();
                break;
            case 'Q':
            case 'X':
                if (FileMode) {
                    result = true;
                    if (Modified) result = SHOWMSGBOX(1, "Exit without save?", false, -1);
                } else {
                    Drawing = false;
                    InsertMode = SavedInsert;
                }
                leave = true;
                break;
            case 'O':
                if (FileMode && MayOpen) {
                    // A cancelled selection leaves opened false, so the screen under the box is
                    // still restored below.
                    opened = OPENFILE();
                    leave = true;
                }
                break;
            case 'S':
                if (FileMode) {
                    SAVEFILE();
                    leave = true;
                }
                break;
            case 'U':
                if (!FileMode) {
                    upload = true;
                    leave = true;
                }
                break;
            default:
                // Two digits are enough for 0 to 15; a third is ignored.
                if (k >= '0' && k <= '9' && digits.size() < 2) {
                    digits += static_cast<char>(k);
                } else if (k >= 'A' && k <= 'M') {
                    const int old = GlyphSet;
                    GlyphSet = static_cast<uint8_t>(k - 'A' + 1);
                    setEntry(old);
                    setEntry(GlyphSet);
                }
                break;
            }
        }
        if (digits != before) showDigits();
    }
    // An opened file has drawn its own screen: what lay under the box is gone.
    if (!opened) box.CLOSE();
    // The buffer's colour shows in its cells (HASCOLOR) once one is typed.
    CurAttr = static_cast<uint8_t>(bg * 16 + fg);
    // Decides how much to redraw: the status row after an opened file or a changed colour or glyph
    // setting, the full screen after an upload or after leaving drawing mode, and nothing if all
    // stayed the same.
    if (opened) {
        DRAWSTATUS();
    } else if (upload) {
        io.ANSICOLOR(7);
        io.ANSICLEAR();
        MESSAGEUPLOAD();
        DrawTemplate(false);
    } else if (!Drawing) {
        DrawTemplate(false);
    } else if (CurAttr != keptAttr || GlyphSet != keptSet || GlyphKeys != keptKeys) {
        DRAWSTATUS();
    }
    return result;
}

// Marks a block from the cursor to the right and down, then fills it or centres its text. The
// screen picture taken first serves both to show the marking and to undo it.
void TEditorANSI::BLOCKOPS() {
    TBBSIO& io = IO();
    if (!CONSOLE) return;
    const int width = std::min<int>(Buffer->Width, io.ScreenCols);
    auto saved = std::make_unique<TBUFFERIMAGEREC>();
    CONSOLE->GETSCREENIMAGE(1, 2, static_cast<uint8_t>(width), static_cast<uint8_t>(io.ScreenRows - 1), *saved);
    auto message = [&](const std::string& T) {
        io.ANSIGOTOXY(1, 1);
        io.ANSICOLOR(14);
        // The colour codes take no room on the screen, so the centring measures the text without
        // them.
        const int len = static_cast<int>(STRSTRIPPIPE(T).size());
        io.OUTFULL(std::string(static_cast<std::size_t>(std::max(0, (width - len) / 2)), ' ') + T);
        io.ANSICLREOL();
    };
    auto restore = [&]() {
        io.REMOTERESTORE(*saved);
        DRAWSTATUS();
    };
    // The block starts as the single cell under the cursor. Its left and top edges stay fixed
    // while the keys move the right and bottom ones.
    int left = Column, right = Column, first = Row, last = Row;
    auto show = [&]() {
        // The marking goes into a fresh copy each time, so cells that drop out of a shrinking
        // block get their own colours back.
        auto copy = std::make_unique<TBUFFERIMAGEREC>(*saved);
        for (int r = first; r <= last; ++r)
            for (int c = left; c <= right; ++c) {
                // Block positions count from 1 inside the window: column 1 is screen column WinX1.
                // Cells outside the picture are skipped, as the array has no place for them.
                const int x = WinX1 + c - 1, y = WinY1 + r - 1;
                if (x >= 1 && x <= kMaxScreenCols && y >= 1 && y <= kMaxScreenRows)
                    copy->Data[y - 1][x - 1].Attr = 93;
            }
        io.REMOTERESTORE(*copy);
        io.BUFFLUSH();
    };
    message("Select block with arrows keys: [|15ENTER|14] when done, [|15ESCAPE|14] to abort");
    show();
    bool accepted = false;
    while (!Owner->ShutDown) {
        bool ext = false;
        const uint8_t k = Key(ext);
        if (Owner->ShutDown || !KEYBOARD) break;
        if (!ext) {
            if (k == 13) {
                accepted = true;
                break;
            }
            if (k == 27) break;
            continue;
        }
        switch (k) {
        case keyHome: right = left; break;
        case keyUp: if (last > first) --last; break;
        case keyLeft: if (right > left) --right; break;
        case keyRight: if (right < WinWidth) ++right; break;
        case keyEnd: right = WinWidth; break;
        // The block can grow down to the last used line, but not beyond the window.
        case keyDown: if (last < WinHeight && TopLine + last - 1 < LastLine) ++last; break;
        default: break;
        }
        show();
    }
    if (!accepted) return restore();
    message("Block operation: |15C|14opy/Move, |15F|14ill, ce|15N|14ter, |15Q|14uit? ");
    const uint8_t op = io.ONEKEY("CFNQ", false);
    if (Owner->ShutDown || op == 'C' || op == 'Q' || (op != 'F' && op != 'N')) return restore();
    auto redraw = [&]() {
        for (int r = first; r <= last; ++r) DrawLine(r);
        DRAWSTATUS();
    };
    if (op == 'F') {
        message("Fill with: |15C|14haracter, |15A|14ttribute, |15B|14oth, |15N|14ew Attribute, |15Q|14uit? ");
        const uint8_t how = io.ONEKEY("ABCNQ", false);
        if (Owner->ShutDown || how == 'Q' || std::string("ABCN").find(static_cast<char>(how)) == std::string::npos)
            return restore();
        // Only the choice N asks for an attribute; the others work with the current drawing
        // colour.
        const uint8_t attr = how == 'N' ? SELECTATTRIBUTE(CurAttr, 2) : CurAttr;
        uint8_t ch = 0;
        if (how == 'B' || how == 'C') {
            message("Enter fill character, or [|15ESCAPE|14] to abort: ");
            while (!Owner->ShutDown) {
                bool ext = false;
                const uint8_t k = Key(ext);
                if (!KEYBOARD) break;
                if (ext) continue;
                if (k == 27) break;
                if (k >= 32 && k <= 254) {
                    ch = k;
                    break;
                }
            }
            // A character typed above is at least 32, so 0 means that the entry was given up.
            // Nothing has been changed up to here.
            if (ch == 0) return restore();
        }
        Modified = true;
        for (int r = first; r <= last; ++r) {
            const int32_t n = TopLine + r - 1;
            if (n < 1 || n > Buffer->Lines) continue;
            for (int c = left; c <= right && c <= AnsiBufferCols; ++c) {
                TAnsiCell& cell = Line(n)[static_cast<std::size_t>(c - 1)];
                if (how != 'C') {
                    cell.Attr = attr;
                    // An empty cell becomes a space, so that it counts as text and carries its new
                    // colour.
                    if (cell.Ch == 0) cell.Ch = ' ';
                }
                if (how == 'B' || how == 'C') cell.Ch = ch;
                // A character fill may reach cells that were never given an attribute; they get 7
                // instead of black on black.
                if (cell.Attr == 0) cell.Attr = 7;
            }
        }
        // The fill may have put text into lines that were empty, so the last line is counted
        // again.
        FindLastLine();
        return redraw();
    }
    // ceNter: each line's text within the block's columns.
    const int lineEnd = std::min<int>(Buffer->Width, AnsiBufferCols);
    for (int r = first; r <= last; ++r) {
        const int32_t n = TopLine + r - 1;
        if (n < 1 || n > Buffer->Lines) continue;
        TAnsiLine& l = Line(n);
        auto filled = [&](int c) { return l[static_cast<std::size_t>(c - 1)].Ch != 0 && l[static_cast<std::size_t>(c - 1)].Ch != ' '; };
        int from = 0, to = 0;
        for (int c = left; c <= right && !from; ++c)
            if (filled(c)) from = c;
        // A line with nothing but spaces in the block has nothing to centre and stays untouched.
        if (!from) continue;
        for (int c = right; c >= from && !to; --c)
            if (filled(c)) to = c;
        Modified = true;
        // In a block from column 10 to 29, a text in columns 12 to 17 leaves 14 free columns, so 7
        // belong on its left. It has 2, giving a shift of 5 to columns 17 to 22. An odd rest puts
        // the extra column on the left, and a negative result means a move to the left.
        const int shift = ((right - left + 1) - (to - from + 1) + 1) / 2 - (from - left);
        auto insertAt = [&](int c) {
            // Copies from the line's end backwards so that no cell is overwritten before it has
            // moved on; the last cell of the line falls off.
            for (int i = lineEnd; i > c; --i) l[static_cast<std::size_t>(i - 1)] = l[static_cast<std::size_t>(i - 2)];
            l[static_cast<std::size_t>(c - 1)] = TAnsiCell{' ', CurAttr};
        };
        for (int i = 0; i < shift; ++i) insertAt(left);
        for (int i = 0; i < -shift; ++i) {
            for (int c = left; c < lineEnd; ++c) l[static_cast<std::size_t>(c - 1)] = l[static_cast<std::size_t>(c)];
            l[static_cast<std::size_t>(lineEnd - 1)] = TAnsiCell{0, 0};
            // A cell was taken out at the left edge, and the space put in at the right edge brings
            // the text behind the block back to its old columns.
            insertAt(right);
        }
        TrimRight(l, lineEnd);
    }
    redraw();
}
