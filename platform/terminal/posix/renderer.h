// The editor's 80 by 25 picture, and the bytes that bring a terminal up to
// date with it.
//
// A terminal has no screen buffer to read back, so the picture the editor
// draws is kept here, along with what the terminal is known to show. Drawing
// changes only the picture; renderPicture then writes, into the pending
// output, the cells that differ, with the terminal's own strings for the
// cursor's moves and the colours. What a user cannot see is not sent: a
// blank whose background the terminal already shows is left alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "cursor_motion.h"
#include "terminal_kind.h"
#include "terminal_strings.h"

struct Renderer {
    // Set before the first render; its strings are made ready then.
    Capabilities terminfo;
    TerminalStrings strings;
    bool stringsReady = false;
    std::array<Look, 256> looks;  // each pair of colours', by lookFor
    // Each byte character's bytes, and whether they are of the line-drawing
    // set.
    std::array<std::string_view, 256> glyphs;
    std::array<bool, 256> glyphInLineDrawing{};
    bool unicodeGlyphs = false;
    // The shortest steps along a row and along a column by each distance,
    // back or forth, worked out the first time each is wanted.
    std::array<std::optional<Piece>, 2 * pictureColumns - 1> stepsAcross;
    std::array<std::optional<Piece>, 2 * pictureRows - 1> stepsDown;
    int terminalRows = pictureRows;
    int terminalColumns = pictureColumns;

    std::array<ScreenCell, pictureCells> picture;
    std::array<std::optional<ScreenCell>, pictureCells> shown;
    // A clear is sent first, and every cell looked at, in the next render.
    bool clearPending = true;
    // Else only the cells drawn into since the last render: no other can
    // differ from what the terminal shows.
    std::vector<int> changedCells;
    std::array<bool, pictureCells> cellChanged{};
    std::vector<int> cellsToDraw;  // kept, so that a render asks for no memory

    // What the terminal is at, as the pending output leaves it.
    std::string output;
    int cursorColumn = -1;  // -1: not known
    int cursorRow = -1;
    std::optional<Look> pen;
    // Whether the line-drawing set is on; not known after a string that
    // may have changed it.
    std::optional<bool> lineDrawing = false;
};

// Appends the bytes that make the terminal show the picture, as far as it
// fits on the terminal.
void renderPicture(Renderer& renderer);
// Appends the shortest bytes that take the terminal's cursor to a cell.
void renderCursorMove(Renderer& renderer, int column, int row);
// The bytes that take the cursor to a cell from anywhere; "" where the
// terminal has none.
std::string cursorAddressBytes(Renderer& renderer, int column, int row);
// The look a terminal starts with: no line drawing, plain, its own colours.
std::string plainLookBytes(const Capabilities& terminfo);
// Appends the bytes of the plain look.
void renderPlainLook(Renderer& renderer);
