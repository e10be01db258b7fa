#pragma once
// Record layouts of every shared data file. Each record is read and written
// in place, so the structs are packed and their sizes and offsets asserted.

#include <cstddef>
#include <cstdint>

#include "foundation/m_PString.h"

#pragma pack(push, 1)

// ===== System configuration and users =======================================
// (RECCONFIG, RECUSER, USERPASSWORDRECORD and what they embed)

// The 26 access flags A..Z: letter L is bit (L - 64), so A is bit 1 and Z bit
// 26; bit 0 and bits 27..31 are unused.
using ACCESSFLAGTYPE = uint32_t;

// An FTN address; zone 0 means empty.
struct RECECHOMAILADDR {
    uint16_t Zone;
    uint16_t Net;
    uint16_t Node;
    uint16_t Point;
};
static_assert(sizeof(RECECHOMAILADDR) == 8);

// ===== end of system configuration and users ================================










// ===== Bases, lists, nodes, statistics and the other data files =============
// (RECMESSAGEBASE, RECFILEBASE, RECFILELIST, scans, groups, security, events,
// archivers, protocols, servers, QWK networks, echomail, node status, ...)

// Text fields of N characters are PString<N>; access conditions are 30.
using ACSSTRING = PString<30>;

// --- mbases.dat: base number n is record n, from 0 ---------------------------
struct RECMESSAGEBASE {
    uint16_t Index;
    PString<60> Name;
    PString<13> QwkName;
    PString<60> NewsName;
    PString<40> FileName;
    PString<80> Path;
    uint8_t NetType;  // 0 Local, 1 Networked, 2 Newsgroup, 3 Netmail
    uint8_t ReadType;
    uint8_t ListType;
    ACSSTRING ListACS;
    ACSSTRING ReadACS;
    ACSSTRING PostACS;
    ACSSTRING SysopACS;
    ACSSTRING ListEACS;
    uint8_t Reserved1[31];
    uint8_t ColQuote;
    uint8_t ColText;
    uint8_t ColTear;
    uint8_t ColOrigin;
    uint8_t ColKludge;
    uint8_t NetAddr;  // slot 1..50 of the configuration's NetAddress
    PString<50> Origin;
    uint8_t DefNScan;  // 0 No, 1 Yes, 2 Forced
    uint8_t DefQScan;
    int32_t MaxMsgs;
    uint16_t MaxAge;
    PString<20> Header;
    PString<20> RTemplate;
    PString<20> LTemplate;
    uint32_t Flags;
    int32_t Created;
    PString<40> EchoTag;
    int32_t QwkNetID;
    uint16_t QwkConfID;
    uint8_t Reserved2[136];
};
static_assert(sizeof(RECMESSAGEBASE) == 768);
static_assert(offsetof(RECMESSAGEBASE, Name) == 2);
static_assert(offsetof(RECMESSAGEBASE, QwkName) == 63);
static_assert(offsetof(RECMESSAGEBASE, NewsName) == 77);
static_assert(offsetof(RECMESSAGEBASE, FileName) == 138);
static_assert(offsetof(RECMESSAGEBASE, Path) == 179);
static_assert(offsetof(RECMESSAGEBASE, NetType) == 260);
static_assert(offsetof(RECMESSAGEBASE, ListACS) == 263);
static_assert(offsetof(RECMESSAGEBASE, ListEACS) == 387);
static_assert(offsetof(RECMESSAGEBASE, ColQuote) == 449);
static_assert(offsetof(RECMESSAGEBASE, NetAddr) == 454);
static_assert(offsetof(RECMESSAGEBASE, Origin) == 455);
static_assert(offsetof(RECMESSAGEBASE, DefNScan) == 506);
static_assert(offsetof(RECMESSAGEBASE, MaxMsgs) == 508);
static_assert(offsetof(RECMESSAGEBASE, MaxAge) == 512);
static_assert(offsetof(RECMESSAGEBASE, Header) == 514);
static_assert(offsetof(RECMESSAGEBASE, RTemplate) == 535);
static_assert(offsetof(RECMESSAGEBASE, LTemplate) == 556);
static_assert(offsetof(RECMESSAGEBASE, Flags) == 577);
static_assert(offsetof(RECMESSAGEBASE, Created) == 581);
static_assert(offsetof(RECMESSAGEBASE, EchoTag) == 585);
static_assert(offsetof(RECMESSAGEBASE, QwkNetID) == 626);
static_assert(offsetof(RECMESSAGEBASE, QwkConfID) == 630);
static_assert(offsetof(RECMESSAGEBASE, Reserved2) == 632);

// RECMESSAGEBASE.Flags
constexpr uint32_t MBREALNAMES = 1;
constexpr uint32_t MBAUTOSIGS = 4;
constexpr uint32_t MBPRIVATE = 16;
constexpr uint32_t MBPRIVREPLY = 32;
constexpr uint32_t MBANSI = 64;
constexpr uint32_t MBANONYMOUS = 128;

