#pragma once
// KUTIL_EchoExport: handing finished packets to the mailer through the BSO
// outbound: flow file entries and ArcMail bundles.

#include <string>

#include "data/BBS_RECORDS.h"

// Adds "^" + File to the flow file Flow once (case ignored). Holds the
// node's busy file (the flow file's name with ".bsy") meanwhile: false,
// nothing written, when a mailer holds it or the flow file cannot be saved.
bool ADDPKTTOFLO(const RECECHOMAILADDR& Node, const std::string& Flow, const std::string& File);

// Moves the packets of the packet folder (KUTIL.PacketPath), each named
// "<8 hex>.<node index>", into their nodes' outbound: bundled with the
// node's archiver (ArcMail "<8 hex>.<dd><c>") or as a plain packet, and
// listed in the node's flow file. A packet whose node is unknown or held by
// a mailer, or whose archiver failed, stays for the next run.
void BUNDLEMESSAGES();
