// The terminal while the two questions are asked: it marks pastes, so that
// what a paste holds past the answers is never taken for keys; the marks
// stay out of the answers and off the screen; and every way out (the end
// of the input, a signal, Ctrl-Z) leaves the terminal as it was.
#pragma once

#include <istream>

// Where the answers are read from: standard input, its pastes' marks taken
// out where it is the keyboard.
std::istream& startAskingOnTerminal();
// Leaves the terminal as it was before the questions.
void stopAskingOnTerminal();
