// The picture the editor draws into, and which of its cells changed since
// the last render: only those can differ from what the terminal shows.
#include "picture.h"

namespace {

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

}  // namespace

void drawIntoPicture(Renderer& renderer, std::string_view text, int column,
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

void forgetTerminal(Renderer& renderer)
{
    renderer.shown.fill(std::nullopt);
    renderer.pen.reset();
    renderer.lineDrawing.reset();
    renderer.cursorColumn = -1;
    renderer.cursorRow = -1;
    markClear(renderer);
}
