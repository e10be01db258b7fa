// The sysop's ANSI file editor: the full-screen editor in its file mode on
// a buffer this unit makes, the width question, Open and the save form.

#include <algorithm>
#include <memory>

#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

// EDITANSIFILE and OPENFILE both build their buffer with this many lines, and EDITANSIFILE sets
// MaxLines from it, so OPENFILE can swap the buffer without touching MaxLines.
constexpr int32_t FileLines = 1000;
// The configuration editor's scheme the file editor's dialogs are drawn in.
constexpr int16_t FileScheme = 2;

// The values follow the order of the choices "ASCII ANSI Pipe_Code" in the save form, which works
// on the number itself, so the two have to be reordered together.
enum FileType : uint8_t { TypeASCII = 0, TypeANSI = 1, TypePipe = 2 };

// A name as a message box shows it: the message boxes are centred on 80
// columns, so a long path keeps its end behind "..".
std::string ShownName(const std::string& Name) {
    constexpr std::size_t Most = 60;
    // A path of 70 characters loses its first 12: the two dots and the last 58 characters make 60
    // again.
    return Name.size() <= Most ? Name : ".." + Name.substr(Name.size() - (Most - 2));
}

}  // namespace

std::string ANSIEOFMARKER(int Columns) {
    // On 80 columns the marker starts after 36 spaces, on 132 after 62. On 6 columns the sum would
    // be -1, which the cast to an unsigned count would turn into a huge length, hence the floor of
    // 0.
    const int pad = std::max(0, (Columns - 80) / 2 + 36);
    return "|16|08" + std::string(static_cast<std::size_t>(pad), ' ') + "(EOF)|[K";
}

uint8_t GETCOLUMNSIZE() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    const int cols = io ? io->ScreenCols : 80;
    if (cols == 80 || !io) return 80;
    TAnsiListBox list;
    SETTHEMEBOX(nullptr, nullptr, &list, nullptr, nullptr, FileScheme);
    list.Box->Header = " Select ANSI screen size ";
    list.ExitKeys = "\r";
    list.Align = 2;
    list.Bar.Active = 0;
    const std::string separator(1, '\x02');
    list.ADD(separator, 2);
    list.ADD(" 80 Columns", 0);
    if (cols >= 132) list.ADD("132 Columns", 0);
    if (cols >= 160) list.ADD("160 Columns", 0);
    // A screen of 100 columns is offered 80 and 100, one of 140 is offered 80, 132 and 140. The
    // widths 132 and 160 are already in the list by now.
    if (cols != 132 && cols != 160) list.ADD(STRPADL(STRI2S(cols), 3, ' ') + " Columns", 0);
    list.ADD(separator, 2);
    list.OPEN(26, 5, 54, static_cast<uint8_t>(list.Count + 6));
    list.CLOSE();
    int chosen = 0;
    // Current counts from 1, the items from 0. The first three characters of a row hold its width,
    // so " 80 Columns" gives 80.
    if (list.Current >= 1 && list.Current <= list.Count)
        chosen = static_cast<int>(STRS2I(STRSTRIPB(list.Items[static_cast<std::size_t>(list.Current - 1)].Text.substr(0, 3), ' ')));
    // A session that ends while the list waits takes the width every
    // terminal shows.
    return static_cast<uint8_t>(chosen >= 1 && chosen <= AnsiBufferCols ? chosen : 80);
}

bool TEditorANSI::OPENFILE() {
    if (!MayOpen || !Owner) return false;
    std::string chosen;
    CFGSELECTFILE(chosen, 4, 21, FileMask, 1, 1, 1, FileScheme);
    if (chosen.empty() || Owner->ShutDown) return false;
    // The question has to come before FileName and Buffer change, because SAVEFILE writes the
    // current buffer and offers the current name.
    if (Modified && SHOWMSGBOX(1, "Save Changes?", true, -1)) SAVEFILE();
    const uint8_t cols = GETCOLUMNSIZE();
    FileName = chosen;
    Modified = false;
    auto fresh = std::make_unique<TAnsiBuffer>(nullptr, cols, FileLines);
    // The raw pointer is taken while fresh still owns the buffer and moved over before OwnBuffer
    // lets go of the old one, so Buffer does not point at a destroyed object in between.
    Buffer = fresh.get();
    OwnBuffer = std::move(fresh);
    Owner->Template.Texts[5] = ANSIEOFMARKER(cols);
    LineWidth = cols;
    // A file that cannot be read is drawn as a new one.
    if (!Buffer->LOADFILE(FileName, false)) Buffer->ClearScreen = true;
    Buffer->FINDLASTLINE();
    Column = 1;
    Row = 1;
    CurLine = 1;
    TopLine = 1;
    FindLastLine();
    DrawTemplate(false);
    return true;
}

