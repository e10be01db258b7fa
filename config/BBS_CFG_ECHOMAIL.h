#pragma once
// BBS_CFG_ECHOMAIL: the FTN addresses of the system, the echomail nodes
// (echonode.dat) with their form, the echomail groups (echogroup.dat) and
// the export lists (<base>.lnk) by node and by base.

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"

// The address list (Edit) or the address picker: in select mode the slot
// 1..50 under the bar, Current when left with Escape; in edit mode Current.
// Leaving makes the first used slot primary when none is.
uint8_t CONFIGURATION_ECHOMAILADDRESS(bool Edit, uint8_t Current);

// The node list (Edit) or the node picker: the picked node's permanent
// index, -1 on Escape and always in edit mode.
int32_t CONFIGURATION_ECHOMAILNODES(bool Edit);
// The paged form of one node; the caller writes it back.
void EDITNODE(RECECHOMAILNODE& Node);
// The default filebox folder of a node: the system folder, "filebox/",
// the domain, "_z" zone "n" net "n" node, "p" point when not 0, and "/".
std::string DEFAULTFILEBOX(const RECECHOMAILNODE& Node);

// The bases a node is exported to (message bases, file bases).
void EDITECHOEXPORTSBYNODE(const RECECHOMAILNODE& Node);
void EDITFILEEXPORTSBYNODE(const RECECHOMAILNODE& Node);
// The nodes a base is exported to: Mode 1 a RECMESSAGEBASE, 2 a RECFILEBASE.
void CONFIGURATION_NODEEXPORT(uint8_t Mode, const void* Base);

// The echomail groups (Edit) or the group picker: the group's permanent
// index, 0 for "None", -1 on Escape (and in edit mode).
int32_t CONFIGURATION_ECHOMAILGROUPS(bool Edit);
