// The cursor's motions: of the ways the terminal has to take its cursor
// to a cell (an address, a row's or a column's, steps by a number, single
// steps back), the shortest.
#include "renderer.h"

namespace {

template <typename Candidate>
void keepShorter(Candidate& best, const Candidate& candidate, bool usable)
{
    if (usable &&
        (best.length() == 0 || candidate.length() < best.length()))
        best = candidate;
}

void addPiece(std::string& output, const Piece& piece)
{
    if (piece.text.empty())
        return;
    for (int time = 0; time < piece.times; ++time)
        output.append(piece.text);
}

}  // namespace

void addMotion(std::string& output, const Motion& motion)
{
    addPiece(output, motion.down);
    addPiece(output, motion.across);
}

Motion motion(Renderer& renderer, int column, int row)
{
    const Capabilities& terminfo = renderer.terminfo;
    const auto string = [&](Formatted which, int first, int second = 0) {
        return Piece{formatted(renderer.strings, terminfo, which, first, second)};
    };
    const int fromColumn = renderer.cursorColumn;
    const int fromRow = renderer.cursorRow;
    if (column == fromColumn && row == fromRow)
        return {};
    Motion best;
    keepShorter(best, Motion{{}, string(Formatted::cursorAddress, row, column)},
                terminfo.cursorAddress != nullptr);
    if (fromColumn < 0 || fromRow < 0)
        return best;

    Piece across;  // along the row the cursor is on
    if (column < fromColumn) {
        keepShorter(across, Piece{renderer.strings.left, fromColumn - column},
                    terminfo.left != nullptr && fromColumn - column <= 4);
        keepShorter(across, string(Formatted::leftBy, fromColumn - column),
                    terminfo.leftBy != nullptr);
    } else if (column > fromColumn) {
        keepShorter(across, string(Formatted::rightBy, column - fromColumn),
                    terminfo.rightBy != nullptr);
    }
    if (column != fromColumn)
        keepShorter(across, string(Formatted::columnAddress, column),
                    terminfo.columnAddress != nullptr);
    Piece down;  // along the column the cursor is in
    if (row < fromRow)
        keepShorter(down, string(Formatted::upBy, fromRow - row),
                    terminfo.upBy != nullptr);
    else if (row > fromRow)
        keepShorter(down, string(Formatted::downBy, row - fromRow),
                    terminfo.downBy != nullptr);
    if (row != fromRow)
        keepShorter(down, string(Formatted::rowAddress, row),
                    terminfo.rowAddress != nullptr);
    const bool acrossWorks = column == fromColumn || across.length() != 0;
    const bool downWorks = row == fromRow || down.length() != 0;
    keepShorter(best, Motion{down, across}, acrossWorks && downWorks);
    return best;
}