// --- fbases.dat: file base number n is record n - 1 ---------------------------
struct RECFILEBASE {
    uint16_t Index;
    PString<60> Name;  // "None" marks an entry without files
    PString<60> FtpName;
    PString<40> FileName;
    PString<20> DispFile;
    PString<20> Template;
    ACSSTRING ListACS;
    ACSSTRING FtpACS;
    ACSSTRING DLACS;
    ACSSTRING ULACS;
    ACSSTRING HatchACS;
    ACSSTRING SysopACS;
    uint8_t Reserved1[31];
    PString<80> Path;  // longer paths are cut to 80 before they are stored
    uint8_t DefScan;   // 0 No, 1 Yes, 2 Always
    uint32_t Flags;
    int32_t Created;
    uint8_t NetAddr;
    PString<40> EchoTag;
    ACSSTRING ListEACS;
    uint8_t Reserved2[53];
};
static_assert(sizeof(RECFILEBASE) == 640);
static_assert(offsetof(RECFILEBASE, Name) == 2);
static_assert(offsetof(RECFILEBASE, FtpName) == 63);
static_assert(offsetof(RECFILEBASE, FileName) == 124);
static_assert(offsetof(RECFILEBASE, DispFile) == 165);
static_assert(offsetof(RECFILEBASE, Template) == 186);
static_assert(offsetof(RECFILEBASE, ListACS) == 207);
static_assert(offsetof(RECFILEBASE, SysopACS) == 362);
static_assert(offsetof(RECFILEBASE, Path) == 424);
static_assert(offsetof(RECFILEBASE, DefScan) == 505);
static_assert(offsetof(RECFILEBASE, Flags) == 506);
static_assert(offsetof(RECFILEBASE, Created) == 510);
static_assert(offsetof(RECFILEBASE, NetAddr) == 514);
static_assert(offsetof(RECFILEBASE, EchoTag) == 515);
static_assert(offsetof(RECFILEBASE, ListEACS) == 556);
static_assert(offsetof(RECFILEBASE, Reserved2) == 587);

// RECFILEBASE.Flags
constexpr uint32_t FBSHOWUPLOADER = 1;
constexpr uint32_t FBSLOWMEDIA = 2;
constexpr uint32_t FBFREEFILES = 4;
constexpr uint32_t FBECHOHUB = 8;
constexpr uint32_t FBANONFTP = 16;

// --- groups_g.dat / groups_f.dat: group number n is record n ----------------
struct RECGROUP {
    int32_t Index;
    PString<80> Name;
    PString<40> ShortName;
    PString<40> InfoFile;
    ACSSTRING ACS;
    uint32_t Flags;  // 1 hidden from the group list
    uint8_t Reserved[4];
};
static_assert(sizeof(RECGROUP) == 206);
static_assert(offsetof(RECGROUP, Name) == 4);
static_assert(offsetof(RECGROUP, ShortName) == 85);
static_assert(offsetof(RECGROUP, InfoFile) == 126);
static_assert(offsetof(RECGROUP, ACS) == 167);
static_assert(offsetof(RECGROUP, Flags) == 198);
static_assert(offsetof(RECGROUP, Reserved) == 202);

// --- qwknet.dat --------------------------------------------------------------
struct RECQWKNETWORK {
    int32_t Index;
    PString<30> NetName;
    uint8_t MemberType;  // 0 HUB, 1 Node
    PString<20> PacketID;
    uint8_t UseQWKE;
    uint8_t UsePassive;
    PString<60> HostName;
    PString<20> Login;
    PString<20> Password;
    PString<4> ArcType;
    uint8_t Active;
    uint8_t Reserved[74];
};
static_assert(sizeof(RECQWKNETWORK) == 242);
static_assert(offsetof(RECQWKNETWORK, NetName) == 4);
static_assert(offsetof(RECQWKNETWORK, MemberType) == 35);
static_assert(offsetof(RECQWKNETWORK, PacketID) == 36);
static_assert(offsetof(RECQWKNETWORK, UseQWKE) == 57);
static_assert(offsetof(RECQWKNETWORK, UsePassive) == 58);
static_assert(offsetof(RECQWKNETWORK, HostName) == 59);
static_assert(offsetof(RECQWKNETWORK, Login) == 120);
static_assert(offsetof(RECQWKNETWORK, Password) == 141);
static_assert(offsetof(RECQWKNETWORK, ArcType) == 162);
static_assert(offsetof(RECQWKNETWORK, Active) == 167);
static_assert(offsetof(RECQWKNETWORK, Reserved) == 168);

// --- <base>.scn --------------------------------------------------------------
struct RECMESSAGESCAN {
    int32_t UserIdx;  // the user's PermIdx
    uint8_t NewScan;  // 0 off, 1 on, 2 forced
    uint8_t QwkScan;
};
static_assert(sizeof(RECMESSAGESCAN) == 6);
static_assert(offsetof(RECMESSAGESCAN, NewScan) == 4);
static_assert(offsetof(RECMESSAGESCAN, QwkScan) == 5);

