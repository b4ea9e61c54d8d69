// The terminal session that the POSIX console's parts share: where it is in
// its life, the keyboard it reads, and the renderer that draws the picture.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "key_decoder.h"
#include "renderer.h"

// notOpen: the questions, or no terminal to draw on; taken: the editing
// screen shows and the keyboard gives keys one by one; suspended: given
// back to the shell while Ctrl-Z stops the program; ended: given back for
// good.
enum class SessionState { notOpen, taken, suspended, ended };

struct Session {
    SessionState state = SessionState::notOpen;
    int keyboard = -1;              // the terminal the keys come from
    bool keyboardOpened = false;    // opened here (/dev/tty), not inherited
    int screen = -1;                // the terminal the picture goes to
    bool screenOpened = false;      // opened here, not the keyboard's
    // Where a cursor the terminal cannot hide is kept: on the highlighted
    // cell, so that it adds no second one.
    int textCursorColumn = 0;
    int textCursorRow = 0;
    std::optional<termios> shellModes;  // the keyboard's modes as found
    std::string keyBytes;           // read, not yet decoded
    bool inPaste = false;           // within a paste the terminal marked
    KeyStrings keyStrings;
    std::string closingMessage;     // for standard error, at the end
};

extern Session session;
extern Renderer renderer;

// Writes the renderer's pending output to the terminal.
void sendOutput();
// Brings the terminal up to date with the picture, in one write.
void showPicture();
// Reads the terminal's size into the renderer.
void readTerminalSize();
