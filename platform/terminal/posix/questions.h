// The terminal while the two questions are asked: it marks pastes, so that
// what a paste holds past the answers is never taken for keys; the marks
// stay out of the answers and off the screen; and every way out (the end
// of the input, a signal, Ctrl-Z) leaves the terminal as it was.
#pragma once

#include <cstddef>

// Asks the terminal to mark pastes, where the answers are typed at it;
// false where they are not.
bool startAskingOnTerminal();
// Reads standard input, the marks around pastes taken out; 0 at its end.
std::size_t readAnswerBytes(char* buffer, std::size_t size);
// Leaves the terminal as it was before the questions; where the editing
// screen follows, pastes stay marked.
void stopAskingOnTerminal(bool editingFollows);
