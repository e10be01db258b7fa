/*
 * Fixes the byte layout of the records that the node programs share through their data files, from
 * the system configuration and users to bases, networks, node status, usage figures and polls. The
 * structs hold data only and are packed, so a record is exactly the sum of its fields; the asserts
 * after each one stop the build when its size or a listed offset moves. Text sits in PString<N>
 * fields of N + 1 bytes, and numbers in the machine's own byte order. Records refer to each other
 * by stored numbers such as a user's PermIdx, an address slot or a group identifier. CHATREC and
 * RECNODEMESSAGE are the two through which running nodes see and reach one another.
 */
#pragma once
// Record layouts of every shared data file. Each record is read and written
// in place, so the structs are packed and their sizes and offsets asserted.

#include <cstddef>
#include <cstdint>

#include "foundation/m_PString.h"

#pragma pack(push, 1)

// ===== System configuration and users =======================================
// (RECCONFIG, RECUSER, USERPASSWORDRECORD and what they embed)

// --- Small types shared with the other records below -----------------------
// They sit here because RECCONFIG, the first record of the file, embeds them.
// The records further down (echomail nodes, bases ...) use these same types;
// do not define them a second time.

// Set of the access flags A..Z: letter L is bit (code of L - 64), so A is
// bit 1 and Z bit 26; bits 0 and 27..31 are unused.
using ACCESSFLAGTYPE = uint32_t;

// Descriptions of the 26 access flags A..Z.
using AFDESCTYPE = PString<25>[26];

// An FTN address; zone 0 means an empty address or an unused slot.
struct RECECHOMAILADDR {
    // An FTN address is written zone:net/node.point, and the fields follow that order: 1:2/3.4 is
    // Zone 1, Net 2, Node 3, Point 4.
    uint16_t Zone;
    uint16_t Net;
    uint16_t Node;
    // 0 is the node itself and not one of its points, so an address without a written point is
    // stored with 0 here.
    uint16_t Point;
};
// Four words of 2 bytes. RECCONFIG holds 50 of these in a row and RECECHOMAILNODE embeds one, so a
// change here moves fields in both.
static_assert(sizeof(RECECHOMAILADDR) == 8);

// --- System configuration (kelvox.dat, one record) --------------------------

inline constexpr const char* KelvoxDataVersion = "1.12 A47";

// Log settings of a companion server program.
struct RECLOGROLLER {
    uint8_t Level;          // 1..3: Normal, Verbose, Max
    uint8_t RollType;       // 0..2: None, File_Size, Daily
    uint16_t FilesToKeep;
    uint32_t RollSizeKB;
    uint8_t Cached;
    PString<25> DateFormat;
};
// 1 + 1 + 2 + 4 + 1 + 26 bytes. Without the packing, RollSizeKB would make the struct round up to
// 36, and the four log slots in RECCONFIG would no longer match the stored file.
static_assert(sizeof(RECLOGROLLER) == 35);
static_assert(offsetof(RECLOGROLLER, RollSizeKB) == 4);
static_assert(offsetof(RECLOGROLLER, DateFormat) == 9);

// Definition of one optional user field; the answers are in RECUSER.
struct RECOPTIONALFIELD {
    uint8_t Ask;
    PString<12> Desc;
    uint8_t Kind;           // 1..9: Standard, Upper, Proper, Phone, Date,
                            // Password, Lower, Number, Yes/No
    uint8_t Field;          // width of the input field
    // RECUSER.OptionalData keeps 60 characters for an answer, so a Max above 60 would let the user
    // type more than the record can store.
    uint8_t Max;            // maximum input length
};
// 1 + 13 + 1 + 1 + 1 bytes. The ten definitions in RECCONFIG take 170, from offset 2009 to 2179.
static_assert(sizeof(RECOPTIONALFIELD) == 17);

// Password storage kinds (RECCONFIG.PWStorage, USERPASSWORDRECORD.Kind).
inline constexpr uint8_t ClearText_Insensitive = 0;
inline constexpr uint8_t ClearText_Sensitive = 1;
// These three numbers are stored on disk, in the configuration and in each user's password record.
// Renumbering them would make existing records read as another kind, so a new kind needs a new
// number.
inline constexpr uint8_t PBKDF2_SHA512_Hash = 2;

// The whole configuration is one record of 8192 bytes. A new setting has to take its bytes from
// one of the Reserved arrays, which shrinks by the same amount; a field inserted without that
// shifts everything behind it away from the stored data.
struct RECCONFIG {
    // Header and folders; every folder is stored with a trailing separator.
    PString<8> DataVersion;
    // DataVersion takes 9 bytes, so this counter starts at offset 9 and not on a 4-byte boundary.
    // Reach it through the struct or copy it out: a plain uint32_t pointer to it would be
    // misaligned. The same goes for many numbers in the packed records.
    uint32_t SystemCalls;
    uint8_t Reserved1[4];
    // Eleven paths of 81 bytes follow each other from here, so path k, counted from 0, starts at
    // 17 + 81 * k: SemaphorePath is k = 7 and starts at 584. The node temp folder is this path
    // with "temp<N>/" put straight after it, so the trailing separator is needed and counts toward
    // the 80 characters.
    PString<80> SystemPath;
    // The node files chat<N>.dat and the snoop FIFOs are in this folder. Nodes find each other
    // through those files, so all nodes of a system must work with the same folder.
    PString<80> DataPath;
    PString<80> LogPath;
    PString<80> MsgsPath;
    PString<80> ThemePath;
    PString<80> Python2Library;
    PString<80> Python3Library;
    // Each node status update appends to "nodeinfo.now" in this folder, which is how a change is
    // announced to whoever watches it.
    PString<80> SemaphorePath;
    PString<80> InboundPath;
    PString<80> InboundUnsecurePath;
    PString<80> OutboundPath;
    // As large as one more PString<80>: a twelfth path could take this place, 908 + 81 = 989,
    // without moving BBSName.
    uint8_t Reserved2[81];

    // General settings
    PString<30> BBSName;
    PString<30> BBSLocation;
    PString<30> SysopName;
    PString<25> SysopPassword;
    PString<25> SystemPassword;
    PString<30> FeedbackTo;
    uint16_t InactivityTimeout;
    PString<20> DefaultStartMenu;
    PString<20> DefaultTheme;
    uint8_t AskEmulation;
    uint8_t DefaultScreenLines;
    uint8_t DefaultScreenCols;
    uint8_t SysopHoursStart;
    uint8_t SysopHoursEnd;
    uint8_t ChatFeedback;
    uint8_t ChatLogging;
    PString<30> SysopACS;
    uint8_t LocalCodePage;
    uint8_t ConfigTheme;
    PString<20> QwkNetMenu;

    // Logon, matrix and passwords
    uint8_t LoginTime;
    uint8_t LoginAttempts;
    uint8_t MaxPasswordAttempts;
    uint16_t ForcePasswordDays;
    uint8_t AllowPasswordInquiry;
    uint8_t UseMatrix;
    PString<20> MatrixMenu;
    PString<25> MatrixPassword;
    PString<30> MatrixACS;
    PString<30> InvisibleACS;
    PString<30> SeeInvisibleACS;
    PString<30> MultiLoginACS;
    uint8_t AskTheme;
    uint8_t LoginAfterApply;
    uint8_t DefaultCodePage;
    uint8_t AutoWhitelistIP;