struct RECFILESCAN {
    int32_t UserIdx;
    uint8_t NewScan;  // 0 off, 1 on
    int32_t LastNew;  // packed DOS date and time
};
static_assert(sizeof(RECFILESCAN) == 9);
static_assert(offsetof(RECFILESCAN, NewScan) == 4);
static_assert(offsetof(RECFILESCAN, LastNew) == 5);

// --- <name>.dir: one file of a file base --------------------------------------
struct RECFILELIST {
    PString<70> FileName;
    int32_t Size;
    int32_t DateTime;  // packed DOS date and time
    PString<30> Uploader;
    uint8_t Flags;
    int32_t Downloads;
    uint8_t Reserved;
    int32_t DescPtr;    // byte offset of the first line in <name>.des
    uint8_t DescLines;  // never above 99
};
static_assert(sizeof(RECFILELIST) == 121);
static_assert(offsetof(RECFILELIST, Size) == 71);
static_assert(offsetof(RECFILELIST, DateTime) == 75);
static_assert(offsetof(RECFILELIST, Uploader) == 79);
static_assert(offsetof(RECFILELIST, Flags) == 110);
static_assert(offsetof(RECFILELIST, Downloads) == 111);
static_assert(offsetof(RECFILELIST, Reserved) == 115);
static_assert(offsetof(RECFILELIST, DescPtr) == 116);
static_assert(offsetof(RECFILELIST, DescLines) == 120);

// RECFILELIST.Flags
constexpr uint8_t FDIROFFLINE = 1;
constexpr uint8_t FDIRINVALID = 2;
constexpr uint8_t FDIRDELETED = 4;
constexpr uint8_t FDIRFAILED = 8;
constexpr uint8_t FDIRFREE = 16;
constexpr uint8_t FDIRHATCHED = 32;

// The most description lines a file list entry can carry.
constexpr int FDIRMAXDESCLINES = 99;

// --- security.dat: level n (1..255) is record n - 1 --------------------------
struct RECSECURITY {
    PString<30> Desc;
    uint16_t Time;
    uint16_t MaxCalls;
    uint16_t MaxDLs;
    uint16_t MaxDLk;
    uint16_t MaxTB;
    uint8_t DLRatio;
    uint16_t DLKRatio;
    ACCESSFLAGTYPE AF1;
    ACCESSFLAGTYPE AF2;
    uint8_t Hard;
    PString<20> StartMenu;
    uint16_t PCRatio;
    uint16_t Expires;
    uint8_t ExpiresTo;
    uint8_t Reserved[81];
};
static_assert(sizeof(RECSECURITY) == 160);
static_assert(offsetof(RECSECURITY, Time) == 31);
static_assert(offsetof(RECSECURITY, MaxCalls) == 33);
static_assert(offsetof(RECSECURITY, MaxDLs) == 35);
static_assert(offsetof(RECSECURITY, MaxDLk) == 37);
static_assert(offsetof(RECSECURITY, MaxTB) == 39);
static_assert(offsetof(RECSECURITY, DLRatio) == 41);
static_assert(offsetof(RECSECURITY, DLKRatio) == 42);
static_assert(offsetof(RECSECURITY, AF1) == 44);
static_assert(offsetof(RECSECURITY, AF2) == 48);
static_assert(offsetof(RECSECURITY, Hard) == 52);
static_assert(offsetof(RECSECURITY, StartMenu) == 53);
static_assert(offsetof(RECSECURITY, PCRatio) == 74);
static_assert(offsetof(RECSECURITY, Expires) == 76);
static_assert(offsetof(RECSECURITY, ExpiresTo) == 78);
static_assert(offsetof(RECSECURITY, Reserved) == 79);

// --- event.dat ---------------------------------------------------------------
struct RECEVENT {
    int32_t Index;
    uint8_t Active;
    uint8_t Reserved1;
    PString<40> Name;
    uint8_t EvType;     // BBS, Semaphore, Shell, Interval, Hourly, IP_Blocked
    int16_t ExecTime;   // hour * 60 + minute
    uint8_t ExecDays[7];  // Sunday .. Saturday
    PString<160> Shell;
    PString<160> SemaFile;
    PString<160> KillAfter;
    uint8_t Warning;
    uint8_t Reserved2[6];
    int32_t LastRan;  // packed DOS date and time
    uint8_t Reserved3;
    uint8_t Flags;  // 1 prefix the command with "./" on Unix
    uint8_t Reserved4[87];
};
static_assert(sizeof(RECEVENT) == 640);
static_assert(offsetof(RECEVENT, Active) == 4);
static_assert(offsetof(RECEVENT, Name) == 6);
static_assert(offsetof(RECEVENT, EvType) == 47);
static_assert(offsetof(RECEVENT, ExecTime) == 48);
static_assert(offsetof(RECEVENT, ExecDays) == 50);
static_assert(offsetof(RECEVENT, Shell) == 57);
static_assert(offsetof(RECEVENT, SemaFile) == 218);
static_assert(offsetof(RECEVENT, KillAfter) == 379);
static_assert(offsetof(RECEVENT, Warning) == 540);
static_assert(offsetof(RECEVENT, LastRan) == 547);
static_assert(offsetof(RECEVENT, Flags) == 552);
static_assert(offsetof(RECEVENT, Reserved4) == 553);

