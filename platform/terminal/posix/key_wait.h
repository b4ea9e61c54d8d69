// Waiting for keys on the keyboard, and acting on the signals that come
// while the program waits.
#pragma once

#include <cstdint>
#include <optional>

// The next key's code (0 for a key the editor has no code for), or nothing
// once the keyboard is gone.
std::optional<std::uint16_t> nextKey();

// Drops what was typed before the editing screen showed: no key acts that
// the user has not seen the screen for. A paste still arriving stays a
// paste.
void dropTypedAhead();
