#include "renderer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "glyphs.h"
#include "terminal_strings.h"

namespace {

bool isBlank(unsigned char byte)
{
    return byte == 0 || byte == ' ';
}

const Look& lookOf(const Renderer& renderer, const ScreenCell& cell)
{
    return renderer.looks[(cell.foreground & 15) << 4 | (cell.background & 15)];
}

// What a user sees of a cell: a blank shows only its background, or its
// foreground where the colours are reversed.
bool looksTheSame(const Renderer& renderer, const ScreenCell& one,
                  const ScreenCell& other)
{
    if (one == other)
        return true;
    if (!isBlank(one.byte) || !isBlank(other.byte))
        return false;
    const Look& first = lookOf(renderer, one);
    const Look& second = lookOf(renderer, other);
    const auto seen = [](const Look& look) {
        return look.reverse ? look.foreground : look.background;
    };
    return first.reverse == second.reverse && seen(first) == seen(second);
}

// The look to draw a cell in: a blank needs only its background, so the
// pen keeps its foreground and boldness.
Look lookToDraw(const Renderer& renderer, const ScreenCell& cell)
{
    const Look& wanted = lookOf(renderer, cell);
    const auto& pen = renderer.pen;
    if (!isBlank(cell.byte) || !pen || pen->reverse || wanted.reverse)
        return wanted;
    Look look = *pen;
    look.background = wanted.background;
    return look;
}

// Sends the pen's change of look, its bytes given. sgr0 may leave the
// line-drawing set on some terminals (its own string says so) and not on
// others.
void changeLook(Renderer& renderer, const Look& look, std::string_view change)
{
    if (renderer.lineDrawing != false && needsPlainFirst(renderer.pen, look))
        renderer.lineDrawing =
            renderer.terminfo.plainLeavesLineDrawing ? std::optional(false)
                                                     : std::nullopt;
    if (!change.empty())
        renderer.output += change;
    renderer.pen = look;
}

void changeLook(Renderer& renderer, const Look& look)
{
    changeLook(renderer, look,
               lookChange(renderer.strings, renderer.terminfo, renderer.pen,
                          look));
}

void setLineDrawing(Renderer& renderer, bool on)
{
    if (renderer.lineDrawing == on)
        return;
    renderer.output += on ? renderer.strings.lineDrawingOn
                          : renderer.strings.lineDrawingOff;
    renderer.lineDrawing = on;
}

// Sends the glyph of a byte character where the cursor stands.
void putGlyph(Renderer& renderer, unsigned char byte)
{
    setLineDrawing(renderer, renderer.glyphInLineDrawing[byte]);
    renderer.output += renderer.glyphs[byte];
}

// Blanks that take the cursor along its row to a cell, where they are
// fewer bytes than a motion: only over cells that already show a blank on
// the pen's background, so that nothing a user sees changes. 0 for none.
int blanksAcross(const Renderer& renderer, int column, int row)
{
    constexpr int fewestBytesOfAMotion = 3;
    const int from = renderer.cursorColumn;
    const auto& pen = renderer.pen;
    if (row != renderer.cursorRow || from < 0 || column <= from ||
        column - from > fewestBytesOfAMotion || !pen || pen->reverse ||
        renderer.lineDrawing != false)
        return 0;
    for (int at = from; at < column; ++at) {
        const auto& shown = renderer.shown[row * pictureColumns + at];
        if (!shown || !isBlank(shown->byte))
            return 0;
        const Look& look = lookOf(renderer, *shown);
        if (look.reverse || look.background != pen->background)
            return 0;
    }
    return column - from;
}

// What drawing a cell takes from where the cursor and the pen are: the
// cursor's motion there, and the pen's change to the look it is drawn in.
struct CellStep {
    int index = 0;
    Motion move;
    Look look;
    std::string_view change;  // valid until the next change is asked for
    std::size_t bytes() const { return move.length() + change.size(); }
};

CellStep stepTo(Renderer& renderer, int index)
{
    CellStep step{index,
                  motion(renderer, index % pictureColumns, index / pictureColumns),
                  lookToDraw(renderer, renderer.picture[index]),
                  {}};
    step.change = lookChange(renderer.strings, renderer.terminfo, renderer.pen,
                             step.look);
    return step;
}

// The cell the cursor is on, where the pen's look is the one to draw it
// in: it takes no bytes to reach.
std::vector<int>::iterator cellDrawnAsItStands(Renderer& renderer,
                                               std::vector<int>& cells,
                                               CellStep& step)
{
    // The row is known wherever the column is.
    if (renderer.cursorColumn < 0 || renderer.cursorColumn >= pictureColumns)
        return cells.end();
    const int index = renderer.cursorRow * pictureColumns + renderer.cursorColumn;
    const auto found = std::find(cells.begin(), cells.end(), index);
    if (found == cells.end())
        return found;
    step = {index, {}, lookToDraw(renderer, renderer.picture[index]), {}};
    step.change =
        lookChange(renderer.strings, renderer.terminfo, renderer.pen, step.look);
    return step.change.empty() ? found : cells.end();
}

// Of a few cells, the one that takes the fewest bytes to draw from where
// the cursor and the pen are, the first in the picture's order of those
// that tie, and its step. None beats no bytes; a cell whose change of pen
// alone does not beat the cheapest so far is not weighed further.
std::vector<int>::iterator cheapestStep(Renderer& renderer,
                                        std::vector<int>& cells,
                                        CellStep& cheapest)
{
    if (const auto free = cellDrawnAsItStands(renderer, cells, cheapest);
        free != cells.end())
        return free;
    auto found = cells.end();
    const auto beats = [&](std::size_t bytes, int index) {
        return found == cells.end() || bytes < cheapest.bytes() ||
               (bytes == cheapest.bytes() && index < cheapest.index);
    };
    bool changeStillValid = false;
    for (auto candidate = cells.begin(); candidate != cells.end(); ++candidate) {
        const int index = *candidate;
        const Look look = lookToDraw(renderer, renderer.picture[index]);
        const std::string_view change =
            lookChange(renderer.strings, renderer.terminfo, renderer.pen, look);
        changeStillValid = false;
        if (!beats(change.size(), index))
            continue;
        const Motion move =
            motion(renderer, index % pictureColumns, index / pictureColumns);
        if (!beats(move.length() + change.size(), index))
            continue;
        found = candidate;
        cheapest = {index, move, look, change};
        changeStillValid = true;
    }
    // A later cell's change may have been made where the cheapest's was.
    if (!changeStillValid)
        cheapest.change = lookChange(renderer.strings, renderer.terminfo,
                                     renderer.pen, cheapest.look);
    return found;
}

void drawCell(Renderer& renderer, const CellStep& step)
{
    const int index = step.index;
    const int column = index % pictureColumns;
    const int row = index / pictureColumns;
    const ScreenCell& cell = renderer.picture[index];
    const std::size_t moveBytes = step.move.length();
    const int blanks = blanksAcross(renderer, column, row);
    if (blanks > 0 && static_cast<std::size_t>(blanks) < moveBytes)
        renderer.output.append(static_cast<std::size_t>(blanks), ' ');
    else
        addMotion(renderer.output, step.move);
    changeLook(renderer, step.look, step.change);
    putGlyph(renderer, cell.byte);
    renderer.shown[index] = cell;
    renderer.cursorRow = row;
    // At the last column the terminal may hold the cursor or wrap it.
    renderer.cursorColumn =
        column + 1 < renderer.terminalColumns ? column + 1 : -1;
}

bool cellOnTerminal(const Renderer& renderer, int index)
{
    const int column = index % pictureColumns;
    const int row = index / pictureColumns;
    if (column >= renderer.terminalColumns || row >= renderer.terminalRows)
        return false;
    return !(renderer.terminfo.lastCellScrolls &&
             column == renderer.terminalColumns - 1 &&
             row == renderer.terminalRows - 1);
}

// Whether a changed cell must be sent. One that looks the same as what is
// shown takes the picture's value, so that it costs one comparison next time.
bool cellNeedsDrawing(Renderer& renderer, int index)
{
    auto& shown = renderer.shown[index];
    const ScreenCell& wanted = renderer.picture[index];
    if (!cellOnTerminal(renderer, index) || shown == wanted)
        return false;
    if (shown && looksTheSame(renderer, *shown, wanted)) {
        shown = wanted;
        return false;
    }
    return true;
}

// So many cells or fewer are drawn cheapest first, as after a key; more
// in the picture's order.
constexpr std::size_t fewCells = 8;

// The cells that must be sent, in the picture's order where they are more
// than a few: every one that differs after a clear, else those of the
// changed ones that do.
void findCellsToDraw(Renderer& renderer, bool afterClear)
{
    std::vector<int>& cells = renderer.cellsToDraw;
    cells.clear();
    if (afterClear) {
        for (int index = 0; index < static_cast<int>(pictureCells); ++index)
            if (cellNeedsDrawing(renderer, index))
                cells.push_back(index);
        return;
    }
    for (const int index : renderer.changedCells) {
        renderer.cellChanged[index] = false;
        if (cellNeedsDrawing(renderer, index))
            cells.push_back(index);
    }
    renderer.changedCells.clear();
    // A few are weighed against each other instead.
    if (cells.size() > fewCells)
        std::sort(cells.begin(), cells.end());
}

// The terminal's strings made once, and room for a render's work, so that
// a key asks for no memory.
void prepare(Renderer& renderer)
{
    if (renderer.stringsReady)
        return;
    prepareStrings(renderer.strings, renderer.terminfo);
    renderer.stepsAcross.fill(std::nullopt);  // they were of other strings
    renderer.stepsDown.fill(std::nullopt);
    prepareGlyphs(renderer);
    for (std::uint16_t colours = 0; colours < 256; ++colours)
        renderer.looks[colours] = lookFor(
            renderer.terminfo,
            ScreenCell{0, static_cast<std::uint16_t>(colours >> 4),
                       static_cast<std::uint16_t>(colours & 15)});
    renderer.changedCells.reserve(pictureCells);
    renderer.cellsToDraw.reserve(pictureCells);
    renderer.output.reserve(4 * pictureCells);
    renderer.stringsReady = true;
}

void renderClear(Renderer& renderer)
{
    changeLook(renderer, lookOf(renderer, ScreenCell{}));
    renderer.output += renderer.strings.clear;
    renderer.lineDrawing.reset();  // some clear strings reset the terminal
    renderer.cursorColumn = 0;
    renderer.cursorRow = 0;
    // A terminal that erases in the current colours shows cleared cells as
    // the picture has them; any other needs them written.
    renderer.shown.fill(renderer.terminfo.backgroundErase
                            ? std::optional(ScreenCell{})
                            : std::nullopt);
    renderer.clearPending = false;
}

}  // namespace

