#pragma once
// BBS_CFG_EVENTS: the event editor.
//
// This is the least form: nothing is shown or changed. The configuration
// editor replaces it.

void CONFIGURATION_EVENTS();