// --- archive.dat -------------------------------------------------------------
struct RECARCHIVE {
    uint8_t OSType;  // Windows, Linux, OSX, All, OS/2
    uint8_t Active;
    PString<30> Desc;
    PString<4> Ext;
    PString<80> Pack;
    PString<80> Unpack;
    PString<80> View;
};
static_assert(sizeof(RECARCHIVE) == 281);
static_assert(offsetof(RECARCHIVE, Desc) == 2);
static_assert(offsetof(RECARCHIVE, Ext) == 33);
static_assert(offsetof(RECARCHIVE, Pack) == 38);
static_assert(offsetof(RECARCHIVE, Unpack) == 119);
static_assert(offsetof(RECARCHIVE, View) == 200);

// --- protocol.dat ------------------------------------------------------------
struct RECPROTOCOL {
    uint8_t OSType;
    uint8_t Active;
    uint8_t Batch;
    char Key;
    PString<40> Desc;
    PString<60> SendCmd;
    PString<60> RecvCmd;
};
static_assert(sizeof(RECPROTOCOL) == 167);
static_assert(offsetof(RECPROTOCOL, Key) == 3);
static_assert(offsetof(RECPROTOCOL, Desc) == 4);
static_assert(offsetof(RECPROTOCOL, SendCmd) == 45);
static_assert(offsetof(RECPROTOCOL, RecvCmd) == 106);

// Platform values of RECARCHIVE.OSType and RECPROTOCOL.OSType.
constexpr uint8_t OSTYPE_WINDOWS = 0;
constexpr uint8_t OSTYPE_LINUX = 1;
constexpr uint8_t OSTYPE_OSX = 2;
constexpr uint8_t OSTYPE_ALL = 3;
constexpr uint8_t OSTYPE_OS2 = 4;

// --- servers.dat -------------------------------------------------------------
struct SERVERINFORECORD {
    uint8_t Active;
    PString<19> IPv4Adapter;
    PString<39> IPv6Adapter;
    uint8_t AdapterType;
    int32_t ServerType;  // 0 TELNET, 1 RLOGIN, 2 SSH, 3 BINKP, 4 FTP, ...
    PString<8> ID;
    uint16_t Port;
    uint16_t MaxAllowed;
    uint8_t DupeIPLimit;
    uint8_t AutoBanCount;
    uint16_t AutoBanSecs;
    uint16_t TimeOut;
    uint8_t CountryBlock;
    uint8_t SendBlocked;
    uint8_t ForceCRAM;
    uint8_t AllowUnsecure;
    uint8_t FileConflicts;
    uint16_t PassivePort;
    uint8_t ShowQWK;
    uint8_t Anonymous;
    uint8_t PassiveMode;
    uint8_t DeleteRetrieved;
    PString<80> RootPath;
    uint8_t Reserved1;
    uint16_t SSLPort;
    uint8_t Reserved2;
    uint8_t ForceTLS;
    uint8_t EscapeMode;
    uint8_t AllowStartTLS;
    int32_t DLLimit;
    int32_t ULLimit;
    uint8_t TestUploads;
    uint8_t TestPass;
    PString<80> TestCmdLine;
    uint8_t Reserved3[109];
};
static_assert(sizeof(SERVERINFORECORD) == 384);
static_assert(offsetof(SERVERINFORECORD, IPv4Adapter) == 1);
static_assert(offsetof(SERVERINFORECORD, IPv6Adapter) == 21);
static_assert(offsetof(SERVERINFORECORD, AdapterType) == 61);
static_assert(offsetof(SERVERINFORECORD, ServerType) == 62);
static_assert(offsetof(SERVERINFORECORD, ID) == 66);
static_assert(offsetof(SERVERINFORECORD, Port) == 75);
static_assert(offsetof(SERVERINFORECORD, MaxAllowed) == 77);
static_assert(offsetof(SERVERINFORECORD, DupeIPLimit) == 79);
static_assert(offsetof(SERVERINFORECORD, AutoBanCount) == 80);
static_assert(offsetof(SERVERINFORECORD, AutoBanSecs) == 81);
static_assert(offsetof(SERVERINFORECORD, TimeOut) == 83);
static_assert(offsetof(SERVERINFORECORD, CountryBlock) == 85);
static_assert(offsetof(SERVERINFORECORD, FileConflicts) == 89);
static_assert(offsetof(SERVERINFORECORD, PassivePort) == 90);
static_assert(offsetof(SERVERINFORECORD, ShowQWK) == 92);
static_assert(offsetof(SERVERINFORECORD, DeleteRetrieved) == 95);
static_assert(offsetof(SERVERINFORECORD, RootPath) == 96);
static_assert(offsetof(SERVERINFORECORD, SSLPort) == 178);
static_assert(offsetof(SERVERINFORECORD, ForceTLS) == 181);
static_assert(offsetof(SERVERINFORECORD, EscapeMode) == 182);
static_assert(offsetof(SERVERINFORECORD, AllowStartTLS) == 183);
static_assert(offsetof(SERVERINFORECORD, DLLimit) == 184);
static_assert(offsetof(SERVERINFORECORD, ULLimit) == 188);
static_assert(offsetof(SERVERINFORECORD, TestUploads) == 192);
static_assert(offsetof(SERVERINFORECORD, TestPass) == 193);
static_assert(offsetof(SERVERINFORECORD, TestCmdLine) == 194);
static_assert(offsetof(SERVERINFORECORD, Reserved3) == 275);

