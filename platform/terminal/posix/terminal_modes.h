// The modes the editor puts the terminal in while it holds it, in one
// table: taking the terminal enters them, and every way out (the end, a
// suspend, a deadly signal, a crash) leaves them in the reverse order.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

enum class SessionState;

// A mode the editor asks for while it holds the terminal, beyond those it
// enters whenever it takes it.
enum class RequestedMode { hiddenCursor };

// How many modes the table holds.
constexpr std::size_t terminalModeCount = 5;

// The modes' strings, as the terminal's entry gives them, and which of
// those entered on request were asked for.
struct TerminalModes {
    struct Bytes {
        std::string enter;
        std::string leave;
    };
    std::array<Bytes, terminalModeCount> bytes;
    std::array<bool, terminalModeCount> requested{};
    // What a crash writes: the plain look, the cursor on the bottom row,
    // every mode left. Made again when the terminal's size changes, into
    // the one of two that a crash does not read meanwhile.
    std::array<std::string, 2> crashBytes;
    std::atomic<int> crashBytesReady = 0;
};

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
// every mode left, and the keyboard's modes; the session is then in the
// state given.
void giveTerminalBack(SessionState after);

// Makes the bytes that a crash writes to give the terminal back, for the
// terminal's size as last read: the cursor below the editing screen, and
// every mode of the table left, whether or not it was entered.
void prepareCrashBytes();

// The keyboard's modes as the shell left them, read once, the first time
// the terminal is taken (for the questions, or for the editing screen);
// false where they cannot be read.
bool saveShellModes();
// The keyboard's modes for the editing, and the shell's own back.
void setEditingModes();
void restoreShellModes();
