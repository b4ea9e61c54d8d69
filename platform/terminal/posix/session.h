// The terminal session: its one owner, the state every part of the POSIX
// console reads and changes. Only console.cpp acts on the terminal as a
// whole; the parts below it each keep their own share of the state here.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <optional>
#include <string>

#include "key_decoder.h"
#include "questions.h"
#include "renderer.h"
#include "signals.h"
#include "terminal_modes.h"

// notOpen: the questions, or no terminal to draw on; taken: the editing
// screen shows and the keyboard gives keys one by one; suspended: given
// back to the shell while Ctrl-Z stops the program; ended: given back for
// good.
enum class SessionState { notOpen, taken, suspended, ended };

struct Session {
    // Read by the crash handler too.
    std::atomic<SessionState> state = SessionState::notOpen;
    // Whether the editing screen's strings have reached the terminal since
    // it was taken: a crash then has them to undo.
    volatile sig_atomic_t editingShown = 0;
    int keyboard = -1;              // the terminal the keys come from
    bool keyboardOpened = false;    // opened here (/dev/tty), not inherited
    int screen = -1;                // the terminal the picture goes to
    bool screenOpened = false;      // opened here, not the keyboard's
    std::optional<termios> shellModes;  // the keyboard's modes as found
    // Where a cursor the terminal cannot hide is kept: on the highlighted
    // cell, so that it adds no second one.
    int textCursorColumn = 0;
    int textCursorRow = 0;
    // The key input, written by key_wait.cpp alone: read, not yet
    // decoded, and whether within a paste the terminal marked.
    std::string keyBytes;
    bool inPaste = false;
    KeyStrings keyStrings;
    std::string closingMessage;     // for standard error, at the end
    Renderer renderer;
    TerminalModes modes;
    SignalPipe signals;
    Asking asking;
};

extern Session session;
