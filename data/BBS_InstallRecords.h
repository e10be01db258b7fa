#pragma once
// The transfer protocol and archiver records a new BBS root starts with
// (protocol.dat and archive.dat). The installer writes them; the file base
// tests run the very same commands against the real programs.

#include <cstring>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

inline constexpr std::size_t BuiltInProtocolCount = 6;

// The transfer protocols of a new system: the six built-in ones, and
// lrzsz's ZMODEM through our kxfer wrapper (lrzsz writes no DSZ log of its
// own). The wrapper's command holds the root's path; a root too long for
// the 60-character command gets no lrzsz record.
inline std::vector<RECPROTOCOL> DefaultProtocols(const std::string& Root) {
    auto make = [](char Key, bool Batch, const char* Desc, const std::string& Send,
                   const std::string& Recv) {
        RECPROTOCOL p;
        std::memset(&p, 0, sizeof(p));
        p.OSType = OSTYPE_LINUX;
        p.Active = 1;
        p.Batch = Batch ? 1 : 0;
        p.Key = Key;
        p.Desc = Desc;
        p.SendCmd = Send;
        p.RecvCmd = Recv;
        return p;
    };
    std::vector<RECPROTOCOL> out = {
        make('X', false, "Xmodem 1K", "@XMODEM", "@XMODEM"),
        make('C', false, "Xmodem CRC", "@XMODEMCRC", "@XMODEMCRC"),
        make('Y', true, "Ymodem", "@YMODEM", "@YMODEM"),
        make('G', true, "Ymodem-G", "@YMODEMG", "@YMODEMG"),
        make('Z', true, "Zmodem", "@ZMODEM", "@ZMODEM"),
        make('8', true, "Zmodem 8K", "@ZMODEM8", "@ZMODEM8"),
    };
    const std::string send = Root + "bin/kxfer sz %3";
    const std::string recv = Root + "bin/kxfer rz %3";
    if (recv.size() <= 60) out.push_back(make('L', true, "Zmodem (lrzsz)", send, recv));
    return out;
}

// The archivers of a new system, the ones scripts/install-deps installs.
// Those whose description starts with "@" are not offered as a caller's
// archive type (Debian packs no LHA or RAR), but unpack and list. They run
// with no one to answer a question: each is told to overwrite and to
// assume yes.
inline std::vector<RECARCHIVE> DefaultArchivers() {
    auto make = [](const char* Desc, const char* Ext, const char* Pack, const char* Unpack,
                   const char* View) {
        RECARCHIVE a;
        std::memset(&a, 0, sizeof(a));
        a.OSType = OSTYPE_LINUX;
        a.Active = 1;
        a.Desc = Desc;
        a.Ext = Ext;
        a.Pack = Pack;
        a.Unpack = Unpack;
        a.View = View;
        return a;
    };
    return {
        make("ZIP", "ZIP", "zip -jq %1 %2", "unzip -oqq %1 %2 -d %3", "unzip -l %1 > %2"),
        make("7-Zip", "7Z", "7z a -bd -y %1 %2", "7z x -bd -y -aoa -o%3 %1 %2", "7z l %1 > %2"),
        make("ARC", "ARC", "arc aw %1 %2", "cd %3 && arc xow %1 %2", "arc l %1 > %2"),
        make("ARJ", "ARJ", "arj a -y %1 %2", "arj e -y %1 %3 %2", "arj l %1 > %2"),
        make("@LZH (lhasa)", "LZH", "", "lha -xqfw=%3 %1 %2", "lha l %1 > %2"),
        make("@LHA (lhasa)", "LHA", "", "lha -xqfw=%3 %1 %2", "lha l %1 > %2"),
        make("@RAR (unar)", "RAR", "", "unar -q -f -D -o %3 %1 %2", "lsar %1 > %2"),
        make("@Text file", "TXT", "", "@TEXTDIZ", "@TEXTVIEW"),
        make("@ANSI picture", "ANS", "", "@TEXTDIZ", "@TEXTSHOW"),
    };
}

