// The terminal's description, from terminfo (ncurses' tinfo): the entry of
// the terminal the picture goes to, loaded once, and read through one helper
// that takes an absent and a cancelled capability alike.
#pragma once

#include "key_decoder.h"
#include "renderer.h"

// Loads the entry of TERM, or of ansi where TERM names none; false where
// neither loads or the entry cannot place text and clear the screen.
bool loadTerminfo(int screen);

// A string capability; null where the entry has none or cancels it.
const char* terminfoString(const char* name);

// The strings and flags the renderer draws with. A string that would take
// a string parameter where the renderer hands a number (which the library
// would read as a pointer) is taken as absent.
Capabilities readCapabilities();

// The terminal's key strings that start with Escape, for the decoder.
KeyStrings readKeyStrings();