    // Local console
    PString<60> ConsoleMacro[8];
    uint8_t ConsoleStatusBar;
    uint8_t ConsoleColor[3];

    // New users
    uint8_t AllowNewUsers;
    uint16_t NewUserSecurity;
    PString<15> NewUserPassword;
    uint8_t Reserved3[10];
    uint8_t NewUserFeedback;
    uint16_t StartMsgGroup;
    uint16_t StartFileGroup;
    uint8_t UseUSAPhone;
    uint8_t UserNameFormat;
    uint8_t StartMsgPointers;
    uint16_t StartPointerValue;
    uint8_t NewUserDateType;
    uint8_t NewUserEditor;
    uint8_t NewUserHotKeys;
    uint8_t NewUserNodeChat;
    uint8_t NewUserFileList;
    uint8_t NewUserMsgReader;
    uint8_t NewUserMailIndex;
    uint8_t NewUserMsgIndex;
    uint8_t NewUserQuoteMode;
    uint8_t NewUserProtocol;
    uint8_t AskThemeNew;
    // From here to AskUserNote come eleven one-byte switches at offsets 1994 to 2004. No assert
    // names them singly; AskScreenSize at 2005 only pins how many there are. Swapping two of them
    // would still build and would change the meaning of stored configurations, so keep their
    // order.
    uint8_t AskRealName;
    uint8_t AskAlias;
    uint8_t AskStreet;
    uint8_t AskCityState;
    uint8_t AskZipCode;
    uint8_t AskHomePhone;
    uint8_t AskCellPhone;
    uint8_t AskBirthdate;
    uint8_t AskGender;
    uint8_t AskEmail;
    uint8_t AskUserNote;
    uint8_t AskScreenSize;
    uint8_t Reserved4;
    uint8_t AskCodePage;
    uint8_t NewUserTaglines;
    // Ten definitions for the ten answers in RECUSER.OptionalData, which RECLASTON also has room
    // for. The three array sizes belong together: a change to one needs the same change in the
    // others.
    RECOPTIONALFIELD OptionalField[10];

    // Message settings
    uint8_t MsgListCompress;
    uint8_t MsgListColumns;
    uint8_t MsgShowHeader;
    uint8_t MsgBasesInGroups;
    uint8_t MaxAutoSigLines;
    PString<50> DefaultOrigin;
    uint8_t NetCrash;
    uint8_t NetHold;
    uint8_t NetKillSent;
    uint8_t NetDirect;
    // Five colours in the same order as ColQuote to ColKludge in RECMESSAGEBASE, where a base has
    // its own set.
    uint8_t ColorQuote;
    uint8_t ColorText;
    uint8_t ColorTear;
    uint8_t ColorOrigin;
    uint8_t ColorKludge;
    PString<30> ExtReplyACS;
    PString<30> AttachACS;
    // 31 bytes, the size of one access condition, so one more PString<30> fits here with
    // MsgUploadACS staying at 2337.
    uint8_t Reserved5[31];
    PString<30> MsgUploadACS;
    uint8_t ForceNodelistMatch;
    uint8_t AnsiPrefix;
    uint8_t ReplyPrefix;
    uint8_t CreateSemaphore;
    uint8_t AskMessagePost;

    // FTN addresses; a slot whose zone is 0 is unused
    RECECHOMAILADDR NetAddress[50];
    // NetAddress, NetPrimary, NetDomain and NetDesc are parallel arrays: index i in all four is
    // one address. Moving or clearing a slot has to touch all of them, or an address ends up with
    // another one's domain and description.
    uint8_t NetPrimary[50];
    PString<8> NetDomain[50];
    PString<25> NetDesc[50];

    // Log settings of the companion servers
    RECLOGROLLER LogServer;
    RECLOGROLLER LogSlot2;
    RECLOGROLLER LogPoll;
    RECLOGROLLER LogSlot4;

    // QWK offline mail
    uint16_t QwkMaxBase;
    uint16_t QwkMaxPacket;
    PString<4> QwkArchive;
    PString<8> QwkBBSID;
    PString<80> QwkWelcome;
    PString<80> QwkNews;
    PString<80> QwkGoodbye;
    PString<80> QwkLocalPath;
    PString<80> QwkRepPath;

    // File settings
    uint8_t FileListCompress;
    uint8_t FileListColumns;
    uint8_t FileShowHeader;
    uint8_t FileBasesInGroups;
    uint8_t UploadDupeScan;
    uint16_t UploadBase;
    uint8_t DIZImport;
    int32_t MinUploadSpace;
    int32_t MinCDROMSpace;
    uint8_t MaxDescLines;
    uint8_t Reserved6[2];
    // Held as a character, like RECPROTOCOL.Key and RECUSER.Protocol, and not as a record number
    // of protocol.dat.
    char DefaultProtocol;
    uint8_t TestUploads;
    uint8_t TestPassLevel;
    PString<80> TestCmdLine;
    PString<30> AutoValidateACS;
    PString<30> SeeUnvalidatedACS;
    PString<30> DLUnvalidatedACS;
    PString<30> SeeFailedACS;
    PString<30> DLFailedACS;
    PString<30> SeeOfflineACS;
    uint8_t DownloadViaFTP;
    uint8_t DownloadViaWeb;

    // Servers, mail sending and password policy
    PString<60> DomainName;
    uint8_t StartHidden;
    // One byte, so at most 255 nodes can be set. RECNODEMESSAGE.FromNode and RECLASTON.Node are
    // bytes too, although the node file functions take a uint16_t; raising the limit means
    // widening all of these.
    uint8_t MaxNodes;
    uint8_t MaxPollThreads;
    uint8_t SMTPEnable;
    uint8_t SMTPUseTLS;
    PString<60> SMTPHost;
    PString<60> SMTPLogin;
    PString<128> SMTPPassword;
    uint8_t SMTPAuth;
    uint8_t SMTPIPType;
    uint8_t PWResetByEmail;
    uint8_t PWMinLength;
    uint8_t PWMinUpper;
    uint8_t PWMinDigits;
    uint8_t PWMinSymbols;
    // One of the three storage kinds above. Each user's password record carries its own Kind, so
    // records written under an earlier setting still say how they are to be read.
    uint8_t PWStorage;
    // Each stored hash keeps the iteration count it was made with, in USERPASSWORDHASH.Iterations.
    // A password has to be checked with that count and not with this one, or hashes made before a
    // change of the setting would no longer match.
    int32_t PWIterations;
    uint8_t DisableTimeLimits;
    int32_t PollUploadLimit;
    int32_t PollDownloadLimit;