void TEditorANSI::SAVEFILE() {
    if (!Owner) return;
    TAnsiBuffer& b = *Buffer;
    // The extension picks the type the form starts with: "menu.asc" starts as pipe code,
    // "menu.ans" and anything else not beginning with AS as ANSI, in upper or lower case.
    uint8_t type = STRUPPER(JUSTFILEEXT(JUSTFILE(FileName))).rfind("AS", 0) == 0 ? TypePipe : TypeANSI;
    uint8_t lineLength = 0;
    std::string name = FileName;
    // Settings a loaded file brought may lie outside the choices.
    b.AllowAbort = std::min<uint8_t>(b.AllowAbort, 2);
    b.PauseScreen = std::min<uint8_t>(b.PauseScreen, 1);
    b.DisplaySpeed = std::min<uint8_t>(b.DisplaySpeed, 10);

    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "Save File";
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, FileScheme);
    box.OPEN(4, 7, 76, 20);
    // The name can be edited only where opening other files is allowed; otherwise it is just shown
    // and the file is saved under the name it came with.
    if (MayOpen)
        form.ADDSTR('F', " File Name", 10, 9, 23, 9, 11, 50, 250, &name, "");
    else
        WRITEXYPIPE(11, 9, 7, 50, "File Name |08\xB3 |15" + name);
    form.ADDBOL('C', " Clear Screen", 7, 10, 23, 10, 14, 3, &b.ClearScreen, "");
    form.ADDTOG('B', " Allow Abort", 8, 11, 23, 11, 13, 7, 0, 2, "No Yes Default", &b.AllowAbort, "");
    form.ADDTOG('P', " Pause Screen", 7, 12, 23, 12, 14, 7, 0, 1, "No Default", &b.PauseScreen, "");
    form.ADDTOG('D', " Display Speed", 6, 13, 23, 13, 15, 10, 0, 10,
                "Full_Speed 300 1200 2400 4800 9600 19200 28800 38400 57600 115200", &b.DisplaySpeed, "");
    form.ADDTOG('T', " File Type", 10, 14, 23, 14, 11, 9, 0, 2, "ASCII ANSI Pipe_Code", &type, "");
    form.ADDBOL('L', " CRLF at EOF", 8, 15, 23, 15, 13, 3, &b.CRLFAtEOF, "");
    form.ADDBYTE('I', " Line Length", 8, 16, 23, 16, 13, 3, 3, 0, 250, &lineLength, "");
    form.ADDNONE('S', " Save", 6, 18, 23, 18, 6, "");
    form.ADDNONE('A', " Abort Save", 13, 18, 23, 18, 12, "");
    VERTICALLINE(21, 9, 16);
    const char k = form.EXECUTE(true);
    if (k != 'S' || Owner->ShutDown) return box.CLOSE();
    name = STRSTRIPB(name, ' ');
    if (name.empty() || JUSTFILE(name).empty()) {
        SHOWMSGBOX(0, "Invalid file name", false, -1);
        return box.CLOSE();
    }
    if (FILEEXIST(name) && !SHOWMSGBOX(1, "File exists. Overwrite?", false, -1)) return box.CLOSE();
    // EDIT hands the editor's LastLine to the buffer when it ends, so a save in the middle of
    // editing lets the buffer find its last line first.
    b.FINDLASTLINE();
    uint8_t code = 0;
    // The clear-screen choice also asks the ANSI save to compress blank runs.
    if (type == TypeANSI) code = b.SAVEANSI(name, lineLength, b.ClearScreen);
    else if (type == TypePipe) code = b.SAVEPIPE(name, true, false, 0, false);
    else code = b.SAVEASCII(name);
    // Zero means success. On an error Modified and FileName stay as they were, so leaving the
    // editor still asks about the unsaved text.
    if (code != 0) {
        SHOWMSGBOX(0, "Cannot save file (" + STRI2S(code) + ")", false, -1);
    } else {
        SHOWMSGBOX(0, "File saved: " + ShownName(name), false, -1);
        Modified = false;
        FileName = name;
    }
    box.CLOSE();
}

bool EDITANSIFILE(bool SaveScreen, bool Open, const std::string& FileName) {
    if (!SESSION || !SESSION->IO) return false;
    // With Open set a missing file is accepted: LOADFILE then fails and the editor starts on an
    // empty buffer.
    if (!Open && !FILEEXIST(FileName)) return false;
    TBBSIO& io = *SESSION->IO;
    // Drawing needs cursor positioning, which a plain-text caller lacks.
    if (io.Graphics == 0) return false;
    std::unique_ptr<TBUFFERIMAGEREC> image;
    // The picture is taken before GETCOLUMNSIZE, whose list may draw over the caller's screen.
    if (SaveScreen && CONSOLE) {
        image = std::make_unique<TBUFFERIMAGEREC>();
        CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(io.ScreenCols), static_cast<uint8_t>(io.ScreenRows), *image);
    }
    const uint8_t cols = GETCOLUMNSIZE();
    auto text = std::make_unique<TAnsiBuffer>(nullptr, cols, FileLines);
    if (!text->LOADFILE(FileName, false)) text->ClearScreen = true;
    bool result = false;
    {
        TEditorANSI editor(SESSION, "ae", *text);
        // The editor was given a reference to the buffer, and moving the pointer leaves the buffer
        // where it is. From here on it lives as long as the editor, whose block ends before the
        // screen is put back.
        editor.OwnBuffer = std::move(text);
        SESSION->Template.Texts[5] = ANSIEOFMARKER(cols);
        editor.Drawing = true;
        editor.FileMode = true;
        editor.MayOpen = Open;
        editor.FileMask = SESSION->Theme.TextPath.str() + "*.a??";
        editor.FileName = FileName;
        editor.MaxLines = FileLines;
        editor.LineWidth = cols;
        editor.InsertMode = false;
        editor.CurAttr = 7;
        editor.Modified = false;
        result = editor.EDIT();
    }
    io.ANSICOLOR(7);
    if (image) io.REMOTERESTORE(*image);
    io.BUFFLUSH();
    return result;
}
