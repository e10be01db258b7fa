#pragma once
// Record layouts of every shared data file. Each record is read and written
// in place, so the structs are packed and their sizes and offsets asserted.

#include <cstddef>
#include <cstdint>

#include "foundation/m_PString.h"

#pragma pack(push, 1)

// ===== System configuration and users =======================================
// (RECCONFIG, RECUSER, USERPASSWORDRECORD and what they embed)



// ===== end of system configuration and users ================================










// ===== Bases, lists, nodes, statistics and the other data files =============
// (RECMESSAGEBASE, RECFILEBASE, RECFILELIST, scans, groups, security, events,
// archivers, protocols, servers, QWK networks, echomail, node status, ...)



// ===== end of bases, lists, nodes ===========================================

#pragma pack(pop)