// --- theme settings (in memory; stored as theme.ini) ---------------------------
struct RECPERCENT {
    uint8_t Size;
    char LowChar;
    uint8_t LowAttr;
    char HighChar;
    uint8_t HighAttr;
    uint8_t Format;
    uint8_t Y;
    uint8_t Active;
    uint8_t X;
    uint8_t LastPos;  // not stored: position drawn last
    uint8_t Reserved[3];
};
static_assert(sizeof(RECPERCENT) == 13);
static_assert(offsetof(RECPERCENT, Format) == 5);
static_assert(offsetof(RECPERCENT, X) == 8);
static_assert(offsetof(RECPERCENT, LastPos) == 9);

struct RECTHEMEBOX {
    uint8_t FrameType;  // 1..8
    uint8_t Reserved;
    uint8_t BoxAttr;
    uint8_t BoxAttr2;
    uint8_t BoxAttr3;
    uint8_t BoxAttr4;
    uint8_t Shadow;
    uint8_t ShadowAttr;
    uint8_t HeadAttr;
    uint8_t HeadType;  // 0 Center, 1 Left, 2 Right
    uint8_t OKAttr;
    uint8_t TextAttr;
    uint8_t BarLow;
    uint8_t BarLowKey;
    uint8_t BarHigh;
    uint8_t BarHighKey;
};
static_assert(sizeof(RECTHEMEBOX) == 16);
static_assert(offsetof(RECTHEMEBOX, BoxAttr) == 2);
static_assert(offsetof(RECTHEMEBOX, Shadow) == 6);
static_assert(offsetof(RECTHEMEBOX, HeadType) == 9);
static_assert(offsetof(RECTHEMEBOX, BarHighKey) == 15);

struct RECTHEME {
    uint16_t Order;
    ACSSTRING ListACS;
    uint8_t Reserved1[4];
    PString<20> FileName;
    PString<20> PromptFallback;
    PString<20> TextFallback;
    PString<20> MenuFallback;
    PString<20> ScriptFallback;
    PString<30> Author;
    PString<30> Group;
    PString<60> Contact;
    PString<40> Desc;
    uint8_t ColorMode;
    uint8_t FontMode;
    uint8_t DefPrompt;
    uint8_t DefText;
    uint8_t DefMenu;
    uint8_t DefScript;
    uint8_t AllowASCII;
    uint8_t AllowANSI;
    uint8_t LightbarYN;
    PString<80> TextPath;
    PString<80> MenuPath;
    PString<80> ScriptPath;
    uint8_t Reserved2[81];
    uint8_t ChatColor1;
    uint8_t ChatColor2;
    uint8_t Reserved3;
    uint8_t FieldColor1;
    uint8_t FieldColor2;
    char FieldChar;
    char EchoChar;
    uint8_t Reserved4;
    char RightChar;
    uint8_t RightAttr;
    char LeftChar;
    uint8_t LeftAttr;
    char TagChar;
    uint8_t Reserved5[2];
    char NewMsgChar;
    char NewVoteChar;
    RECPERCENT VotingBar;
    RECPERCENT FileBar;
    RECPERCENT MsgBar;
    uint8_t Colors[10];
    RECTHEMEBOX Box[4];  // Box1 .. Box4
};
static_assert(sizeof(RECTHEME) == 769);
static_assert(offsetof(RECTHEME, ListACS) == 2);
static_assert(offsetof(RECTHEME, FileName) == 37);
static_assert(offsetof(RECTHEME, PromptFallback) == 58);
static_assert(offsetof(RECTHEME, TextFallback) == 79);
static_assert(offsetof(RECTHEME, MenuFallback) == 100);
static_assert(offsetof(RECTHEME, ScriptFallback) == 121);
static_assert(offsetof(RECTHEME, Author) == 142);
static_assert(offsetof(RECTHEME, Group) == 173);
static_assert(offsetof(RECTHEME, Contact) == 204);
static_assert(offsetof(RECTHEME, Desc) == 265);
static_assert(offsetof(RECTHEME, ColorMode) == 306);
static_assert(offsetof(RECTHEME, FontMode) == 307);
static_assert(offsetof(RECTHEME, DefPrompt) == 308);
static_assert(offsetof(RECTHEME, LightbarYN) == 314);
static_assert(offsetof(RECTHEME, TextPath) == 315);
static_assert(offsetof(RECTHEME, MenuPath) == 396);
static_assert(offsetof(RECTHEME, ScriptPath) == 477);
static_assert(offsetof(RECTHEME, ChatColor1) == 639);
static_assert(offsetof(RECTHEME, ChatColor2) == 640);
static_assert(offsetof(RECTHEME, FieldColor1) == 642);
static_assert(offsetof(RECTHEME, FieldChar) == 644);
static_assert(offsetof(RECTHEME, EchoChar) == 645);
static_assert(offsetof(RECTHEME, RightChar) == 647);
static_assert(offsetof(RECTHEME, LeftAttr) == 650);
static_assert(offsetof(RECTHEME, TagChar) == 651);
static_assert(offsetof(RECTHEME, NewMsgChar) == 654);
static_assert(offsetof(RECTHEME, NewVoteChar) == 655);
static_assert(offsetof(RECTHEME, VotingBar) == 656);
static_assert(offsetof(RECTHEME, FileBar) == 669);
static_assert(offsetof(RECTHEME, MsgBar) == 682);
static_assert(offsetof(RECTHEME, Colors) == 695);
static_assert(offsetof(RECTHEME, Box) == 705);