    // Flag names: element 0 describes flag A
    AFDESCTYPE FlagNames1;
    // A table of 26 texts of 26 bytes, 676 in all. The index of a letter is its code minus 65,
    // while its bit in ACCESSFLAGTYPE is its code minus 64: flag C has element 2 here but bit 3
    // there.
    AFDESCTYPE FlagNames2;
    AFDESCTYPE EchoFlagNames;
    // Fills the record up to its fixed size, 7793 + 399 = 8192. A 4-byte setting added just before
    // it would leave 395.
    uint8_t Reserved7[399];
};
static_assert(sizeof(RECCONFIG) == 8192);
// The total size alone would not notice two fields trading places, so the offsets are asserted one
// by one as well. A field that is not listed is held in place only by its listed neighbours.
static_assert(offsetof(RECCONFIG, SystemCalls) == 9);
static_assert(offsetof(RECCONFIG, SystemPath) == 17);
static_assert(offsetof(RECCONFIG, DataPath) == 98);
static_assert(offsetof(RECCONFIG, LogPath) == 179);
static_assert(offsetof(RECCONFIG, MsgsPath) == 260);
static_assert(offsetof(RECCONFIG, ThemePath) == 341);
static_assert(offsetof(RECCONFIG, Python2Library) == 422);
static_assert(offsetof(RECCONFIG, Python3Library) == 503);
static_assert(offsetof(RECCONFIG, SemaphorePath) == 584);
static_assert(offsetof(RECCONFIG, InboundPath) == 665);
static_assert(offsetof(RECCONFIG, InboundUnsecurePath) == 746);
static_assert(offsetof(RECCONFIG, OutboundPath) == 827);
static_assert(offsetof(RECCONFIG, Reserved2) == 908);
static_assert(offsetof(RECCONFIG, BBSName) == 989);
static_assert(offsetof(RECCONFIG, BBSLocation) == 1020);
static_assert(offsetof(RECCONFIG, SysopName) == 1051);
static_assert(offsetof(RECCONFIG, SysopPassword) == 1082);
static_assert(offsetof(RECCONFIG, SystemPassword) == 1108);
static_assert(offsetof(RECCONFIG, FeedbackTo) == 1134);
static_assert(offsetof(RECCONFIG, InactivityTimeout) == 1165);
static_assert(offsetof(RECCONFIG, DefaultStartMenu) == 1167);
static_assert(offsetof(RECCONFIG, DefaultTheme) == 1188);
static_assert(offsetof(RECCONFIG, AskEmulation) == 1209);
static_assert(offsetof(RECCONFIG, DefaultScreenLines) == 1210);
static_assert(offsetof(RECCONFIG, DefaultScreenCols) == 1211);
static_assert(offsetof(RECCONFIG, SysopHoursStart) == 1212);
static_assert(offsetof(RECCONFIG, SysopHoursEnd) == 1213);
static_assert(offsetof(RECCONFIG, ChatFeedback) == 1214);
static_assert(offsetof(RECCONFIG, ChatLogging) == 1215);
static_assert(offsetof(RECCONFIG, SysopACS) == 1216);
static_assert(offsetof(RECCONFIG, LocalCodePage) == 1247);
static_assert(offsetof(RECCONFIG, ConfigTheme) == 1248);
static_assert(offsetof(RECCONFIG, QwkNetMenu) == 1249);
static_assert(offsetof(RECCONFIG, LoginTime) == 1270);
static_assert(offsetof(RECCONFIG, LoginAttempts) == 1271);
static_assert(offsetof(RECCONFIG, MaxPasswordAttempts) == 1272);
static_assert(offsetof(RECCONFIG, ForcePasswordDays) == 1273);
static_assert(offsetof(RECCONFIG, AllowPasswordInquiry) == 1275);
static_assert(offsetof(RECCONFIG, UseMatrix) == 1276);
static_assert(offsetof(RECCONFIG, MatrixMenu) == 1277);
static_assert(offsetof(RECCONFIG, MatrixPassword) == 1298);
static_assert(offsetof(RECCONFIG, MatrixACS) == 1324);
static_assert(offsetof(RECCONFIG, InvisibleACS) == 1355);
static_assert(offsetof(RECCONFIG, SeeInvisibleACS) == 1386);
static_assert(offsetof(RECCONFIG, MultiLoginACS) == 1417);
static_assert(offsetof(RECCONFIG, AskTheme) == 1448);
static_assert(offsetof(RECCONFIG, LoginAfterApply) == 1449);
static_assert(offsetof(RECCONFIG, DefaultCodePage) == 1450);
static_assert(offsetof(RECCONFIG, AutoWhitelistIP) == 1451);
static_assert(offsetof(RECCONFIG, ConsoleMacro) == 1452);
// The eight macros before it take 8 * 61 = 488 bytes, and 1452 + 488 = 1940.
static_assert(offsetof(RECCONFIG, ConsoleStatusBar) == 1940);
static_assert(offsetof(RECCONFIG, ConsoleColor) == 1941);
static_assert(offsetof(RECCONFIG, AllowNewUsers) == 1944);
static_assert(offsetof(RECCONFIG, NewUserSecurity) == 1945);
static_assert(offsetof(RECCONFIG, NewUserPassword) == 1947);
static_assert(offsetof(RECCONFIG, Reserved3) == 1963);
static_assert(offsetof(RECCONFIG, NewUserFeedback) == 1973);
static_assert(offsetof(RECCONFIG, StartMsgGroup) == 1974);
static_assert(offsetof(RECCONFIG, StartFileGroup) == 1976);
static_assert(offsetof(RECCONFIG, UseUSAPhone) == 1978);
static_assert(offsetof(RECCONFIG, UserNameFormat) == 1979);
static_assert(offsetof(RECCONFIG, StartMsgPointers) == 1980);
static_assert(offsetof(RECCONFIG, StartPointerValue) == 1981);
static_assert(offsetof(RECCONFIG, NewUserDateType) == 1983);
static_assert(offsetof(RECCONFIG, NewUserEditor) == 1984);
static_assert(offsetof(RECCONFIG, NewUserHotKeys) == 1985);
static_assert(offsetof(RECCONFIG, NewUserNodeChat) == 1986);
static_assert(offsetof(RECCONFIG, NewUserFileList) == 1987);
static_assert(offsetof(RECCONFIG, NewUserMsgReader) == 1988);
static_assert(offsetof(RECCONFIG, NewUserMailIndex) == 1989);
static_assert(offsetof(RECCONFIG, NewUserMsgIndex) == 1990);
static_assert(offsetof(RECCONFIG, NewUserQuoteMode) == 1991);
static_assert(offsetof(RECCONFIG, NewUserProtocol) == 1992);
static_assert(offsetof(RECCONFIG, AskThemeNew) == 1993);
static_assert(offsetof(RECCONFIG, AskScreenSize) == 2005);
static_assert(offsetof(RECCONFIG, Reserved4) == 2006);
static_assert(offsetof(RECCONFIG, AskCodePage) == 2007);
static_assert(offsetof(RECCONFIG, NewUserTaglines) == 2008);
static_assert(offsetof(RECCONFIG, OptionalField) == 2009);
static_assert(offsetof(RECCONFIG, MsgListCompress) == 2179);
static_assert(offsetof(RECCONFIG, MsgListColumns) == 2180);
static_assert(offsetof(RECCONFIG, MsgShowHeader) == 2181);
static_assert(offsetof(RECCONFIG, MsgBasesInGroups) == 2182);
static_assert(offsetof(RECCONFIG, MaxAutoSigLines) == 2183);
static_assert(offsetof(RECCONFIG, DefaultOrigin) == 2184);
static_assert(offsetof(RECCONFIG, NetCrash) == 2235);
static_assert(offsetof(RECCONFIG, NetDirect) == 2238);
static_assert(offsetof(RECCONFIG, ColorQuote) == 2239);
static_assert(offsetof(RECCONFIG, ColorKludge) == 2243);
static_assert(offsetof(RECCONFIG, ExtReplyACS) == 2244);
static_assert(offsetof(RECCONFIG, AttachACS) == 2275);
static_assert(offsetof(RECCONFIG, Reserved5) == 2306);
static_assert(offsetof(RECCONFIG, MsgUploadACS) == 2337);
static_assert(offsetof(RECCONFIG, ForceNodelistMatch) == 2368);
static_assert(offsetof(RECCONFIG, AnsiPrefix) == 2369);
static_assert(offsetof(RECCONFIG, ReplyPrefix) == 2370);
static_assert(offsetof(RECCONFIG, CreateSemaphore) == 2371);
static_assert(offsetof(RECCONFIG, AskMessagePost) == 2372);
static_assert(offsetof(RECCONFIG, NetAddress) == 2373);
// 50 addresses of 8 bytes take 400, from 2373. The domains after the flags take 50 * 9 = 450 and
// the descriptions 50 * 26 = 1300, which ends the address block at 4573.
static_assert(offsetof(RECCONFIG, NetPrimary) == 2773);
static_assert(offsetof(RECCONFIG, NetDomain) == 2823);
static_assert(offsetof(RECCONFIG, NetDesc) == 3273);
static_assert(offsetof(RECCONFIG, LogServer) == 4573);
static_assert(offsetof(RECCONFIG, LogSlot2) == 4608);
static_assert(offsetof(RECCONFIG, LogPoll) == 4643);
static_assert(offsetof(RECCONFIG, LogSlot4) == 4678);
// Four log slots of 35 bytes end here: 4573 + 140 = 4713.
static_assert(offsetof(RECCONFIG, QwkMaxBase) == 4713);
static_assert(offsetof(RECCONFIG, QwkMaxPacket) == 4715);
static_assert(offsetof(RECCONFIG, QwkArchive) == 4717);
static_assert(offsetof(RECCONFIG, QwkBBSID) == 4722);
static_assert(offsetof(RECCONFIG, QwkWelcome) == 4731);
static_assert(offsetof(RECCONFIG, QwkNews) == 4812);
static_assert(offsetof(RECCONFIG, QwkGoodbye) == 4893);
static_assert(offsetof(RECCONFIG, QwkLocalPath) == 4974);
static_assert(offsetof(RECCONFIG, QwkRepPath) == 5055);
static_assert(offsetof(RECCONFIG, FileListCompress) == 5136);
static_assert(offsetof(RECCONFIG, FileListColumns) == 5137);
static_assert(offsetof(RECCONFIG, FileShowHeader) == 5138);
static_assert(offsetof(RECCONFIG, FileBasesInGroups) == 5139);
static_assert(offsetof(RECCONFIG, UploadDupeScan) == 5140);
static_assert(offsetof(RECCONFIG, UploadBase) == 5141);
static_assert(offsetof(RECCONFIG, DIZImport) == 5143);
static_assert(offsetof(RECCONFIG, MinUploadSpace) == 5144);
static_assert(offsetof(RECCONFIG, MinCDROMSpace) == 5148);
static_assert(offsetof(RECCONFIG, MaxDescLines) == 5152);
static_assert(offsetof(RECCONFIG, Reserved6) == 5153);
static_assert(offsetof(RECCONFIG, DefaultProtocol) == 5155);
static_assert(offsetof(RECCONFIG, TestUploads) == 5156);
static_assert(offsetof(RECCONFIG, TestPassLevel) == 5157);
static_assert(offsetof(RECCONFIG, TestCmdLine) == 5158);
static_assert(offsetof(RECCONFIG, AutoValidateACS) == 5239);
static_assert(offsetof(RECCONFIG, SeeUnvalidatedACS) == 5270);
static_assert(offsetof(RECCONFIG, DLUnvalidatedACS) == 5301);
static_assert(offsetof(RECCONFIG, SeeFailedACS) == 5332);
static_assert(offsetof(RECCONFIG, DLFailedACS) == 5363);
static_assert(offsetof(RECCONFIG, SeeOfflineACS) == 5394);
static_assert(offsetof(RECCONFIG, DownloadViaFTP) == 5425);
static_assert(offsetof(RECCONFIG, DownloadViaWeb) == 5426);
static_assert(offsetof(RECCONFIG, DomainName) == 5427);
static_assert(offsetof(RECCONFIG, StartHidden) == 5488);
static_assert(offsetof(RECCONFIG, MaxNodes) == 5489);
static_assert(offsetof(RECCONFIG, MaxPollThreads) == 5490);
static_assert(offsetof(RECCONFIG, SMTPEnable) == 5491);
static_assert(offsetof(RECCONFIG, SMTPUseTLS) == 5492);
static_assert(offsetof(RECCONFIG, SMTPHost) == 5493);
static_assert(offsetof(RECCONFIG, SMTPLogin) == 5554);
static_assert(offsetof(RECCONFIG, SMTPPassword) == 5615);
static_assert(offsetof(RECCONFIG, SMTPAuth) == 5744);
static_assert(offsetof(RECCONFIG, SMTPIPType) == 5745);
static_assert(offsetof(RECCONFIG, PWResetByEmail) == 5746);
static_assert(offsetof(RECCONFIG, PWMinLength) == 5747);
static_assert(offsetof(RECCONFIG, PWMinUpper) == 5748);
static_assert(offsetof(RECCONFIG, PWMinDigits) == 5749);
static_assert(offsetof(RECCONFIG, PWMinSymbols) == 5750);
static_assert(offsetof(RECCONFIG, PWStorage) == 5751);
static_assert(offsetof(RECCONFIG, PWIterations) == 5752);
static_assert(offsetof(RECCONFIG, DisableTimeLimits) == 5756);
static_assert(offsetof(RECCONFIG, PollUploadLimit) == 5757);
static_assert(offsetof(RECCONFIG, PollDownloadLimit) == 5761);
static_assert(offsetof(RECCONFIG, FlagNames1) == 5765);
static_assert(offsetof(RECCONFIG, FlagNames2) == 6441);
static_assert(offsetof(RECCONFIG, EchoFlagNames) == 7117);
static_assert(offsetof(RECCONFIG, Reserved7) == 7793);

