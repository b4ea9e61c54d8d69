// Gives the terminal back when the program crashes while it holds the
// terminal: a fault, a bad instruction, an abort. The bytes and modes that
// undo the editing screen are made ready in advance, since a crashed
// program may only make async-signal-safe calls.
#pragma once

#include <string>

#include <termios.h>

// Catches the crash signals; from then on a crash writes these bytes to
// the screen and restores the keyboard's modes, while the terminal is held.
void prepareCrashRestore(const std::string& bytes, int screen, int keyboard,
                         const termios* shellModes);

// What a crash now has to undo: nothing, the keyboard's modes, or those and
// the screen strings that have reached the terminal.
enum class TerminalHeld { no, modes, modesAndScreen };
void holdTerminalAtCrash(TerminalHeld held);