// What is kept of a display file's SAUCE record.
struct RECSAUCEINFO {
    PString<35> Title;
    PString<20> Author;
    PString<20> Group;
    PString<22> Font;
    uint8_t FileType;
    uint8_t DataType;
    uint8_t IceColors;  // 0 not given, 1 blinking, 2 iCE colours
    uint16_t Width;
    uint16_t Lines;
};
static_assert(sizeof(RECSAUCEINFO) == 108);
static_assert(offsetof(RECSAUCEINFO, Author) == 36);
static_assert(offsetof(RECSAUCEINFO, Group) == 57);
static_assert(offsetof(RECSAUCEINFO, Font) == 78);
static_assert(offsetof(RECSAUCEINFO, FileType) == 101);
static_assert(offsetof(RECSAUCEINFO, Width) == 104);
static_assert(offsetof(RECSAUCEINFO, Lines) == 106);

// --- echonode.dat ------------------------------------------------------------
struct RECECHOMAILNODE {
    int32_t Index;
    PString<35> Description;
    uint8_t Active;
    RECECHOMAILADDR Address;
    PString<8> Domain;
    PString<4> ArcType;
    uint8_t MailType;  // Normal, Crash, Direct, Hold
    PString<60> BinkHost;
    uint8_t FtpPassive;
    uint8_t ProtType;  // BinkP, FTP, Directory
    uint16_t BinkTimeOut;
    uint16_t BinkBlock;
    uint8_t BinkMD5;
    PString<60> FtpHost;
    uint8_t Reserved1[2];
    PString<20> FtpLogin;
    PString<20> FtpPass;
    PString<60> FtpInDir;
    PString<60> FtpOutDir;
    uint16_t MaxPKTSize;
    int32_t Stats[7];  // Stats[2] is the time of the last reset
    PString<20> BinkPass;
    PString<128> RouteInfo;
    PString<20> FixPass;
    PString<60> InDir;
    PString<60> OutDir;
    uint8_t Reserved2[2];
    uint8_t HideAKAs;
    uint16_t MaxArcSize;
    PString<8> PKTPass;
    uint8_t UseFilebox;
    PString<60> FileboxDir;
    PString<20> TICPass;
    uint8_t Level;
    uint8_t IPType;
    uint16_t Groups[15];  // echo group identifiers; 0 = empty slot
    ACCESSFLAGTYPE Flags;
    PString<30> SysopName;
    uint8_t ServerType;
    PString<20> EncryptKey;
    int32_t CrashLimit;
    uint16_t Stats2;
    uint8_t NodeFlags;  // 1 uplink
    uint8_t EscapeMode;
    int32_t ULLimit;
    int32_t DLLimit;
    uint8_t Reserved3[17];
};
static_assert(sizeof(RECECHOMAILNODE) == 901);
static_assert(offsetof(RECECHOMAILNODE, Description) == 4);
static_assert(offsetof(RECECHOMAILNODE, Active) == 40);
static_assert(offsetof(RECECHOMAILNODE, Address) == 41);
static_assert(offsetof(RECECHOMAILNODE, Domain) == 49);
static_assert(offsetof(RECECHOMAILNODE, ArcType) == 58);
static_assert(offsetof(RECECHOMAILNODE, MailType) == 63);
static_assert(offsetof(RECECHOMAILNODE, BinkHost) == 64);
static_assert(offsetof(RECECHOMAILNODE, FtpPassive) == 125);
static_assert(offsetof(RECECHOMAILNODE, ProtType) == 126);
static_assert(offsetof(RECECHOMAILNODE, BinkTimeOut) == 127);
static_assert(offsetof(RECECHOMAILNODE, BinkBlock) == 129);
static_assert(offsetof(RECECHOMAILNODE, BinkMD5) == 131);
static_assert(offsetof(RECECHOMAILNODE, FtpHost) == 132);
static_assert(offsetof(RECECHOMAILNODE, FtpLogin) == 195);
static_assert(offsetof(RECECHOMAILNODE, FtpPass) == 216);
static_assert(offsetof(RECECHOMAILNODE, FtpInDir) == 237);
static_assert(offsetof(RECECHOMAILNODE, FtpOutDir) == 298);
static_assert(offsetof(RECECHOMAILNODE, MaxPKTSize) == 359);
static_assert(offsetof(RECECHOMAILNODE, Stats) == 361);
static_assert(offsetof(RECECHOMAILNODE, BinkPass) == 389);
static_assert(offsetof(RECECHOMAILNODE, RouteInfo) == 410);
static_assert(offsetof(RECECHOMAILNODE, FixPass) == 539);
static_assert(offsetof(RECECHOMAILNODE, InDir) == 560);
static_assert(offsetof(RECECHOMAILNODE, OutDir) == 621);
static_assert(offsetof(RECECHOMAILNODE, HideAKAs) == 684);
static_assert(offsetof(RECECHOMAILNODE, MaxArcSize) == 685);
static_assert(offsetof(RECECHOMAILNODE, PKTPass) == 687);
static_assert(offsetof(RECECHOMAILNODE, UseFilebox) == 696);
static_assert(offsetof(RECECHOMAILNODE, FileboxDir) == 697);
static_assert(offsetof(RECECHOMAILNODE, TICPass) == 758);
static_assert(offsetof(RECECHOMAILNODE, Level) == 779);
static_assert(offsetof(RECECHOMAILNODE, IPType) == 780);
static_assert(offsetof(RECECHOMAILNODE, Groups) == 781);
static_assert(offsetof(RECECHOMAILNODE, Flags) == 811);
static_assert(offsetof(RECECHOMAILNODE, SysopName) == 815);
static_assert(offsetof(RECECHOMAILNODE, ServerType) == 846);
static_assert(offsetof(RECECHOMAILNODE, EncryptKey) == 847);
static_assert(offsetof(RECECHOMAILNODE, CrashLimit) == 868);
static_assert(offsetof(RECECHOMAILNODE, Stats2) == 872);
static_assert(offsetof(RECECHOMAILNODE, NodeFlags) == 874);
static_assert(offsetof(RECECHOMAILNODE, EscapeMode) == 875);
static_assert(offsetof(RECECHOMAILNODE, ULLimit) == 876);
static_assert(offsetof(RECECHOMAILNODE, DLLimit) == 880);
static_assert(offsetof(RECECHOMAILNODE, Reserved3) == 884);

