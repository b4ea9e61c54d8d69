// Waiting for keys on the keyboard, and telling of the signals noted
// meanwhile, for the console to act on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What came first: a key (its code, 0 for a key the editor has no code
// for), signals noted (a key begun is kept, to be finished after them), or
// the end of the keyboard.
struct Input {
    enum class Kind { key, signalled, gone };
    Kind kind = Kind::gone;
    std::uint16_t code = 0;
};
Input nextInput();

// What the keyboard has for reading now, read without waiting for more.
std::string readWhatIsWaiting(int keyboard);
// Drops what was typed before the editing screen showed: no key acts that
// the user has not seen the screen for. A paste still arriving stays a
// paste.
void dropTypedAhead();
// Drops every key read and not yet decoded, and any paste begun: what came
// with the suspend key is the shell's.
void dropKeyInput();

// The answers' bytes read at a question, the paste marks taken out (a
// paste begun there stays one for the editing screen); a mark's start cut
// by the end of a read is held back, while more may come.
std::string answerBytesWithoutMarks(std::string_view read, bool moreMayCome,
                                    std::string& heldBack);
// The keys take over from the questions: what they held back (a mark
// begun) is the keys' to finish.
void takeOverFromQuestions(const std::string& heldBack);
