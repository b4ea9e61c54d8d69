// Turns the bytes a terminal sends for its keys into the virtual-key codes a
// Windows console gives for the same keys. Every key is one key: a control
// sequence, however long, an Alt key (Escape and a character), a UTF-8
// character. Only a lone Escape is Escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DecodedKey {
    std::uint16_t code = 0;   // 0 for a key that has no code the editor uses
    std::size_t length = 0;   // bytes it took; 0 while more are awaited
};

// The terminal's own key strings, as terminfo names them, with their codes.
using KeyStrings = std::vector<std::pair<std::string, std::uint16_t>>;

// Decodes the first key in the input, which is not empty. While more bytes
// may still come (within the Escape wait), a key that may not be whole yet
// is awaited (length 0); once none will, the input's first key is decoded
// as it stands, taking at least one byte.
DecodedKey decodeKey(std::string_view input, bool moreMayCome,
                     const KeyStrings& named = {});

// A paste, where the terminal marks it (bracketed paste), is not keys:
// everything from its start mark to its end mark is dropped, however it
// comes in pieces. Drops what the input starts with of a paste (its start
// mark opens one) and tells whether the paste goes on past it; of an end
// mark not yet whole, its start is kept.
std::size_t skipPaste(std::string_view input, bool& inPaste);

// The marks xterm and every terminal that marks pastes send.
constexpr std::string_view pasteStart = "\033[200~";
constexpr std::string_view pasteEnd = "\033[201~";

// The bytes with every whole paste mark taken out, inPaste following them.
// While more may come, a mark that the bytes end with the start of is held
// back instead, to be put before the bytes that complete it.
std::string withoutPasteMarks(std::string_view bytes, bool& inPaste,
                              bool moreMayCome, std::string& heldBack);

// The code of the key that types a character on a US keyboard, whatever the
// shift state; 0 for one it has none for.
std::uint16_t virtualKeyOfCharacter(unsigned char character);
