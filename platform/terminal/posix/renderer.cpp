#include "renderer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "code_page_437.h"
#include "terminal_strings.h"

namespace {

bool isBlank(unsigned char byte)
{
    return byte == 0 || byte == ' ';
}

// What a user sees of a cell: a blank shows only its background, or its
// foreground where the colours are reversed.
bool looksTheSame(const Capabilities& terminfo, const ScreenCell& one,
                  const ScreenCell& other)
{
    if (one == other)
        return true;
    if (!isBlank(one.byte) || !isBlank(other.byte))
        return false;
    const Look first = lookFor(terminfo, one);
    const Look second = lookFor(terminfo, other);
    const auto seen = [](const Look& look) {
        return look.reverse ? look.foreground : look.background;
    };
    return first.reverse == second.reverse && seen(first) == seen(second);
}

// The look to draw a cell in: a blank needs only its background, so the
// pen keeps its foreground and boldness.
Look lookToDraw(const Renderer& renderer, const ScreenCell& cell)
{
    const Look wanted = lookFor(renderer.terminfo, cell);
    const auto& pen = renderer.pen;
    if (!isBlank(cell.byte) || !pen || pen->reverse || wanted.reverse)
        return wanted;
    Look look = *pen;
    look.background = wanted.background;
    return look;
}

std::string repeated(const char* sequence, int times)
{
    std::string text;
    for (int count = 0; count < times; ++count)
        text += capabilityBytes(sequence);
    return text;
}

void keepShorter(std::string& best, const std::string& candidate,
                 bool usable)
{
    if (usable && (best.empty() || candidate.size() < best.size()))
        best = candidate;
}

// The shortest bytes that take the terminal's cursor to a cell.
std::string motion(const Renderer& renderer, int column, int row)
{
    const Capabilities& terminfo = renderer.terminfo;
    const int fromColumn = renderer.cursorColumn;
    const int fromRow = renderer.cursorRow;
    if (column == fromColumn && row == fromRow)
        return {};
    std::string best;
    keepShorter(best, formattedCapability(terminfo.cursorAddress, row, column),
                terminfo.cursorAddress != nullptr);
    if (fromColumn < 0 || fromRow < 0)
        return best;

    std::string across;  // along the row the cursor is on
    if (column < fromColumn) {
        keepShorter(across, repeated(terminfo.left, fromColumn - column),
                    terminfo.left != nullptr && fromColumn - column <= 4);
        keepShorter(across,
                    formattedCapability(terminfo.leftBy, fromColumn - column),
                    terminfo.leftBy != nullptr);
    } else if (column > fromColumn) {
        keepShorter(across,
                    formattedCapability(terminfo.rightBy, column - fromColumn),
                    terminfo.rightBy != nullptr);
    }
    if (column != fromColumn)
        keepShorter(across, formattedCapability(terminfo.columnAddress, column),
                    terminfo.columnAddress != nullptr);
    std::string down;  // along the column the cursor is in
    if (row < fromRow)
        keepShorter(down, formattedCapability(terminfo.upBy, fromRow - row),
                    terminfo.upBy != nullptr);
    else if (row > fromRow)
        keepShorter(down, formattedCapability(terminfo.downBy, row - fromRow),
                    terminfo.downBy != nullptr);
    if (row != fromRow)
        keepShorter(down, formattedCapability(terminfo.rowAddress, row),
                    terminfo.rowAddress != nullptr);
    const bool acrossWorks = column == fromColumn || !across.empty();
    const bool downWorks = row == fromRow || !down.empty();
    keepShorter(best, down + across, acrossWorks && downWorks);
    return best;
}

std::string utf8(char16_t code)
{
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// Sends the pen's change of look. sgr0 may leave the line-drawing set on
// some terminals (its own string says so) and not on others.
void changeLook(Renderer& renderer, const Look& look)
{
    const Capabilities& terminfo = renderer.terminfo;
    if (needsPlainFirst(renderer.pen, look) && renderer.lineDrawing != false)
        renderer.lineDrawing =
            terminfo.plainLeavesLineDrawing ? std::optional(false)
                                            : std::nullopt;
    renderer.output += lookChange(terminfo, renderer.pen, look);
    renderer.pen = look;
}

void setLineDrawing(Renderer& renderer, bool on)
{
    if (renderer.lineDrawing == on)
        return;
    addCapability(renderer, on ? renderer.terminfo.lineDrawingOn
                               : renderer.terminfo.lineDrawingOff);
    renderer.lineDrawing = on;
}

// Sends the glyph of a byte character where the cursor stands.
void putGlyph(Renderer& renderer, unsigned char byte)
{
    const Capabilities& terminfo = renderer.terminfo;
    const bool diamond = byte == 4 && !renderer.unicodeGlyphs &&
                         terminfo.lineDrawingDiamond != 0 &&
                         terminfo.lineDrawingOn != nullptr;
    setLineDrawing(renderer, diamond);
    std::string& output = renderer.output;
    if (diamond)
        output += terminfo.lineDrawingDiamond;
    else if (byte == 0)
        output += ' ';
    else if (renderer.unicodeGlyphs)
        output += utf8(codePage437[byte]);
    else if (byte == 4)
        output += '*';
    else
        output += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
}

// Blanks that take the cursor along its row to a cell, where they are
// fewer bytes than a motion: only over cells that already show a blank on
// the pen's background, so that nothing a user sees changes. "" for none.
std::string blanksAcross(const Renderer& renderer, int column, int row)
{
    constexpr int fewestBytesOfAMotion = 3;
    const int from = renderer.cursorColumn;
    const auto& pen = renderer.pen;
    if (row != renderer.cursorRow || from < 0 || column <= from ||
        column - from > fewestBytesOfAMotion || !pen || pen->reverse ||
        renderer.lineDrawing != false)
        return {};
    for (int at = from; at < column; ++at) {
        const auto& shown = renderer.shown[row * pictureColumns + at];
        if (!shown || !isBlank(shown->byte))
            return {};
        const Look look = lookFor(renderer.terminfo, *shown);
        if (look.reverse || look.background != pen->background)
            return {};
    }
    return std::string(static_cast<std::size_t>(column - from), ' ');
}

void drawCell(Renderer& renderer, int index)
{
    const int column = index % pictureColumns;
    const int row = index / pictureColumns;
    const ScreenCell& cell = renderer.picture[index];
    std::string move = motion(renderer, column, row);
    if (std::string blanks = blanksAcross(renderer, column, row);
        !blanks.empty() && blanks.size() < move.size())
        move = std::move(blanks);
    renderer.output += move;
    changeLook(renderer, lookToDraw(renderer, cell));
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
    if (shown && looksTheSame(renderer.terminfo, *shown, wanted)) {
        shown = wanted;
        return false;
    }
    return true;
}

void markCell(Renderer& renderer, int index)
{
    if (renderer.clearPending || renderer.cellChanged[index])
        return;
    renderer.cellChanged[index] = true;
    renderer.changedCells.push_back(index);
}

// A clear is coming, after which every cell is looked at.
void markClear(Renderer& renderer)
{
    renderer.clearPending = true;
    for (const int index : renderer.changedCells)
        renderer.cellChanged[index] = false;
    renderer.changedCells.clear();
}

// The cells that must be sent, in the picture's order: every one that
// differs after a clear, else those of the changed ones that do.
std::vector<int> cellsToDraw(Renderer& renderer, bool afterClear)
{
    std::vector<int> cells;
    if (afterClear) {
        for (int index = 0; index < static_cast<int>(pictureCells); ++index)
            if (cellNeedsDrawing(renderer, index))
                cells.push_back(index);
        return cells;
    }
    std::sort(renderer.changedCells.begin(), renderer.changedCells.end());
    for (const int index : renderer.changedCells) {
        renderer.cellChanged[index] = false;
        if (cellNeedsDrawing(renderer, index))
            cells.push_back(index);
    }
    renderer.changedCells.clear();
    return cells;
}

void renderClear(Renderer& renderer)
{
    changeLook(renderer, lookFor(renderer.terminfo, ScreenCell{}));
    addCapability(renderer, renderer.terminfo.clear);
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

void drawIntoPicture(Renderer& renderer, const std::string& text, int column,
                     int row, std::uint16_t foreground,
                     std::uint16_t background)
{
    if (column < 0 || column >= pictureColumns || row < 0 ||
        row >= pictureRows)
        return;
    int cell = row * pictureColumns + column;
    for (const char byte : text) {
        if (cell >= static_cast<int>(pictureCells))
            break;
        const ScreenCell drawn{static_cast<unsigned char>(byte), foreground,
                               background};
        if (renderer.picture[cell] != drawn) {
            renderer.picture[cell] = drawn;
            markCell(renderer, cell);
        }
        ++cell;
    }
}

void clearPicture(Renderer& renderer)
{
    renderer.picture.fill(ScreenCell{});
    markClear(renderer);
}

void addCapability(Renderer& renderer, const char* capability)
{
    renderer.output += capabilityBytes(capability);
}

void renderPicture(Renderer& renderer)
{
    const bool afterClear = renderer.clearPending;
    if (afterClear)
        renderClear(renderer);
    std::vector<int> changed = cellsToDraw(renderer, afterClear);

    // A few cells, as after a key: take each time the one that is cheapest
    // to reach from where the last one left the cursor and the colours.
    constexpr std::size_t fewCells = 8;
    while (!changed.empty() && changed.size() <= fewCells) {
        auto cheapest = changed.begin();
        std::size_t lowestCost = std::string::npos;
        for (auto candidate = changed.begin(); candidate != changed.end();
             ++candidate) {
            const int index = *candidate;
            const std::size_t cost =
                motion(renderer, index % pictureColumns, index / pictureColumns)
                    .size() +
                lookChange(renderer.terminfo, renderer.pen,
                           lookToDraw(renderer, renderer.picture[index]))
                    .size();
            if (cost < lowestCost) {
                lowestCost = cost;
                cheapest = candidate;
            }
        }
        drawCell(renderer, *cheapest);
        changed.erase(cheapest);
    }
    for (const int index : changed)
        drawCell(renderer, index);
    // Text sent by others (the shell, after the end) is not line drawing.
    setLineDrawing(renderer, false);
}

void renderCursorMove(Renderer& renderer, int column, int row)
{
    renderer.output += motion(renderer, column, row);
    renderer.cursorColumn = column;
    renderer.cursorRow = row;
}

void renderPlainLook(Renderer& renderer)
{
    setLineDrawing(renderer, false);
    addCapability(renderer, renderer.terminfo.plain);
    addCapability(renderer, renderer.terminfo.originalColours);
    renderer.pen.reset();
}

void forgetTerminal(Renderer& renderer)
{
    renderer.shown.fill(std::nullopt);
    renderer.pen.reset();
    renderer.lineDrawing.reset();
    renderer.cursorColumn = -1;
    renderer.cursorRow = -1;
    markClear(renderer);
}
