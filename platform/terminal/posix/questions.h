// The terminal while the two questions are asked: it marks pastes, so that
// what a paste holds past the answers is never taken for keys; the answers
// are edited and echoed here, the marks kept out of them and off the
// screen; and every way out (the end of the input, a signal, Ctrl-Z)
// leaves the terminal as it was.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

#include "answer_line.h"

// The terminal while asking: made ready before the signal handlers that
// read it can run.
struct Asking {
    bool active = false;
    std::string markingOn;   // the terminal's strings that start and stop
    std::string markingOff;  // the marking of pastes
    // The shell's, but that the terminal neither edits nor echoes the
    // answers: that is done here, with the shell's keys.
    termios modes{};
    LineKeys keys;
    AnswerLine line;
    // Typed before the questions, after the terminal's echo of it: the
    // line begun, to be edited and shown after the question.
    std::string typedBefore;
    // What was read and not yet edited: the start of a mark cut by the end
    // of a read, held back until it is whole.
    std::string heldBack;
    // The question being answered, asked again after Ctrl-Z and fg.
    std::string question;
};

// Asks the terminal to mark pastes, where the answers are typed at it;
// false where they are not.
bool startAskingOnTerminal();
// Reads standard input, the marks around pastes taken out; 0 at its end.
std::size_t readAnswerBytes(char* buffer, std::size_t size);
// Whether a whole line of answers waits at the terminal while asking.
bool answerLineWaitingOnTerminal();
// Whether the answers are typed at the terminal the questions show on,
// which echoes no line end for the end of the input.
bool inputEndLeavesLineOpenOnTerminal();
// Notes the question now asked, to be asked again after a suspend.
void noteQuestion(const std::string& question);
// Leaves the terminal as it was before the questions; where the editing
// screen follows, pastes stay marked.
void stopAskingOnTerminal(bool editingFollows);