// --- Users (users.dat) -------------------------------------------------------

// Kinds 0 and 1 hold the clear text from byte 1 up to the first zero byte;
// kind 2 holds a PBKDF2-HMAC-SHA-512 hash.
struct USERPASSWORDHASH {
    // Kept beside the hash because the key can only be derived again with the same count and the
    // same salt.
    int32_t Iterations;
    uint8_t Salt[32];
    // 64 bytes are the full output length of SHA-512.
    uint8_t Key[64];
};
// 4 + 32 + 64 bytes, the same as the ClearText array, so both members of the union end at the same
// byte.
static_assert(sizeof(USERPASSWORDHASH) == 100);

// Kind tells which member of the union holds the password, so look at it before reading either
// one, and write Kind and the union together: a hash read as clear text, or the reverse, gives
// bytes without meaning.
struct USERPASSWORDRECORD {
    uint8_t Kind;
    union {
        // The text ends at the first zero byte, so the rest must be cleared when a shorter one is
        // stored. Writing "abc" over "hello" without that leaves "abclo".
        uint8_t ClearText[100];
        // Binary data that can have zero bytes anywhere, so the rule that the first zero ends the
        // value does not hold here. Compare and copy it by its full length.
        USERPASSWORDHASH Hash;
    };
};
static_assert(sizeof(USERPASSWORDRECORD) == 101);
static_assert(offsetof(USERPASSWORDRECORD, ClearText) == 1);
static_assert(offsetof(USERPASSWORDRECORD, Hash) == 1);

