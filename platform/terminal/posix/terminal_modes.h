// The modes the editor puts the terminal in while it holds it, in one
// table: taking the terminal enters them, and every way out (the end, a
// suspend, a deadly signal, a crash) leaves them in the reverse order.
#pragma once

#include <string>
#include <utility>

// A mode the editor asks for while it holds the terminal, beyond those it
// enters whenever it takes it.
enum class RequestedMode { hiddenCursor };

// Loads each mode's strings from the terminal's entry.
void readTerminalModes();

// Sets the keyboard's modes for the editing and queues the strings of the
// modes it enters; they go out with the next picture.
void takeTerminal();
// Queues the mode's string now, and enters it at every later take.
void enterRequestedMode(RequestedMode mode);
// The strings that start and stop the marking of pastes; "" where the
// terminal has none.
std::pair<std::string, std::string> pasteMarkingBytes();
// Whether the terminal has a screen of its own for the editing, which it
// leaves for the shell's again, the cursor where it was.
bool hasAlternateScreen();
// Whether the terminal's own cursor shows, though the editor asked for it
// to be hidden: the terminal has no way to hide it.
bool terminalCursorShows();
// Gives the terminal back as it was found: its colours, its cursor (at the
// bottom row, below the editing screen where there is no alternate screen),
// every mode left, and the keyboard's modes.
void giveTerminalBack();

// The bytes that a crash writes to give the terminal back: every mode of
// the table left, whether or not it was entered.
std::string crashRestoreBytes();

// The keyboard's modes for the editing, and the shell's own back.
void setEditingModes();
void restoreShellModes();