// --- echogroup.dat -----------------------------------------------------------
struct RECECHOGROUP {
    uint16_t Index;  // short permanent identifier
    PString<25> Name;
};
static_assert(sizeof(RECECHOGROUP) == 28);
static_assert(offsetof(RECECHOGROUP, Name) == 2);

// --- chat<N>.dat: a node's status -------------------------------------------
struct CHATREC {
    uint8_t Active;
    PString<30> Handle;
    PString<40> Action;
    PString<30> Location;
    char Gender;
    uint8_t Age;
    PString<6> ConnName;
    uint8_t Invisible;
    uint8_t Available;
    uint8_t InChat;
    uint8_t ChatRoom;
    uint8_t Reserved;
    uint8_t ConnType;
    uint16_t ServerML;
    uint16_t ServerSL;
    int32_t Updated;  // Unix time of the last write
    int32_t ProcessID;
};
static_assert(sizeof(CHATREC) == 131);
static_assert(offsetof(CHATREC, Handle) == 1);
static_assert(offsetof(CHATREC, Action) == 32);
static_assert(offsetof(CHATREC, Location) == 73);
static_assert(offsetof(CHATREC, Gender) == 104);
static_assert(offsetof(CHATREC, Age) == 105);
static_assert(offsetof(CHATREC, ConnName) == 106);
static_assert(offsetof(CHATREC, Invisible) == 113);
static_assert(offsetof(CHATREC, Available) == 114);
static_assert(offsetof(CHATREC, InChat) == 115);
static_assert(offsetof(CHATREC, ChatRoom) == 116);
static_assert(offsetof(CHATREC, ConnType) == 118);
static_assert(offsetof(CHATREC, ServerML) == 119);
static_assert(offsetof(CHATREC, ServerSL) == 121);
static_assert(offsetof(CHATREC, Updated) == 123);
static_assert(offsetof(CHATREC, ProcessID) == 127);

// --- chat.tmp: a node-to-node message ---------------------------------------
struct RECNODEMESSAGE {
    uint8_t FromNode;
    PString<30> FromUser;
    PString<30> ToUser;
    PString<250> Text;
    uint8_t MsgType;
    uint8_t Room;
};
static_assert(sizeof(RECNODEMESSAGE) == 316);
static_assert(offsetof(RECNODEMESSAGE, FromUser) == 1);
static_assert(offsetof(RECNODEMESSAGE, ToUser) == 32);
static_assert(offsetof(RECNODEMESSAGE, Text) == 63);
static_assert(offsetof(RECNODEMESSAGE, MsgType) == 314);
static_assert(offsetof(RECNODEMESSAGE, Room) == 315);

