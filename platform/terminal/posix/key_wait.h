// Waiting for keys on the keyboard, and telling of the signals noted
// meanwhile, for the console to act on.
#pragma once

#include <cstdint>

// What came first: a key (its code, 0 for a key the editor has no code
// for), signals noted (a key begun is kept, to be finished after them), or
// the end of the keyboard.
struct Input {
    enum class Kind { key, signalled, gone };
    Kind kind = Kind::gone;
    std::uint16_t code = 0;
};
Input nextInput();

// Drops what was typed before the editing screen showed: no key acts that
// the user has not seen the screen for. A paste still arriving stays a
// paste.
void dropTypedAhead();
