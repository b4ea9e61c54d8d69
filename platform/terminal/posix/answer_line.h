// The answers' line as the user types it, edited and echoed by the editor
// rather than by the terminal's line discipline, which would echo a key's
// or a paste's control sequences for the terminal to act on (an arrow
// moving the cursor, the suspend key drawn as a stray character). Here a
// control character shows as ^ and its letter, as the shell shows it, and
// the line is edited with the keys the shell's modes name.
#pragma once

#include <deque>
#include <string>
#include <string_view>

// The shell's editing keys; -1 for one that is turned off.
struct LineKeys {
    int erase = 0x7F;
    int kill = -1;
    int wordErase = -1;
    int end = -1;     // the end of the input (Ctrl-D)
    bool echo = true;
    // Whether the terminal's output turns a line feed into a line end, as
    // it does for its own echo.
    bool lineFeedEndsLine = true;
};

struct AnswerLine {
    std::string typed;  // the line being typed, as edited so far
    // Lines ended and not yet handed on, each with its line end, or without
    // one where the end key sent it; an empty one is the end of the input.
    std::deque<std::string> ready;
};

// Edits the line with the bytes typed; returns what shows them.
std::string editAnswerLine(AnswerLine& line, std::string_view bytes,
                           const LineKeys& keys);

// What shows a line typed, as editAnswerLine showed it.
std::string shownAs(std::string_view typed);