// --- history.dat: one day of usage ------------------------------------------
struct RECHISTORY {
    int32_t Date;  // packed DOS date and time
    uint16_t Emails;
    uint16_t Posts;
    uint16_t Downloads;
    uint16_t Uploads;
    int32_t DownloadKB;
    int32_t UploadKB;
    int32_t Calls;
    uint16_t NewUsers;
    uint8_t Hourly[24];  // calls per hour 0..23
    uint8_t Reserved[14];
};
static_assert(sizeof(RECHISTORY) == 64);
static_assert(offsetof(RECHISTORY, Emails) == 4);
static_assert(offsetof(RECHISTORY, Posts) == 6);
static_assert(offsetof(RECHISTORY, Downloads) == 8);
static_assert(offsetof(RECHISTORY, Uploads) == 10);
static_assert(offsetof(RECHISTORY, DownloadKB) == 12);
static_assert(offsetof(RECHISTORY, UploadKB) == 16);
static_assert(offsetof(RECHISTORY, Calls) == 20);
static_assert(offsetof(RECHISTORY, NewUsers) == 24);
static_assert(offsetof(RECHISTORY, Hourly) == 26);
static_assert(offsetof(RECHISTORY, Reserved) == 50);

// --- callers.dat: one last caller -------------------------------------------
struct RECLASTON {
    int32_t DateTime;  // logon time, packed DOS date and time
    uint8_t NewUser;
    PString<15> IPAddress;
    PString<50> HostName;
    uint8_t Node;
    uint32_t CallNum;  // the system call counter after this call
    PString<30> Handle;
    PString<25> City;
    PString<30> Address;
    char Gender;
    PString<35> Email;
    PString<30> UserNote;
    PString<60> OptionalData[10];
    uint8_t ConnType;
    int32_t Calls;
    int32_t PermIdx;
    int32_t OnlineSecs;  // this and the rest are written at the end of the call
    uint16_t DLs;
    uint16_t ULs;
    int32_t DLk;
    int32_t ULk;
    uint16_t Posts;
    uint16_t Emails;
    uint16_t Doors;
    ACCESSFLAGTYPE AF1;
    ACCESSFLAGTYPE AF2;
    uint8_t Reserved[14];
};
static_assert(sizeof(RECLASTON) == 896);
static_assert(offsetof(RECLASTON, NewUser) == 4);
static_assert(offsetof(RECLASTON, IPAddress) == 5);
static_assert(offsetof(RECLASTON, HostName) == 21);
static_assert(offsetof(RECLASTON, Node) == 72);
static_assert(offsetof(RECLASTON, CallNum) == 73);
static_assert(offsetof(RECLASTON, Handle) == 77);
static_assert(offsetof(RECLASTON, City) == 108);
static_assert(offsetof(RECLASTON, Address) == 134);
static_assert(offsetof(RECLASTON, Gender) == 165);
static_assert(offsetof(RECLASTON, Email) == 166);
static_assert(offsetof(RECLASTON, UserNote) == 202);
static_assert(offsetof(RECLASTON, OptionalData) == 233);
static_assert(offsetof(RECLASTON, ConnType) == 843);
static_assert(offsetof(RECLASTON, Calls) == 844);
static_assert(offsetof(RECLASTON, PermIdx) == 848);
static_assert(offsetof(RECLASTON, OnlineSecs) == 852);
static_assert(offsetof(RECLASTON, DLs) == 856);
static_assert(offsetof(RECLASTON, ULs) == 858);
static_assert(offsetof(RECLASTON, DLk) == 860);
static_assert(offsetof(RECLASTON, ULk) == 864);
static_assert(offsetof(RECLASTON, Posts) == 868);
static_assert(offsetof(RECLASTON, Emails) == 870);
static_assert(offsetof(RECLASTON, Doors) == 872);
static_assert(offsetof(RECLASTON, AF1) == 874);
static_assert(offsetof(RECLASTON, AF2) == 878);
static_assert(offsetof(RECLASTON, Reserved) == 882);

// --- votes.dat: one poll ----------------------------------------------------
struct RECVOTEANSWER {
    PString<40> Text;
    uint16_t Votes;
};
static_assert(sizeof(RECVOTEANSWER) == 43);
static_assert(offsetof(RECVOTEANSWER, Votes) == 41);

struct RECVOTE {
    uint16_t Votes;
    uint8_t AnsCount;  // 1..15
    uint8_t Reserved[31];
    PString<20> ACS;
    PString<20> AddACS;
    PString<20> ForceACS;
    PString<79> Question;
    RECVOTEANSWER Answers[15];
};
static_assert(sizeof(RECVOTE) == 822);
static_assert(offsetof(RECVOTE, AnsCount) == 2);
static_assert(offsetof(RECVOTE, ACS) == 34);
static_assert(offsetof(RECVOTE, AddACS) == 55);
static_assert(offsetof(RECVOTE, ForceACS) == 76);
static_assert(offsetof(RECVOTE, Question) == 97);
static_assert(offsetof(RECVOTE, Answers) == 177);

// ===== end of bases, lists, nodes ===========================================

#pragma pack(pop)
