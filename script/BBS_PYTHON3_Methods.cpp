#include "script/BBS_PYTHON3_Methods.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/M_CRYPT.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "script/BBS_PYTHON3.h"
#include "script/BBS_PYTHON3_Records.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

// Every method parses its arguments first: a failed parse returns at once,
// so the script gets the TypeError the library has set. Once the session is
// ending (the caller hung up, the time ran out) a method that talks to the
// caller raises SystemExit, which ends the script quietly: a script waiting
// for keys in a loop would otherwise spin on the "no key" answer and keep
// the node from ending. shutdown() and the log methods still answer, for a
// script that tidies up.

namespace {

TPythonEngine& E() { return PYTHONENGINE(); }
PyObject* None() { return E().Py_BuildValue(""); }
PyObject* Bool(bool Value) { return E().PyBool_FromLong(Value ? 1 : 0); }
PyObject* Long(long Value) { return E().Py_BuildValue("l", Value); }
PyObject* Str(const std::string& Text) { return PYFROMSTRING(E(), Text); }

TBBSIO* IO() { return SESSION ? SESSION->IO : nullptr; }
TBBSUser* User() { return SESSION ? SESSION->User : nullptr; }

bool Ending() {
    if (!SESSION || !SESSION->ShutDown) return false;
    E().PyErr_SetString(*E().PyExc_SystemExit, "the session is ending");
    return true;
}

#define PARSE_ALWAYS(...) \
    if (!E().PyArg_ParseTuple(Args, __VA_ARGS__)) return nullptr
#define PARSE(...) \
    if (Ending() || !E().PyArg_ParseTuple(Args, __VA_ARGS__)) return nullptr
#define METHOD(name) PyObject* M_##name(PyObject*, PyObject* Args)

// A text argument in CP437.
struct TText {
    const char* Raw = nullptr;
    std::string str() const { return PYTOSTRING(Raw); }
};

// ---- Output ----------------------------------------------------------------

template <void (TBBSIO::*Out)(const std::string&)>
PyObject* WriteWith(PyObject* Args) {
    TText t;
    PARSE("s", &t.Raw);
    if (TBBSIO* io = IO()) (io->*Out)(t.str());
    return None();
}

METHOD(write) { return WriteWith<&TBBSIO::OUTFULL>(Args); }
METHOD(writeln) { return WriteWith<&TBBSIO::OUTFULLLN>(Args); }
METHOD(pwrite) { return WriteWith<&TBBSIO::OUTPIPE>(Args); }
METHOD(pwriteln) { return WriteWith<&TBBSIO::OUTPIPELN>(Args); }
METHOD(rwrite) { return WriteWith<&TBBSIO::OUTRAW>(Args); }
METHOD(rwriteln) { return WriteWith<&TBBSIO::OUTRAWLN>(Args); }

// showfile(name, paging, onlynew, abort allowed, display codes)
METHOD(showfile) {
    TText name;
    int paging = 0, onlyNew = 0, abortOk = 0, codes = 0;
    PARSE("siiii", &name.Raw, &paging, &onlyNew, &abortOk, &codes);
    TBBSIO* io = IO();
    return Bool(io && io->OUTFILE(name.str(), paging != 0, 0, onlyNew != 0, abortOk != 0, codes != 0));
}

METHOD(gotoxy) {
    int x = 0, y = 0;
    PARSE("ii", &x, &y);
    if (TBBSIO* io = IO()) io->ANSIGOTOXY(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    return None();
}

METHOD(wherex) {
    PARSE("");
    return Long(CONSOLE ? CONSOLE->CursorX : 1);
}
METHOD(wherey) {
    PARSE("");
    return Long(CONSOLE ? CONSOLE->CursorY : 1);
}
METHOD(textattr) {
    PARSE("");
    return Long(CONSOLE ? CONSOLE->TextAttr : 7);
}

METHOD(textcolor) {
    long attr = 0;
    PARSE("l", &attr);
    if (TBBSIO* io = IO()) io->ANSICOLOR(static_cast<uint8_t>(attr));
    return None();
}

METHOD(charxy) {
    long x = 0, y = 0;
    PARSE("ll", &x, &y);
    uint8_t ch = ' ', attr = 7;
    if (CONSOLE && x >= 1 && x <= kMaxScreenCols && y >= 1 && y <= kMaxScreenRows) {
        ch = CONSOLE->Buffer[y - 1][x - 1].Ch;
        attr = CONSOLE->Buffer[y - 1][x - 1].Attr;
    }
    return E().Py_BuildValue("NB", Str(std::string(1, static_cast<char>(ch))), attr);
}

METHOD(backspace) {
    int count = 0, destructive = 0;
    PARSE("ii", &count, &destructive);
    if (TBBSIO* io = IO()) io->OUTBS(count, destructive != 0);
    return None();
}

METHOD(flush) {
    PARSE("");
    if (TBBSIO* io = IO()) io->BUFFLUSH();
    return None();
}

// ---- Input -----------------------------------------------------------------

PyObject* Key(uint8_t K) { return Str(std::string(1, static_cast<char>(K))); }

METHOD(getkey) {
    PARSE("");
    TBBSIO* io = IO();
    return Key(io ? io->GETKEY() : 255);
}

METHOD(keypressed) {
    PARSE("");
    TBBSIO* io = IO();
    return Bool((io && io->KeyStuffed) || (KEYBOARD && KEYBOARD->KEYPRESSED()));
}

METHOD(onekey) {
    TText keys;
    int echo = 0;
    PARSE("si", &keys.Raw, &echo);
    TBBSIO* io = IO();
    return Key(io ? io->ONEKEY(keys.str(), echo != 0) : 255);
}

METHOD(getyn) {
    TText q;
    int def = 0;
    PARSE("si", &q.Raw, &def);
    TBBSIO* io = IO();
    return Bool(io ? io->GETYN(q.str(), def != 0) : def != 0);
}

METHOD(getstr) {
    int width = 0, maxLen = 0, mode = 0;
    TText def;
    PARSE("iiis", &width, &maxLen, &mode, &def.Raw);
    TBBSIO* io = IO();
    if (!io) return Str(def.str());
    return Str(io->GETINPUT(static_cast<uint8_t>(width), static_cast<uint8_t>(maxLen),
                            static_cast<uint8_t>(mode), def.str()));
}

METHOD(purgeinput) {
    PARSE("");
    if (TBBSIO* io = IO()) io->PURGEINPUTBUFFER();
    return None();
}

METHOD(stuffkey) {
    TText t;
    PARSE("s", &t.Raw);
    if (TBBSIO* io = IO()) {
        io->KeyStuffBuf = (io->KeyStuffBuf + t.str()).substr(0, SHORTSTRMAX);
        io->KeyStuffed = io->KeyStuffBuf.empty() ? 0 : 1;
    }
    return None();
}

// ---- Display codes, prompts and the terminal ---------------------------------

METHOD(mci2str) {
    TText code;
    PARSE("s", &code.Raw);
    TBBSIO* io = IO();
    if (!io || !io->PARSEMCI(false, code.str())) return Str("");
    return Str(io->LastMCI == "\xff" ? std::string() : io->LastMCI);
}

// As the session takes a prompt: one naming a script ("!", "#", "~") runs
// it and gives "".
METHOD(getprompt) {
    int n = 0;
    PARSE("i", &n);
    if (!SESSION || n < 0 || n >= PromptCount) return Str("");
    return Str(SESSION->GETPROMPT(static_cast<uint16_t>(n)));
}

METHOD(setprompt) {
    int n = 0;
    TText t;
    PARSE("is", &n, &t.Raw);
    if (SESSION && n >= 0 && n < PromptCount) SESSION->Prompts[n] = t.str();
    return None();
}

METHOD(setpinfo) {
    int n = 0;
    TText t;
    PARSE("is", &n, &t.Raw);
    if (TBBSIO* io = IO(); io && n >= 1 && n <= 20) io->PromptInfo[n] = t.str();
    return None();
}

METHOD(delay) {
    int ms = 0;
    PARSE("i", &ms);
    if (ms > 0) WAITMS(static_cast<uint16_t>(ms > 65535 ? 65535 : ms));
    return None();
}

METHOD(termsize) {
    PARSE("");
    TBBSIO* io = IO();
    return E().Py_BuildValue("ll", static_cast<long>(io ? io->ScreenCols : 80),
                             static_cast<long>(io ? io->ScreenRows : 25));
}

METHOD(termtype) {
    PARSE("");
    TBBSIO* io = IO();
    return Str(io ? io->TermType : std::string());
}

// ---- The user, passwords and dates -------------------------------------------

METHOD(access) {
    TText c;
    PARSE("s", &c.Raw);
    TBBSUser* u = User();
    return Bool(u && u->ACCESS(c.str()));
}

METHOD(acsnogroup) {
    TText c;
    PARSE("s", &c.Raw);
    TBBSUser* u = User();
    return Bool(u && u->ACCESSNOGROUP(c.str()));
}

METHOD(isuser) {
    TText n;
    PARSE("s", &n.Raw);
    TBBSUser* u = User();
    return Bool(u && u->FINDUSER(n.str(), false));
}

METHOD(isvalidpw) {
    TText p;
    PARSE("s", &p.Raw);
    return Bool(CHECKPWPOLICY(p.str()) == 0);
}

// isuserpw(the user dictionary's "pwdata", password)
METHOD(isuserpw) {
    const char* data = nullptr;
    TText pw;
    PARSE("ss", &data, &pw.Raw);
    const std::string raw = B64DECODE(data ? data : "");
    if (raw.size() != sizeof(USERPASSWORDRECORD)) return Bool(false);
    USERPASSWORDRECORD rec;
    std::memcpy(&rec, raw.data(), sizeof rec);
    return Bool(CHECKUSERPW(pw.str(), rec));
}

METHOD(upuser) {
    long level = 0;
    PARSE("l", &level);
    if (TBBSUser* u = User())
        SESSIONLINKS->UpgradeUserLevel(true, u->ThisUser, static_cast<uint8_t>(level));
    return None();
}

METHOD(dateu2d) {
    long t = 0;
    PARSE("l", &t);
    return Long(static_cast<long>(DATEUNIX2DOS(static_cast<uint32_t>(t))));
}

METHOD(dated2u) {
    long t = 0;
    PARSE("l", &t);
    return Long(static_cast<long>(DATEDOS2UNIX(static_cast<uint32_t>(t))));
}

METHOD(datestr) {
    long t = 0;
    TText mask;
    PARSE("ls", &t, &mask.Raw);
    return Str(FORMATDATE(DATEUNIX2DT(static_cast<uint32_t>(t)), mask.str()));
}

// ---- The session ---------------------------------------------------------------

METHOD(menucmd) {
    TText cmd, data;
    PARSE("ss", &cmd.Raw, &data.Raw);
    if (SESSION && SESSION->Menu) SESSION->Menu->EXECUTECOMMAND(cmd.str(), data.str());
    return None();
}

METHOD(param_count) {
    PARSE("");
    return Long(STRWORDCOUNT(PYTHONPARAMS(), ' '));
}

METHOD(param_str) {
    long n = 0;
    PARSE("l", &n);
    if (n < 1) return Str("");
    return Str(STRWORDGET(static_cast<int>(n), PYTHONPARAMS(), ' '));
}

METHOD(sysoplog) {
    long level = 0;
    TText t;
    PARSE_ALWAYS("ls", &level, &t.Raw);
    if (SESSION) SESSION->LOG(static_cast<uint8_t>(level), t.str());
    return None();
}

METHOD(logerror) {
    TText t;
    PARSE_ALWAYS("s", &t.Raw);
    if (SESSION) SESSION->LOGERROR(t.str());
    return None();
}

METHOD(shutdown) {
    PARSE_ALWAYS("");
    return Bool(SESSION && SESSION->ShutDown);
}

// find_config(name, extension): the theme's template of that name that suits
// the caller's screen, looked for in the theme's text folder.
METHOD(find_config) {
    TText name, ext;
    PARSE("ss", &name.Raw, &ext.Raw);
    if (!SESSION) return Str("");
    return Str(SESSION->FINDTEMPLATE(SESSION->Theme.TextPath.str() + name.str(), ext.str()));
}

// find_display(name): the variant of a display file that suits the caller;
// a name without a folder is looked for in the theme's text folder.
METHOD(find_display) {
    TText name;
    PARSE("s", &name.Raw);
    TBBSIO* io = IO();
    if (!io || !SESSION) return Str("");
    std::string n = name.str();
    if (n.find('/') == std::string::npos) n = SESSION->Theme.TextPath.str() + n;
    return Str(io->FINDDISPLAY(n));
}

// setlogininfo(user name, password, new user): what an automatic log-on
// answers in place of the caller.
METHOD(setlogininfo) {
    TText name, pw;
    int newUser = 0;
    PARSE("ssi", &name.Raw, &pw.Raw, &newUser);
    if (SESSION) {
        SESSION->UserName = name.str().substr(0, SHORTSTRMAX);
        SESSION->Password = pw.str().substr(0, SHORTSTRMAX);
        SESSION->NewUserLogon = newUser ? 1 : 0;
    }
    return None();
}

#define ENTRY(name) {#name, M_##name, PyMethVarArgs, nullptr}

const PyMethodDef UserMethods[] = {
    ENTRY(access), ENTRY(acsnogroup), ENTRY(isuser), ENTRY(isvalidpw), ENTRY(isuserpw),
    ENTRY(upuser),
};

const PyMethodDef SessionMethods[] = {
    ENTRY(write), ENTRY(writeln), ENTRY(pwrite), ENTRY(pwriteln), ENTRY(rwrite),
    ENTRY(rwriteln), ENTRY(showfile), ENTRY(gotoxy), ENTRY(wherex), ENTRY(wherey),
    ENTRY(textattr), ENTRY(textcolor), ENTRY(charxy), ENTRY(backspace), ENTRY(flush),
    ENTRY(getkey), ENTRY(keypressed), ENTRY(onekey), ENTRY(getyn), ENTRY(getstr),
    ENTRY(purgeinput), ENTRY(stuffkey), ENTRY(mci2str), ENTRY(getprompt), ENTRY(setprompt),
    ENTRY(setpinfo), ENTRY(delay), ENTRY(termsize), ENTRY(termtype),
    ENTRY(dateu2d), ENTRY(dated2u), ENTRY(datestr), ENTRY(menucmd), ENTRY(param_count),
    ENTRY(param_str), ENTRY(sysoplog), ENTRY(logerror), ENTRY(shutdown), ENTRY(find_config),
    ENTRY(find_display), ENTRY(setlogininfo),
};

// sys.stdout: what print() writes reaches the caller as kelvox_bbs.write
// does, through the terminal layer (code page, screen copy, snoop), as
// text: pipe codes are not read, a line end starts the next line at the
// left. Python calls it with an empty text too, which always succeeds.
PyObject* OutputWrite(PyObject*, PyObject* Args) {
    TText t;
    PARSE_ALWAYS("|s", &t.Raw);
    if (!t.Raw || !*t.Raw) return None();
    if (Ending()) return nullptr;
    if (TBBSIO* io = IO()) {
        std::string out;
        for (char c : t.str()) {
            if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
            out += c;
        }
        io->OUTRAW(out);
    }
    return None();
}

// The terminal layer sends its buffer itself; Python flushes at its end,
// also after a hang-up, where an exception would only be reported.
PyObject* OutputFlush(PyObject*, PyObject*) { return None(); }

}  // namespace

PyMethodDef* PYTHONOUTPUTMETHODS() {
    static PyMethodDef table[] = {
        {"write", OutputWrite, PyMethVarArgs, nullptr},
        {"flush", OutputFlush, PyMethVarArgs, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    return table;
}

PyMethodDef* PYTHONBBSMETHODS() {
    static std::vector<PyMethodDef> table = [] {
        std::vector<PyMethodDef> t(std::begin(UserMethods), std::end(UserMethods));
        PYTHONRECORDMETHODS(t);
        t.insert(t.end(), std::begin(SessionMethods), std::end(SessionMethods));
        t.push_back({nullptr, nullptr, 0, nullptr});
        return t;
    }();
    return table.data();
}