void renderPicture(Renderer& renderer)
{
    prepare(renderer);
    const bool afterClear = renderer.clearPending;
    if (afterClear)
        renderClear(renderer);
    findCellsToDraw(renderer, afterClear);
    std::vector<int>& changed = renderer.cellsToDraw;

    // A few cells, as after a key: take each time the one that is cheapest
    // to reach from where the last one left the cursor and the colours.
    while (changed.size() > 1 && changed.size() <= fewCells) {
        CellStep step;
        // Their order does not count: ties go by the picture's order.
        *cheapestStep(renderer, changed, step) = changed.back();
        changed.pop_back();
        drawCell(renderer, step);
    }
    for (const int index : changed)
        drawCell(renderer, stepTo(renderer, index));
    changed.clear();
    // Text sent by others (the shell, after the end) is not line drawing.
    setLineDrawing(renderer, false);
}

void renderCursorMove(Renderer& renderer, int column, int row)
{
    prepare(renderer);
    addMotion(renderer.output, motion(renderer, column, row));
    renderer.cursorColumn = column;
    renderer.cursorRow = row;
}

std::string cursorAddressBytes(Renderer& renderer, int column, int row)
{
    prepare(renderer);
    return std::string(formatted(renderer.strings, renderer.terminfo,
                                 Formatted::cursorAddress, row, column));
}

std::string plainLookBytes(const Capabilities& terminfo)
{
    return capabilityBytes(terminfo.lineDrawingOff) +
           capabilityBytes(terminfo.plain) +
           capabilityBytes(terminfo.originalColours);
}

void renderPlainLook(Renderer& renderer)
{
    renderer.output += plainLookBytes(renderer.terminfo);
    renderer.lineDrawing = false;
    renderer.pen.reset();
}