// Account flags (RECUSER.Flags). Bit 512 and the bits above 4096 are unused.
inline constexpr uint32_t UserLockedOut = 1;
inline constexpr uint32_t UserNoRatio = 2;
// A mark inside the record, so a deleted account still takes up its place in users.dat; code that
// walks through the users has to test this bit.
inline constexpr uint32_t UserDeleted = 4;
inline constexpr uint32_t UserNoKill = 8;
inline constexpr uint32_t UserNoCallStats = 16;
inline constexpr uint32_t UserNoPWChange = 32;
inline constexpr uint32_t UserNoHistory = 64;
inline constexpr uint32_t UserNoTimeout = 128;
inline constexpr uint32_t UserQwkNetwork = 256;
// The flags are single bits and are combined by adding them: 1028 is 1024 + 4, an account that is
// deleted and must change its password. The step from 256 to 1024 leaves out 512.
inline constexpr uint32_t UserForcePWChange = 1024;
inline constexpr uint32_t UserWhitelistIP = 2048;
inline constexpr uint32_t UserInvisible = 4096;

// Dates: Birthday, Expires and LastPWChange are Julian day numbers (0 = no
// date); FirstOn, LastOn and EmailValDate are Unix seconds (0 = never).
struct RECUSER {
    // The identity by which other files name this user: RECMESSAGESCAN.UserIdx holds it, and
    // RECLASTON has a field for it. Changing it would cut the user off from those records.
    int32_t PermIdx;
    uint32_t Flags;
    USERPASSWORDRECORD Password;
    PString<30> Handle;
    PString<30> RealName;
    PString<30> Address;
    PString<25> City;
    PString<9> ZipCode;
    PString<15> HomePhone;
    PString<15> DataPhone;
    // A day count, while FirstOn and LastOn further down are seconds: one day later is + 1 here
    // and + 86400 there. The two kinds must not be compared without converting one of them.
    int32_t Birthday;
    char Gender;                // 'M', 'F' or 'U'
    PString<60> Email;
    // Ten answers of 61 bytes take 610, from offset 336 to 946.
    PString<60> OptionalData[10];
    PString<30> UserNote;
    PString<20> Theme;
    // Letter L is bit (code of L - 64), so A has the value 2, B 4 and C 8. A user with flags A and
    // C has 10 here.
    ACCESSFLAGTYPE AF1;
    ACCESSFLAGTYPE AF2;
    int16_t Security;
    int32_t Expires;
    uint8_t ExpiresTo;
    int32_t LastPWChange;
    PString<20> StartMenu;
    PString<4> Archive;
    uint8_t QwkFiles;
    uint8_t DateType;           // 1 MM/DD/YY, 2 DD/MM/YY, 3 YY/MM/DD
    uint8_t UseTagLines;        // Ask, Off, Auto_Global, Auto_Personal
    uint8_t TaglineDB;          // tagline list choice: 0 global, 1 personal
    // 45 characters hold the longest text form of an IPv6 address. RECLASTON.IPAddress has room
    // for 15, so a value from here may not fit there.
    PString<45> LastIP;
    PString<80> LastHost;
    uint8_t Reserved1[61];
    int32_t FirstOn;
    int32_t LastOn;
    int32_t Calls;
    uint16_t CallsToday;
    // A uint16_t that ends at 65535, while ULs below is an int32_t. Check the range before copying
    // between fields of different width, in this record or between it and RECLASTON.
    uint16_t DLs;
    uint16_t DLsToday;
    int32_t DLk;
    int32_t DLkToday;
    int32_t ULs;
    int32_t ULk;
    int32_t Posts;
    int32_t Emails;
    uint16_t TimeLeft;
    uint16_t TimeBank;
    uint16_t LastFBase;
    uint16_t LastMBase;
    uint16_t LastMGroup;
    uint16_t LastFGroup;
    uint8_t Voted[20];
    uint8_t Reserved2[79];
    uint8_t EditType;           // Line, Full, Ask
    uint8_t FileList;           // Standard, Full
    uint8_t SigUse;
    int32_t SigOffset;
    uint8_t SigLines;
    uint8_t HotKeys;
    uint8_t MReadType;          // Standard, Full
    uint8_t UseMIndex;
    uint8_t UseQuoteWin;
    uint8_t UseEIndex;
    uint8_t NodeChat;           // Standard, Full
    char Protocol;
    uint8_t QwkExtended;
    int32_t QwkNetwork;
    int32_t EmailValDate;
    // Since a password change clears these 16 bytes, they are no place for a new field that has to
    // outlive one. Reserved4 has no such note.
    uint8_t Reserved3[16];      // cleared by a password change
    int32_t Doors;
    // Fills the record up to 1432 + 104 = 1536 bytes.
    uint8_t Reserved4[104];
};
// Users are stored one after the other, so the record at position r, counted from 0, starts at
// byte r * 1536. Any change of the size makes every record after the first be read from the wrong
// place.
static_assert(sizeof(RECUSER) == 1536);
static_assert(offsetof(RECUSER, Flags) == 4);
static_assert(offsetof(RECUSER, Password) == 8);
static_assert(offsetof(RECUSER, Handle) == 109);
static_assert(offsetof(RECUSER, RealName) == 140);
static_assert(offsetof(RECUSER, Address) == 171);
static_assert(offsetof(RECUSER, City) == 202);
static_assert(offsetof(RECUSER, ZipCode) == 228);
static_assert(offsetof(RECUSER, HomePhone) == 238);
static_assert(offsetof(RECUSER, DataPhone) == 254);
static_assert(offsetof(RECUSER, Birthday) == 270);
static_assert(offsetof(RECUSER, Gender) == 274);
static_assert(offsetof(RECUSER, Email) == 275);
static_assert(offsetof(RECUSER, OptionalData) == 336);
static_assert(offsetof(RECUSER, UserNote) == 946);
static_assert(offsetof(RECUSER, Theme) == 977);
static_assert(offsetof(RECUSER, AF1) == 998);
static_assert(offsetof(RECUSER, AF2) == 1002);
static_assert(offsetof(RECUSER, Security) == 1006);
static_assert(offsetof(RECUSER, Expires) == 1008);
static_assert(offsetof(RECUSER, ExpiresTo) == 1012);
static_assert(offsetof(RECUSER, LastPWChange) == 1013);
static_assert(offsetof(RECUSER, StartMenu) == 1017);
static_assert(offsetof(RECUSER, Archive) == 1038);
static_assert(offsetof(RECUSER, QwkFiles) == 1043);
static_assert(offsetof(RECUSER, DateType) == 1044);
static_assert(offsetof(RECUSER, UseTagLines) == 1045);
static_assert(offsetof(RECUSER, TaglineDB) == 1046);
static_assert(offsetof(RECUSER, LastIP) == 1047);
static_assert(offsetof(RECUSER, LastHost) == 1093);
static_assert(offsetof(RECUSER, Reserved1) == 1174);
static_assert(offsetof(RECUSER, FirstOn) == 1235);
static_assert(offsetof(RECUSER, LastOn) == 1239);
static_assert(offsetof(RECUSER, Calls) == 1243);
static_assert(offsetof(RECUSER, CallsToday) == 1247);
static_assert(offsetof(RECUSER, DLs) == 1249);
static_assert(offsetof(RECUSER, DLsToday) == 1251);
static_assert(offsetof(RECUSER, DLk) == 1253);
static_assert(offsetof(RECUSER, DLkToday) == 1257);
static_assert(offsetof(RECUSER, ULs) == 1261);
static_assert(offsetof(RECUSER, ULk) == 1265);
static_assert(offsetof(RECUSER, Posts) == 1269);
static_assert(offsetof(RECUSER, Emails) == 1273);
static_assert(offsetof(RECUSER, TimeLeft) == 1277);
static_assert(offsetof(RECUSER, TimeBank) == 1279);
static_assert(offsetof(RECUSER, LastFBase) == 1281);
static_assert(offsetof(RECUSER, LastMBase) == 1283);
static_assert(offsetof(RECUSER, LastMGroup) == 1285);
static_assert(offsetof(RECUSER, LastFGroup) == 1287);
static_assert(offsetof(RECUSER, Voted) == 1289);
static_assert(offsetof(RECUSER, Reserved2) == 1309);
static_assert(offsetof(RECUSER, EditType) == 1388);
static_assert(offsetof(RECUSER, FileList) == 1389);
static_assert(offsetof(RECUSER, SigUse) == 1390);
static_assert(offsetof(RECUSER, SigOffset) == 1391);
static_assert(offsetof(RECUSER, SigLines) == 1395);
static_assert(offsetof(RECUSER, HotKeys) == 1396);
static_assert(offsetof(RECUSER, MReadType) == 1397);
static_assert(offsetof(RECUSER, UseMIndex) == 1398);
static_assert(offsetof(RECUSER, UseQuoteWin) == 1399);
static_assert(offsetof(RECUSER, UseEIndex) == 1400);
static_assert(offsetof(RECUSER, NodeChat) == 1401);
static_assert(offsetof(RECUSER, Protocol) == 1402);
static_assert(offsetof(RECUSER, QwkExtended) == 1403);
static_assert(offsetof(RECUSER, QwkNetwork) == 1404);
static_assert(offsetof(RECUSER, EmailValDate) == 1408);
static_assert(offsetof(RECUSER, Reserved3) == 1412);
static_assert(offsetof(RECUSER, Doors) == 1428);
static_assert(offsetof(RECUSER, Reserved4) == 1432);

