/*
 * Turns the BBS's records, message bases and file lists into Python values for scripts. A record
 * method looks up a local record by number and passes it to a converter, which copies the fields
 * into a dictionary through TDict, so changes a script makes there do not reach the record. An
 * opened message base or file list lives in a class slot; the script holds the slot number, and
 * Jam or List turns it back into the object or null. Both keep a current position, which seeks and
 * steps move and the getters read, so a script has to seek before it reads.
 */
#include "script/BBS_PYTHON3_Records.h"

#include <algorithm>

#include "data/BBS_DATABASE.h"
#include "data/BBS_FileBase_Database.h"
#include "foundation/M_CRYPT.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "script/BBS_PYTHON3.h"
#include "script/BBS_PYTHON3_Methods.h"
#include "session/BBS_Core.h"
#include "session/BBS_User.h"

// A record the methods cannot find gives None; a handle of another kind or a
// free slot gives the method's empty result (None, [], False, 0 or "").

namespace {

TPythonEngine& E() { return PYTHONENGINE(); }
PyObject* None() { return E().Py_BuildValue(""); }
PyObject* Bool(bool Value) { return E().PyBool_FromLong(Value ? 1 : 0); }
PyObject* Long(long Value) { return E().PyLong_FromLong(Value); }
PyObject* Str(const std::string& Text) { return PYFROMSTRING(E(), Text); }

// Returns null from the enclosing method, so it belongs before anything that would need releasing.
// It does not test for an ending session as the session methods' macro of the same name does, so
// these methods still answer then.
#define PARSE(...) \
    if (!E().PyArg_ParseTuple(Args, __VA_ARGS__)) return nullptr
#define METHOD(name) PyObject* M_##name(PyObject*, PyObject* Args)

// A dictionary filled key by key in the order the script sees them; each
// key and value is released once the dictionary holds it.
class TDict {
public:
    // The "obj" key tells a script which kind of dictionary it holds, for example "flist". When
    // PyDict_New fails, D is null: Set then only releases what it is given and Done returns null.
    explicit TDict(const char* Kind) : D(E().PyDict_New()) { Set("obj", Str(Kind)); }
    // Takes over the caller's reference to Value, which must not be used afterwards.
    // PyDict_SetItem adds references of its own, so both objects are released here whether or not
    // they were stored; a null Value leaves the key out.
    void Set(const char* Key, PyObject* Value) {
        PyObject* k = Str(Key);
        if (D && k && Value) E().PyDict_SetItem(D, k, Value);
        PY_DECREF(E(), k);
        PY_DECREF(E(), Value);
    }
    void S(const char* Key, const std::string& Text) { Set(Key, Str(Text)); }
    void I(const char* Key, long Value) { Set(Key, Long(Value)); }
    void B(const char* Key, bool Value) { Set(Key, Bool(Value)); }
    // The dictionary itself ("N" passes the reference on).
    PyObject* Done() { return D ? E().Py_BuildValue("N", D) : nullptr; }

private:
    // Owned by this object until Done passes it on. No destructor releases it, so a converter has
    // to end in Done and call it once.
    PyObject* D;
};

// No lines give an empty list, not None, so a script can loop over the result without a test.
PyObject* StrList(const std::vector<std::string>& Lines) {
    PyObject* list = E().PyList_New(0);
    if (!list) return nullptr;
    for (const std::string& l : Lines) {
        PyObject* s = Str(l);
        // PyList_Append takes its own reference, unlike PyList_SetItem, hence the release that
        // follows.
        if (s) E().PyList_Append(list, s);
        PY_DECREF(E(), s);
    }
    return list;
}

// ---- The converters ---------------------------------------------------------

PyObject* MSGHDR2DICT(TMSGBASEJAM& J) {
    // The getters read the message J stands on, so the caller has to have found one and called
    // MSGSTARTUP first.
    TDict d("msghdr");
    d.S("from", J.GETFROM());
    d.S("to", J.GETTO());
    d.S("subj", J.GETSUBJ());
    d.I("date", static_cast<long>(DATEDT2UNIX(J.GETDATETIME())));
    d.I("number", static_cast<long>(J.GETMSGNUM()));
    d.I("highmsg", static_cast<long>(J.GETHIGHMSGNUM()));
    d.B("local", J.ISLOCAL());
    d.B("sent", J.ISSENT());
    d.B("private", J.ISPRIV());
    d.B("received", J.ISRCVD());
    d.B("deleted", J.ISDELETED());
    d.I("repto", static_cast<long>(J.GETREPLYTO()));
    d.I("repfirst", static_cast<long>(J.GETREPLYFIRST()));
    d.I("repnext", static_cast<long>(J.GETREPLYNEXT()));
    d.S("orig", ADDR2STR(J.GETORIGADDR(), true));
    d.S("dest", ADDR2STR(J.GETDESTADDR(), true));
    d.S("msgid", J.GETMSGIDTEXT());
    d.S("replyid", J.GETREPLYIDTEXT());
    return d.Done();
}

PyObject* FLIST2DICT(TFileDB& F) {
    const RECFILELIST& r = F.Current;
    TDict d("flist");
    // The position comes from the list's buffer; without one the number is 0.
    d.I("number", F.ListBuffer ? static_cast<long>(F.ListBuffer->FILEPOSRECORD()) : 0);
    d.I("total", F.Total);
    d.S("filename", r.FileName.str());
    d.I("size", r.Size);
    d.I("date", r.DateTime);
    d.S("ulname", r.Uploader.str());
    d.I("flags", r.Flags);
    d.I("dls", r.Downloads);
    d.I("lines", r.DescLines);
    return d.Done();
}

PyObject* FBASE2DICT(const RECFILEBASE& B) {
    TDict d("fbase");
    // This is the value for getfbaseid; getfbase takes the record's number, which can differ.
    // Groups, message bases and users keep the same distinction.
    d.I("id", B.Index);
    d.S("name", B.Name.str());
    d.S("ftpname", B.FtpName.str());
    d.S("filename", B.FileName.str());
    d.S("path", B.Path.str());
    d.I("flags", static_cast<long>(B.Flags));
    d.S("tag", B.EchoTag.str());
    d.I("address", B.NetAddr);
    d.S("listacs", B.ListACS.str());
    d.S("ftpacs", B.FtpACS.str());
    d.S("dlacs", B.DLACS.str());
    d.S("hatchacs", B.HatchACS.str());
    d.S("sysopacs", B.SysopACS.str());
    d.S("ulacs", B.ULACS.str());
    d.I("defscan", B.DefScan);
    d.S("dispfile", B.DispFile.str());
    d.S("template", B.Template.str());
    d.I("created", B.Created);
    d.S("listeacs", B.ListEACS.str());
    return d.Done();
}

PyObject* GROUP2DICT(const RECGROUP& G) {
    TDict d("group");
    d.I("id", G.Index);
    d.S("name", G.Name.str());
    d.S("short", G.ShortName.str());
    d.S("info", G.InfoFile.str());
    d.S("acs", G.ACS.str());
    d.I("flags", static_cast<long>(G.Flags));
    return d.Done();
}

// Slot N (1..50) of the configuration's FTN addresses.
PyObject* ADDR2DICT(int N) {
    // Slots count from 1 and the arrays from 0, so slot 1 reads entry 0. The range is not checked
    // here; getnetaddr does that before the call.
    const RECECHOMAILADDR& a = BBSCFG.NetAddress[N - 1];
    TDict d("addr");
    d.I("node", a.Node);
    d.I("net", a.Net);
    d.I("zone", a.Zone);
    d.I("point", a.Point);
    d.S("desc", BBSCFG.NetDesc[N - 1].str());
    d.S("domain", BBSCFG.NetDomain[N - 1].str());
    d.B("primary", BBSCFG.NetPrimary[N - 1] != 0);
    return d.Done();
}

// A base can hold a slot number outside 1..50, such as 0, which gives an empty address instead of
// a read outside the array. Slot 3 gives the text of entry 2.
std::string SlotAddress(uint8_t Slot) {
    if (Slot < 1 || Slot > 50) return {};
    return ADDR2STR(BBSCFG.NetAddress[Slot - 1], true);
}

PyObject* MBASE2DICT(const RECMESSAGEBASE& B) {
    TDict d("mbase");
    d.I("id", B.Index);
    d.S("name", B.Name.str());
    d.S("filename", B.FileName.str());
    d.S("path", B.Path.str());
    d.S("listacs", B.ListACS.str());
    d.S("readacs", B.ReadACS.str());
    d.S("postacs", B.PostACS.str());
    d.S("sysopacs", B.SysopACS.str());
    d.I("address", B.NetAddr);
    d.I("flags", static_cast<long>(B.Flags));
    d.I("nettype", B.NetType);
    d.S("echotag", B.EchoTag.str());
    d.S("qwkname", B.QwkName.str());
    d.S("newsname", B.NewsName.str());
    d.S("listeacs", B.ListEACS.str());
    d.I("listtype", B.ListType);
    d.I("readtype", B.ReadType);
    // The address written out, next to "address", which holds only the slot number.
    d.S("addr", SlotAddress(B.NetAddr));
    d.S("origin", B.Origin.str());
    d.I("colquote", B.ColQuote);
    d.I("coltext", B.ColText);
    d.I("coltear", B.ColTear);
    d.I("colorigin", B.ColOrigin);
    d.I("defnscan", B.DefNScan);
    d.I("defqscan", B.DefQScan);
    d.I("maxmsgs", B.MaxMsgs);
    d.I("maxage", B.MaxAge);
    d.S("header", B.Header.str());
    d.S("rtemplate", B.RTemplate.str());
    d.S("itemplate", B.LTemplate.str());
    d.I("created", B.Created);
    d.I("qwkid", B.QwkNetID);
    d.I("qwkconfid", B.QwkConfID);
    return d.Done();
}

PyObject* USER2DICT(const RECUSER& U) {
    TDict d("user");
    // The password record is binary, so its bytes travel as Base64 text. isuserpw decodes this
    // value and compares its size with the record's, so both ends depend on the same layout.
    d.S("pwdata", B64ENCODE(std::string(reinterpret_cast<const char*>(&U.Password),
                                        sizeof U.Password)));
    d.I("id", U.PermIdx);
    d.I("flags", static_cast<long>(U.Flags));
    d.S("handle", U.Handle.str());
    d.S("name", U.RealName.str());
    d.S("address", U.Address.str());
    d.S("city", U.City.str());
    d.S("postal", U.ZipCode.str());
    d.S("hphone", U.HomePhone.str());
    d.S("dphone", U.DataPhone.str());
    // A zero byte in the record means no gender is stored, and the script gets "U" for it.
    d.S("gender", std::string(1, U.Gender ? U.Gender : 'U'));
    d.S("email", U.Email.str());
    d.I("emailval", U.EmailValDate);
    d.S("info", U.UserNote.str());
    d.I("level", U.Security);
    d.S("theme", U.Theme.str());
    d.S("ip", U.LastIP.str());
    d.S("host", U.LastHost.str());
    d.S("menu", U.StartMenu.str());
    d.I("mbase", U.LastMBase);
    d.I("fbase", U.LastFBase);
    d.I("mgroup", U.LastMGroup);
    d.I("fgroup", U.LastFGroup);
    d.I("readtype", U.MReadType);
    d.I("listtype", U.FileList);
    d.I("firston", U.FirstOn);
    d.I("laston", U.LastOn);
    d.I("calls", U.Calls);
    d.I("callstoday", U.CallsToday);
    std::vector<std::string> opt;
    for (const auto& o : U.OptionalData) opt.push_back(o.str());
    // Set takes over the new list's reference, so nothing is left to release here.
    d.Set("opt", StrList(opt));
    return d.Done();
}

PyObject* CFG2DICT() {
    const RECCONFIG& c = BBSCFG;
    TDict d("cfg");
    d.S("syspath", c.SystemPath.str());
    d.S("datapath", c.DataPath.str());
    d.S("logpath", c.LogPath.str());
    d.S("msgpath", c.MsgsPath.str());
    d.S("themepath", c.ThemePath.str());
    d.S("qwkpath", c.QwkLocalPath.str());
    // The theme and temporary paths belong to the session and are empty strings without one; the
    // other values come from the configuration.
    d.S("menupath", SESSION ? SESSION->Theme.MenuPath.str() : std::string());
    d.S("textpath", SESSION ? SESSION->Theme.TextPath.str() : std::string());
    d.S("scriptpath", SESSION ? SESSION->Theme.ScriptPath.str() : std::string());
    d.S("temppath", SESSION ? SESSION->TempPath : std::string());
    d.S("semapath", c.SemaphorePath.str());
    d.I("inactivity", c.InactivityTimeout);
    d.S("seeinvisacs", c.SeeInvisibleACS.str());
    d.I("maxnodes", c.MaxNodes);
    d.I("hoursstart", c.SysopHoursStart);
    d.I("hoursend", c.SysopHoursEnd);
    d.I("loginattempts", c.LoginAttempts);
    d.I("pwattempts", c.MaxPasswordAttempts);
    d.S("deftheme", c.DefaultTheme.str());
    d.S("bbsname", c.BBSName.str());
    d.S("sysopname", c.SysopName.str());
    return d.Done();
}

// ---- Records by number and by id -----------------------------------------------

// A record found by the script's number (Find: by record or by id): its
// dictionary, or None.
template <class R, class Finder>
PyObject* Lookup(PyObject* Args, Finder Find, PyObject* (*ToDict)(const R&)) {
    long n = 0;
    PARSE("l", &n);
    // Cleared first, so a field the lookup does not fill reads as zero or empty. R is deduced from
    // the converter's parameter, which ties the record type to the dictionary made from it.
    R r{};
    return Find(static_cast<int32_t>(n), r) ? ToDict(r) : None();
}

// The lookups by id answer the record's number, below 0 for none.
template <class R, int32_t (*ById)(int32_t, R&)>
bool FoundById(int32_t Id, R& Record) {
    // Record number 0 counts as found. Because ById is a template argument, each instance is a
    // plain function with the signature Lookup expects of Find.
    return ById(Id, Record) >= 0;
}

METHOD(getuser) { return Lookup(Args, GETUSERBYREC, USER2DICT); }
METHOD(getuserid) { return Lookup(Args, FoundById<RECUSER, GETUSERBYINDEX>, USER2DICT); }
METHOD(getmbase) { return Lookup(Args, GETMBASEBYNUM, MBASE2DICT); }
METHOD(getmbaseid) { return Lookup(Args, FoundById<RECMESSAGEBASE, GETMBASEBYINDEX>, MBASE2DICT); }
METHOD(getfbase) { return Lookup(Args, GETFBASEBYNUM, FBASE2DICT); }
METHOD(getfbaseid) { return Lookup(Args, FoundById<RECFILEBASE, GETFBASEBYINDEX>, FBASE2DICT); }

// Msg chooses message groups over file groups, ById the lookup by id over the one by number. The
// lambda binds both choices, since Lookup calls its finder with just a number and a record.
PyObject* Group(PyObject* Args, bool Msg, bool ById) {
    auto find = [=](int32_t N, RECGROUP& G) {
        return ById ? GETGROUPBYID(N, Msg, G) >= 0 : GETGROUPBYNUM(N, Msg, G);
    };
    return Lookup(Args, find, GROUP2DICT);
}
METHOD(getmgroup) { return Group(Args, true, false); }
METHOD(getmgroupid) { return Group(Args, true, true); }
METHOD(getfgroup) { return Group(Args, false, false); }
METHOD(getfgroupid) { return Group(Args, false, true); }

METHOD(getnetaddr) {
    long n = 0;
    PARSE("l", &n);
    // This check is the one ADDR2DICT relies on: 0 and 51 give None, 1 and 50 are the first and
    // last slots.
    return n >= 1 && n <= 50 ? ADDR2DICT(static_cast<int>(n)) : None();
}

METHOD(getcfg) {
    // An empty format refuses any argument with a TypeError.
    PARSE("");
    return CFG2DICT();
}

// ---- Message bases ---------------------------------------------------------------

class TScriptMsgBase final : public TScriptObject {
public:
    // May be null, which the destructor and msg_open both test for. Creating it opens nothing yet;
    // msg_open does that.
    TMSGBASEJAM* Base = TMSGBASEJAM::INIT();
    // Runs when the slot is freed, be it by msg_close, by a failed msg_open or at the end of the
    // script's run, so a script that forgets to close leaves no base open.
    ~TScriptMsgBase() override {
        if (!Base) return;
        Base->CLOSEMSGBASE();
        Base->DONE();
    }
};

// The cast holds because msg_open is the only place that stores an object as ClassMsgBase. The
// slot keeps ownership, so the pointer is good only until the handle is closed.
TMSGBASEJAM* Jam(long Slot) {
    auto* m = static_cast<TScriptMsgBase*>(CLASSOBJECT(static_cast<int32_t>(Slot), ClassMsgBase));
    return m ? m->Base : nullptr;
}

// A call whose one argument is a handle: Act gets what Find makes of it
// (nullptr for a handle of another kind or a free slot) and gives the result.
template <class Finder, class Action>
PyObject* OnHandle(PyObject* Args, Finder Find, Action Act) {
    // Act runs for a bad handle too, so each action has to deal with nullptr and still return a
    // value.
    long h = 0;
    PARSE("l", &h);
    return Act(Find(h));
}

// Passing the kind keeps msg_close from closing a file list and fl_close from closing a message
// base. A handle that is wrong or already closed changes nothing, and the script gets None either
// way.
PyObject* CloseHandle(PyObject* Args, int Kind) {
    long h = 0;
    PARSE("l", &h);
    FREECLASSSLOT(static_cast<int32_t>(h), Kind);
    return None();
}

METHOD(msg_open) {
    const char* name = nullptr;
    PARSE("s", &name);
    auto* m = new TScriptMsgBase;
    // The slot owns m from here on. If none was free, m is already deleted, so the error path must
    // not delete it again.
    const int32_t slot = GETCLASSSLOT(ClassMsgBase, m);
    if (slot < 0) return Long(-1);
    TMSGBASEJAM* j = m->Base;
    bool open = false;
    if (j) {
        j->SETMSGPATH(PYTOSTRING(name));
        // The slot number in the name keeps bases that one script has open together apart: slot 3
        // uses kpy_3.tmp. This is why the slot is taken before the base is opened.
        j->SETTEMPFILE((SESSION ? SESSION->TempPath : std::string()) + "kpy_" + STRI2S(slot) +
                       ".tmp");
        uint8_t code = j->OPENMSGBASE();
        // Only a missing base is created, and then opened in a second try; another error is left
        // as it is and makes the call return -1.
        if (code == IO_FILENOTFOUND && j->CREATEBASE()) code = j->OPENMSGBASE();
        open = code == 0;
    }
    if (!open) {
        // Deletes m along with its base, so j must not be used after this.
        FREECLASSSLOT(slot, ClassMsgBase);
        return Long(-1);
    }
    return Long(slot);
}

METHOD(msg_close) { return CloseHandle(Args, ClassMsgBase); }

METHOD(msg_seek) {
    long h = 0, n = 0;
    PARSE("ll", &h, &n);
    // Gives no result of its own; the script asks msg_found whether a message was reached.
    if (TMSGBASEJAM* j = Jam(h)) j->SEEKFIRST(n);
    return None();
}

// A step through the base: the message found next.
PyObject* MsgStep(PyObject* Args, void (TMSGBASEJAM::*Step)()) {
    // One body serves both directions, as the step is a pointer to the member function. A bad
    // handle gives None like a good one, so msg_found is what tells them apart.
    return OnHandle(Args, Jam, [Step](TMSGBASEJAM* j) {
        if (j) (j->*Step)();
        return None();
    });
}

METHOD(msg_found) {
    return OnHandle(Args, Jam, [](TMSGBASEJAM* j) { return Bool(j && j->SEEKFOUND()); });
}
METHOD(msg_next) { return MsgStep(Args, &TMSGBASEJAM::SEEKNEXT); }
METHOD(msg_prev) { return MsgStep(Args, &TMSGBASEJAM::SEEKPRIOR); }

METHOD(msg_gethdr) {
    return OnHandle(Args, Jam, [](TMSGBASEJAM* j) {
        // MSGSTARTUP has to run before the fields are read, and only on a message that was found;
        // otherwise the script gets None.
        if (!j || !j->SEEKFOUND()) return None();
        j->MSGSTARTUP();
        return MSGHDR2DICT(*j);
    });
}

// The stored text, without the kludge lines rebuilt ahead of it.
METHOD(msg_gettxt) {
    return OnHandle(Args, Jam, [](TMSGBASEJAM* j) {
        std::vector<std::string> lines;
        if (j && j->SEEKFOUND()) {
            j->MSGSTARTUP();
            // Follows MSGSTARTUP, since the text is reached through the message's header. When
            // SKIPKLUDGEPREFIX fails, the list stays empty.
            j->MSGTXTSTARTUP();
            if (j->SKIPKLUDGEPREFIX())
                while (!j->EOM()) lines.push_back(j->GETNEXTLINE());
        }
        return StrList(lines);
    });
}

METHOD(msg_delete) {
    return OnHandle(Args, Jam, [](TMSGBASEJAM* j) {
        // Without a found message nothing is deleted, and the result is None in both cases.
        if (j && j->SEEKFOUND()) {
            j->MSGSTARTUP();
            j->DELETEMSG();
        }
        return None();
    });
}

// (total, new, to the user, newest date) for the caller, from the last-read
// pointer on.
METHOD(msg_stats) {
    long h = 0;
    PARSE("l", &h);
    int64_t total = 0, fresh = 0, toUser = 0;
    uint32_t newest = 0;
    TMSGBASEJAM* j = Jam(h);
    // Without a valid handle or a user, the four counts stay 0 and are still returned as a tuple.
    if (j && SESSION && SESSION->User) {
        const RECUSER& u = SESSION->User->ThisUser;
        const int64_t last = j->GETLASTREAD(static_cast<uint32_t>(u.PermIdx));
        // Counting starts behind the last message read: a pointer of 41 gives 42. Both the real
        // name and the handle are passed, as mail may be addressed to either.
        j->GETSTATS(JAMSTRCRC(u.RealName.str()), JAMSTRCRC(u.Handle.str()), false, last + 1,
                    total, fresh, toUser, newest);
    }
    // The casts are needed because "l" reads a long from the variable arguments, where no
    // conversion to the right width takes place.
    return E().Py_BuildValue("llll", static_cast<long>(total), static_cast<long>(fresh),
                             static_cast<long>(toUser), static_cast<long>(newest));
}

METHOD(msg_getlr) {
    long h = 0, id = 0;
    PARSE("ll", &h, &id);
    TMSGBASEJAM* j = Jam(h);
    // The id is the user's PermIdx, which the user dictionary gives as "id". A result of 0 also
    // stands for a bad handle.
    return Long(j ? static_cast<long>(j->GETLASTREAD(static_cast<uint32_t>(id))) : 0);
}

METHOD(msg_setlr) {
    long h = 0, id = 0, n = 0;
    const char* name = nullptr;
    // The order is handle, user id, user name, message number.
    PARSE("llsl", &h, &id, &name, &n);
    if (TMSGBASEJAM* j = Jam(h)) j->SETLASTREAD(static_cast<uint32_t>(id), PYTOSTRING(name), n);
    return None();
}

// ---- File lists ----------------------------------------------------------------------

class TScriptFileList final : public TScriptObject {
public:
    TFileDB List;
};

// fl_open is the only place that stores ClassOther, and the cast depends on it. Another type kept
// under that kind would be misread here, so it would need a kind of its own.
TFileDB* List(long Slot) {
    auto* f = static_cast<TScriptFileList*>(CLASSOBJECT(static_cast<int32_t>(Slot), ClassOther));
    return f ? &f->List : nullptr;
}

METHOD(fl_open) {
    const char* name = nullptr;
    PARSE("s", &name);
    auto* f = new TScriptFileList;
    f->List.BaseName = PYTOSTRING(name);
    // Unlike msg_open, this opens before it takes a slot, so on failure the object still belongs
    // to this method and has to be deleted here.
    if (f->List.OPENBASE(false) != 0) {
        delete f;
        return Long(-1);
    }
    // Ownership passes to the slot; with all slots taken the object is freed there and the script
    // gets -1.
    return Long(GETCLASSSLOT(ClassOther, f));
}

METHOD(fl_close) { return CloseHandle(Args, ClassOther); }

// fl_seek(handle, record from 1, skip deleted entries)
METHOD(fl_seek) {
    long h = 0, n = 0, skip = 0;
    PARSE("lll", &h, &n, &skip);
    TFileDB* f = List(h);
    if (!f) return Bool(false);
    f->SEEKFIRST(static_cast<int32_t>(n), skip != 0);
    // Unlike msg_seek, the result tells at once whether an entry was reached, so fl_found is not
    // needed after it.
    return Bool(f->Found);
}

// A step through the list: whether it found an entry.
PyObject* ListStep(PyObject* Args, void (TFileDB::*Step)()) {
    return OnHandle(Args, List, [Step](TFileDB* f) {
        if (!f) return Bool(false);
        (f->*Step)();
        return Bool(f->Found);
    });
}

METHOD(fl_found) {
    return OnHandle(Args, List, [](TFileDB* f) { return Bool(f && f->Found); });
}
METHOD(fl_next) { return ListStep(Args, &TFileDB::SEEKNEXT); }
METHOD(fl_prev) { return ListStep(Args, &TFileDB::SEEKPREV); }

METHOD(fl_getfile) {
    return OnHandle(Args, List, [](TFileDB* f) { return f && f->Found ? FLIST2DICT(*f) : None(); });
}

METHOD(fl_getdesc) {
    return OnHandle(Args, List, [](TFileDB* f) {
        std::vector<std::string> lines;
        if (f && f->Found) {
            // The description is fetched only when asked for, and has to be loaded before its
            // lines are copied.
            f->GETDESCRIPTION();
            // The count comes from the stored record, so it is capped to keep the copied range
            // within the limit for description lines.
            const int n = std::min<int>(f->Current.DescLines, FDIRMAXDESCLINES);
            lines.assign(f->Description.begin(), f->Description.begin() + n);
        }
        return StrList(lines);
    });
}

// The name given here becomes both the Python name and the function: ENTRY(fl_next) yields
// "fl_next" and M_fl_next.
#define ENTRY(name) {#name, M_##name, PyMethVarArgs, nullptr}

// A method missing from this table cannot be called by scripts.
const PyMethodDef RecordMethods[] = {
    ENTRY(msg_open), ENTRY(msg_close), ENTRY(msg_seek), ENTRY(msg_found), ENTRY(msg_next),
    ENTRY(msg_prev), ENTRY(msg_gethdr), ENTRY(msg_gettxt), ENTRY(msg_delete), ENTRY(msg_stats),
    ENTRY(msg_getlr), ENTRY(msg_setlr),
    ENTRY(fl_open), ENTRY(fl_close), ENTRY(fl_seek), ENTRY(fl_found), ENTRY(fl_next),
    ENTRY(fl_prev), ENTRY(fl_getfile), ENTRY(fl_getdesc),
    ENTRY(getuser), ENTRY(getuserid), ENTRY(getmbase), ENTRY(getmbaseid), ENTRY(getmgroup),
    ENTRY(getmgroupid), ENTRY(getfbase), ENTRY(getfbaseid), ENTRY(getfgroup),
    ENTRY(getfgroupid), ENTRY(getnetaddr), ENTRY(getcfg),
};

}  // namespace

// Appends without an empty end entry, because PYTHONBBSMETHODS adds the session methods after
// these and Python stops reading at the first empty entry.
void PYTHONRECORDMETHODS(std::vector<PyMethodDef>& Table) {
    Table.insert(Table.end(), std::begin(RecordMethods), std::end(RecordMethods));
}
