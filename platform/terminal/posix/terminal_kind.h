// What the renderer knows of the terminal it draws on: the picture's size,
// its cells, the terminal's strings and how it shows the palette's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "console.h"

constexpr int pictureColumns = 80;
constexpr int pictureRows = 25;

// The terminfo strings the renderer draws with; null where the terminal has
// none.
struct Capabilities {
    const char* clear = nullptr;
    const char* cursorAddress = nullptr;
    const char* columnAddress = nullptr;
    const char* rowAddress = nullptr;
    const char* left = nullptr;
    const char* leftBy = nullptr;
    const char* rightBy = nullptr;
    const char* upBy = nullptr;
    const char* downBy = nullptr;
    const char* foreground = nullptr;
    const char* background = nullptr;
    const char* plain = nullptr;
    const char* originalColours = nullptr;
    const char* bold = nullptr;
    const char* reverse = nullptr;
    const char* lineDrawingOn = nullptr;
    const char* lineDrawingOff = nullptr;
    // Each drawn glyph's line-drawing character; 0 where the set has none a
    // user can see.
    char lineDrawingGlyph[std::size(drawnGlyphs)] = {};
    int colours = 0;
    bool backgroundErase = false;
    bool lastCellScrolls = false;
    bool plainLeavesLineDrawing = false;  // sgr0 also does what rmacs does
};

struct ScreenCell {
    unsigned char byte = 0;
    std::uint16_t foreground = colourLightGrey;
    std::uint16_t background = colourBlack;
    bool operator==(const ScreenCell&) const = default;
};

// How the terminal shows a pair of palette colours.
struct Look {
    short foreground = -1;  // the terminal's colour numbers, -1 for none
    short background = -1;
    bool bold = false;
    bool reverse = false;
    bool operator==(const Look&) const = default;
};

constexpr std::size_t pictureCells = pictureColumns * pictureRows;

// How the terminal shows a cell's colours.
Look lookFor(const Capabilities& terminfo, const ScreenCell& cell);

// Whether the terminal speaks ECMA-48's control sequences, whatever its
// name: its cursor addressing is one (CSI, in 7 or 8 bits). Such a
// terminal ignores a private mode it does not know; another one would show
// the request as text. Decided from the loaded entry, never from TERM.
bool speaksControlSequences();
