// The cursor's motions: of the ways the terminal has to take its cursor
// to a cell (an address, a row's or a column's, steps by a number, single
// steps back), the shortest.
#include "renderer.h"

namespace {

// The shorter of two ways, where both are had; an empty one is none.
Piece shorter(const Piece& one, const Piece& other)
{
    if (other.length() != 0 && (one.length() == 0 || other.length() < one.length()))
        return other;
    return one;
}

// The shortest way along the cursor's row from a column to another: by
// single steps back, by a distance, or to the column's address.
Piece across(TerminalStrings& strings, const Capabilities& terminfo, int from,
             int to)
{
    Piece way;
    if (to < from) {
        if (from - to <= 4)
            way = Piece{strings.left, from - to};
        way = shorter(way, {formatted(strings, terminfo, Formatted::leftBy,
                                      from - to)});
    } else {
        way = {formatted(strings, terminfo, Formatted::rightBy, to - from)};
    }
    return shorter(way, {formatted(strings, terminfo,
                                   Formatted::columnAddress, to)});
}

// The shortest way along the cursor's column from a row to another.
Piece down(TerminalStrings& strings, const Capabilities& terminfo, int from,
           int to)
{
    const Piece way{to < from ? formatted(strings, terminfo, Formatted::upBy,
                                          from - to)
                              : formatted(strings, terminfo, Formatted::downBy,
                                          to - from)};
    return shorter(way,
                   {formatted(strings, terminfo, Formatted::rowAddress, to)});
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
    const int fromColumn = renderer.cursorColumn;
    const int fromRow = renderer.cursorRow;
    if (column == fromColumn && row == fromRow)
        return {};
    TerminalStrings& strings = renderer.strings;
    const Capabilities& terminfo = renderer.terminfo;
    const Motion address{
        {}, {formatted(strings, terminfo, Formatted::cursorAddress, row, column)}};
    if (fromColumn < 0 || fromRow < 0)
        return address;
    Motion relative;
    if (column != fromColumn) {
        relative.across = across(strings, terminfo, fromColumn, column);
        if (relative.across.length() == 0)
            return address;
    }
    if (row != fromRow) {
        relative.down = down(strings, terminfo, fromRow, row);
        if (relative.down.length() == 0)
            return address;
    }
    if (address.length() != 0 && address.length() <= relative.length())
        return address;
    return relative;
}
