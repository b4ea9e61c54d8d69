// Gives the terminal back when the program crashes while it holds the
// terminal: a fault, a bad instruction, an abort. What undoes the editing
// screen is made ready in advance (the modes' crash bytes, the shell's
// modes), since a crashed program may only make async-signal-safe calls.
#pragma once

// Catches the crash signals; from then on a crash while the terminal is
// taken restores the keyboard's modes, and leaves the editing screen's
// modes where their strings have reached the terminal.
void prepareCrashRestore();
