#pragma once
// BBS_CFG_EVENTS: the event list of event.dat and the event form.

#include <string>

#include "data/BBS_RECORDS.h"

// The list until Escape; every change goes to the file at once.
void CONFIGURATION_EVENTS();
// The form of one event; the caller writes it back.
void EDITEVENT(RECEVENT& Event);
// The event's line in the list.
std::string EVENTLINE(const RECEVENT& Event);