// ===== end of system configuration and users ================================










// ===== Bases, lists, nodes, statistics and the other data files =============
// (RECMESSAGEBASE, RECFILEBASE, RECFILELIST, scans, groups, security, events,
// archivers, protocols, servers, QWK networks, echomail, node status, ...)

// Text fields of N characters are PString<N>; access conditions are 30.
using ACSSTRING = PString<30>;

// --- mbases.dat: base number n is record n, from 0 ---------------------------
struct RECMESSAGEBASE {
    // Stored in the record, while a base's number is its place in the file. Counting starts at 0,
    // so base 3 begins at byte 3 * 768 = 2304; file bases count from 1 instead.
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
    // The size of one ACSSTRING, so another condition could go here with ColQuote staying at 449.
    uint8_t Reserved1[31];
    uint8_t ColQuote;
    uint8_t ColText;
    uint8_t ColTear;
    uint8_t ColOrigin;
    uint8_t ColKludge;
    // Slot numbers start at 1 and the array at 0, so the address is NetAddress[NetAddr - 1]: slot
    // 3 is element 2. A value of 0 names no slot and must be caught before it is used as an index.
    uint8_t NetAddr;  // slot 1..50 of the configuration's NetAddress
    PString<50> Origin;
    uint8_t DefNScan;  // 0 No, 1 Yes, 2 Forced
    uint8_t DefQScan;
    int32_t MaxMsgs;
    uint16_t MaxAge;
    PString<20> Header;
    PString<20> RTemplate;
    PString<20> LTemplate;
    // A sum of the MB constants below: 20 is 16 + 4, a private base with MBAUTOSIGS set.
    uint32_t Flags;
    int32_t Created;
    PString<40> EchoTag;
    int32_t QwkNetID;
    uint16_t QwkConfID;
    // Fills the record up to 632 + 136 = 768 bytes.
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
// Values 2 and 8 have no constant in this set. Set and clear only the named bits, so that anything
// else in a stored record stays as it was.
constexpr uint32_t MBAUTOSIGS = 4;
constexpr uint32_t MBPRIVATE = 16;
constexpr uint32_t MBPRIVREPLY = 32;
constexpr uint32_t MBANSI = 64;
constexpr uint32_t MBANONYMOUS = 128;

// --- fbases.dat: file base number n is record n - 1 ---------------------------
struct RECFILEBASE {
    // File base 1 is the first record, so base n begins at byte (n - 1) * 640 and base 3 at 1280.
    // Number 0 has no record and would seek to before the start of the file. Message bases count
    // from 0, so code for one kind cannot be used unchanged for the other.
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
    // Fills the record up to 587 + 53 = 640 bytes.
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
// This flag belongs to a whole base. A single file has FDIRFREE, with the value 16, in
// RECFILELIST.Flags. The two sets must not be mixed: 4 in a file's flags is FDIRDELETED.
constexpr uint32_t FBFREEFILES = 4;
constexpr uint32_t FBECHOHUB = 8;
constexpr uint32_t FBANONFTP = 16;

// --- groups_g.dat / groups_f.dat: group number n is record n ----------------
struct RECGROUP {
    // The group's number is again its place in the file, counted from 0: group 2 begins at byte 2
    // * 206 = 412.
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
    // Fills the record up to 168 + 74 = 242 bytes.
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
    // Ties the entry to a user by identity and not by position in users.dat, so the entry still
    // belongs to the same user when user records change their order.
    int32_t UserIdx;  // the user's PermIdx
    uint8_t NewScan;  // 0 off, 1 on, 2 forced
    uint8_t QwkScan;
};
// 4 + 1 + 1 bytes. Unpacked, the int32_t would round the struct up to 8 and every second record
// would be read from the wrong place.
static_assert(sizeof(RECMESSAGESCAN) == 6);
static_assert(offsetof(RECMESSAGESCAN, NewScan) == 4);
static_assert(offsetof(RECMESSAGESCAN, QwkScan) == 5);

// The scan entry of a file base, which also keeps a time. It is 9 bytes against the 6 of
// RECMESSAGESCAN, and nothing in either record tells them apart, so the reader has to know which
// kind of base a scan file belongs to.
struct RECFILESCAN {
    int32_t UserIdx;
    uint8_t NewScan;  // 0 off, 1 on
    // In the packed DOS form the date is in the upper 16 bits, with the year on top, and the time
    // in the lower 16 as hour * 2048 + minute * 32 + seconds / 2: 10:30:00 is 20480 + 960 = 21440.
    // A later time is a larger number, so it can be compared directly with RECFILELIST.DateTime,
    // but not with Unix seconds.
    int32_t LastNew;  // packed DOS date and time
};
static_assert(sizeof(RECFILESCAN) == 9);
static_assert(offsetof(RECFILESCAN, NewScan) == 4);
static_assert(offsetof(RECFILESCAN, LastNew) == 5);

// --- <name>.dir: one file of a file base --------------------------------------
struct RECFILELIST {
    PString<70> FileName;
    // A signed 32-bit size, so the largest value it can hold is 2147483647.
    int32_t Size;
    int32_t DateTime;  // packed DOS date and time
    PString<30> Uploader;
    uint8_t Flags;
    int32_t Downloads;
    uint8_t Reserved;
    // The description is not part of the record: this offset and DescLines together find it in the
    // other file. Whatever moves text inside <name>.des has to correct the offset of each entry
    // that points to it, or entries show the lines of other files.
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
// Only a mark: the entry stays in the list with its record while it is set, so code that shows or
// counts files has to test for it.
constexpr uint8_t FDIRDELETED = 4;
constexpr uint8_t FDIRFAILED = 8;
constexpr uint8_t FDIRFREE = 16;
// Flags is one byte, so only 64 and 128 are left for further flags. An entry with 9 is 8 + 1,
// failed and offline.
constexpr uint8_t FDIRHATCHED = 32;

// The most description lines a file list entry can carry.
constexpr int FDIRMAXDESCLINES = 99;

// --- security.dat: level n (1..255) is record n - 1 --------------------------
struct RECSECURITY {
    // Level n begins at byte (n - 1) * 160, so level 10 is at 1440. RECUSER.Security is an int16_t
    // and can hold values outside 1..255; check the range before seeking, as level 0 would ask for
    // record -1.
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
    // A uint16_t, too small for the Julian day number that RECUSER.Expires holds, since present
    // day numbers are above two million. The value cannot be copied from one to the other as it
    // stands.
    uint16_t Expires;
    uint8_t ExpiresTo;
    // Fills the record up to 79 + 81 = 160 bytes.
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
    // 390 is 06:30, as 390 / 60 is 6 with 30 left over. The times of a day run from 0 to 1439.
    int16_t ExecTime;   // hour * 60 + minute
    // Indexed by day of the week with Sunday as 0, the same count as RECECHOMAILNODE.BundleDay.
    uint8_t ExecDays[7];  // Sunday .. Saturday
    // This text and the two after it take 161 bytes each, which puts them at 57, 218 and 379 and
    // Warning at 540.
    PString<160> Shell;
    PString<160> SemaFile;
    PString<160> KillAfter;
    uint8_t Warning;
    uint8_t Reserved2[6];
    int32_t LastRan;  // packed DOS date and time
    uint8_t Reserved3;
    uint8_t Flags;  // 1 prefix the command with "./" on Unix
    // Fills the record up to 553 + 87 = 640 bytes.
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
    // Four characters, the same width as RECUSER.Archive, RECQWKNETWORK.ArcType and
    // RECECHOMAILNODE.ArcType, so a type fits in any of them without being cut.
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
    // A character and not a number. Two protocols with the same key could not be told apart by the
    // character stored for a user or in the configuration.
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
// An entry for every platform, so a test for usable archivers or protocols has to accept this
// value as well as OSTYPE_THISPLATFORM. The numbers are stored in both files and must keep their
// meaning.
constexpr uint8_t OSTYPE_ALL = 3;
constexpr uint8_t OSTYPE_OS2 = 4;
// The platform this program runs on: new records default to it.
#if defined(__APPLE__)
constexpr uint8_t OSTYPE_THISPLATFORM = OSTYPE_OSX;
#else
// Taken by every build that is not for Apple, so other Unix systems count as Linux too.
// OSTYPE_WINDOWS and OSTYPE_OS2 are never the running platform; they occur only as values in
// records.
constexpr uint8_t OSTYPE_THISPLATFORM = OSTYPE_LINUX;
#endif

// --- servers.dat -------------------------------------------------------------
struct SERVERINFORECORD {
    uint8_t Active;
    PString<19> IPv4Adapter;
    // 39 characters hold an IPv6 address written out in full: 8 groups of 4 digits and 7 colons.
    PString<39> IPv6Adapter;
    uint8_t AdapterType;
    // One layout serves every kind of server, so some fields matter only for some kinds, as
    // PassivePort does for FTP. It is an int32_t here but a single byte in
    // RECECHOMAILNODE.ServerType.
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
    // Fills the record up to 275 + 109 = 384 bytes.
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
    // The order is Y, Active, X. A brace initialiser has to follow it; one written as X, Y would
    // put the column into Y and the row into Active.
    uint8_t Y;
    uint8_t Active;
    uint8_t X;
    // Drawing state among the settings: two bars with the same settings can still differ in this
    // byte, so do not compare them as raw memory.
    uint8_t LastPos;  // not stored: position drawn last
    uint8_t Reserved[3];
};
static_assert(sizeof(RECPERCENT) == 13);
static_assert(offsetof(RECPERCENT, Format) == 5);
static_assert(offsetof(RECPERCENT, X) == 8);
static_assert(offsetof(RECPERCENT, LastPos) == 9);

// The look of one kind of box: frame, shadow, heading, text and selection bars. All 16 fields are
// single bytes. FrameType counts from 1, so a table of frames is indexed with FrameType - 1 and a
// record filled with zeros names no frame.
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

// All settings of one theme, with its names, fallbacks, folders, colours, bars and boxes. Since a
// theme is stored as theme.ini and not as these bytes, a new field also needs a place in the
// reading and writing of that file, besides new numbers in the asserts.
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
    // The size of one more PString<80>, right behind the three folders: 477 + 81 = 558, and 558 +
    // 81 = 639 is ChatColor1.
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
    // Three bars of 13 bytes, at 656, 669 and 682. They share a type but each keeps its own
    // LastPos, so drawing one does not disturb another.
    RECPERCENT VotingBar;
    RECPERCENT FileBar;
    RECPERCENT MsgBar;
    uint8_t Colors[10];
    // Box1 is element 0 and Box4 element 3. Four boxes of 16 bytes end the struct at 705 + 64 =
    // 769.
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
    // The widths 35, 20, 20 and 22 are those of the text fields in a SAUCE record, so nothing is
    // cut. The layout is not the same, though: a SAUCE record has 128 bytes and further fields, so
    // it has to be copied field by field and not read over this struct.
    PString<35> Title;
    PString<20> Author;
    PString<20> Group;
    PString<22> Font;
    uint8_t FileType;
    uint8_t DataType;
    // Three states instead of a yes or no, so that a file which says nothing can be treated
    // differently from one that asks for blinking.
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
    // Stored by value, all 8 bytes, and not as a slot of the configuration's NetAddress: this is
    // the other system's address.
    RECECHOMAILADDR Address;
    PString<8> Domain;
    PString<4> ArcType;
    uint8_t MailType;  // Normal, Crash, Direct, Hold
    PString<60> BinkHost;
    uint8_t FtpPassive;
    // Chooses the way mail is exchanged with this node, and with it the fields that count: the
    // Bink ones, the Ftp ones, or the directories.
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
    // Not seven counters: a loop that clears or adds them all up has to treat element 2
    // differently, as it holds a time.
    int32_t Stats[7];  // Stats[2] is the time of the last reset
    PString<20> BinkPass;
    PString<128> RouteInfo;
    PString<20> FixPass;
    PString<60> InDir;
    PString<60> OutDir;
    // FTN bundles are named after the weekday with one more character, so day 1 with 3 as its last
    // character belongs to the extension mo3. The two fields describe the same bundle and have to
    // be updated together.
    uint8_t BundleDay;   // day of week (0 Sunday) of the current bundle
    uint8_t BundleChar;  // last character of the current bundle's extension
    uint8_t HideAKAs;
    uint16_t MaxArcSize;
    // Eight characters are all that an FTN packet header has room for, which is why this password
    // is shorter than the others here.
    PString<8> PKTPass;
    uint8_t UseFilebox;
    PString<60> FileboxDir;
    PString<20> TICPass;
    uint8_t Level;
    uint8_t IPType;
    // Each slot holds a RECECHOGROUP.Index and not a position in echogroup.dat. Because 0 means
    // empty, no group may have the identifier 0. Look at all 15 slots in a search, since nothing
    // here says that the used ones come first.
    uint16_t Groups[15];  // echo group identifiers; 0 = empty slot
    // Letter flags as for users, in which bit 0 is not used. NodeFlags below is a plain set of
    // bits whose bit 0 means uplink, so the two need different tests.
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
    // Fills the record up to 884 + 17 = 901 bytes.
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
static_assert(offsetof(RECECHOMAILNODE, BundleDay) == 682);
static_assert(offsetof(RECECHOMAILNODE, BundleChar) == 683);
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
    // Echomail nodes name a group by this number, so it has to stay the same when the file is
    // sorted and should not be given to another group while a node still lists it. Find a group by
    // searching for it, not by seeking.
    uint16_t Index;  // short permanent identifier
    PString<25> Name;
};
static_assert(sizeof(RECECHOGROUP) == 28);
static_assert(offsetof(RECECHOGROUP, Name) == 2);

// --- chat<N>.dat: a node's status -------------------------------------------
struct CHATREC {
    uint8_t Active;
    PString<30> Handle;
    // SETNODEACTION cuts the action to these 40 characters. An empty action passed to
    // UPDATENODERECORD is no text to show but the sign that the node is free.
    PString<40> Action;
    PString<30> Location;
    char Gender;
    // Whole years in one byte. The birthday itself stays in the user record; a status update gets
    // it as a Julian day number in TNodeStatusFacts.
    uint8_t Age;
    // Six characters of a name that TNodeStatusFacts carries as a string of any length. ConnType
    // below has the type as a number, so test that one and not this text.
    PString<6> ConnName;
    uint8_t Invisible;
    uint8_t Available;
    uint8_t InChat;
    // Room r of a conference is record r - 1 of chatroom.dat, so take 1 off before seeking.
    uint8_t ChatRoom;
    uint8_t Reserved;
    uint8_t ConnType;
    uint16_t ServerML;
    uint16_t ServerSL;
    int32_t Updated;  // Unix time of the last write
    // NODEFILESTALE judges a node by this process: when the record names no running node process,
    // ALLOCATENODEFILE may erase the file and give the node to someone else. A node therefore has
    // to have its own process id here for as long as it runs.
    int32_t ProcessID;
};
// READNODEFILE takes a file shorter than this for one still being written, and one that stays
// short for a minute counts as stale. Programs built with different sizes would misjudge each
// other's nodes, so all of them must change together.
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
    // One byte, enough for the 255 nodes that MaxNodes allows.
    uint8_t FromNode;
    PString<30> FromUser;
    PString<30> ToUser;
    // 250 characters at most; a longer text has to be cut or split over several messages before it
    // is stored.
    PString<250> Text;
    // One of the NodeMsg constants, 1 to 13. The receiver decides by it what to do with the rest
    // of the record; NODECONTROLMESSAGE picks out the snoop and leave kinds, which act whatever
    // the caller is doing.
    uint8_t MsgType;
    uint8_t Room;
};
// The queue is a plain row of these, so its length is a multiple of 316: three waiting messages
// are 948 bytes, and once TAKENODEMESSAGE has taken the oldest and moved the others up, 632 are
// left. A different size would break up every message after the first.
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
    // One byte for each hour, so an hour's count goes up to 255, while the day's total in Calls is
    // an int32_t. The element is the hour itself: a call at 23:10 belongs to element 23.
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
    // 15 characters, the length of the longest dotted IPv4 address.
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
    // Room for the same ten answers as the user record, so an entry can go on showing them as they
    // were at the time of the call. 233 + 610 = 843 is ConnType.
    PString<60> OptionalData[10];
    uint8_t ConnType;
    int32_t Calls;
    int32_t PermIdx;
    // The record is written in two steps. Until a call has ended, this field and those after it do
    // not hold its results, so a reader has to expect entries whose first half alone is filled in.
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
    // Fills the record up to 882 + 14 = 896 bytes.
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

// One poll with its conditions, question and answers. There is room for 15 answers in each record,
// used or not, so all polls have the same size and can be found by position.
struct RECVOTE {
    uint16_t Votes;
    // Only the first AnsCount elements of Answers count; the others may hold anything, so loops
    // stop here and not at 15.
    uint8_t AnsCount;  // 1..15
    uint8_t Reserved[31];
    // The conditions of a poll have 20 characters and not the 30 of ACSSTRING, so one copied from
    // another record may not fit.
    PString<20> ACS;
    PString<20> AddACS;
    PString<20> ForceACS;
    PString<79> Question;
    // 15 answers of 43 bytes take 645, and 177 + 645 = 822.
    RECVOTEANSWER Answers[15];
};
static_assert(sizeof(RECVOTE) == 822);
static_assert(offsetof(RECVOTE, AnsCount) == 2);
static_assert(offsetof(RECVOTE, ACS) == 34);
static_assert(offsetof(RECVOTE, AddACS) == 55);
static_assert(offsetof(RECVOTE, ForceACS) == 76);
static_assert(offsetof(RECVOTE, Question) == 97);
static_assert(offsetof(RECVOTE, Answers) == 177);

// --- chatroom.dat: one teleconference room (room r is record r - 1) --------
struct RECCHATROOM {
    // Rooms count from 1: room r begins at byte (r - 1) * 169, so room 3 is at 338, and room 0 has
    // no record.
    PString<40> Topic;
    uint8_t Reserved[128];
};
static_assert(sizeof(RECCHATROOM) == 169);
static_assert(offsetof(RECCHATROOM, Reserved) == 41);

// ===== end of bases, lists, nodes ===========================================

#pragma pack(pop)
