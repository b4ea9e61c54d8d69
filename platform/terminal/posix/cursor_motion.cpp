// The cursor's motions: of the ways the terminal has to take its cursor
// to a cell (an address, a row's or a column's, steps by a number, single
// steps back), the shortest.
#include "cursor_motion.h"

#include "renderer.h"

namespace {

// The shorter of two ways, where both are had; an empty one is none.
Piece shorter(const Piece& one, const Piece& other)
{
    if (other.length() != 0 && (one.length() == 0 || other.length() < one.length()))
        return other;
    return one;
}

// The shortest way along the cursor's row by a distance, back or forth:
// by single steps back, or by the distance.
Piece shortestStepsAcross(Renderer& renderer, int distance)
{
    TerminalStrings& strings = renderer.strings;
    const Capabilities& terminfo = renderer.terminfo;
    Piece way;
    if (distance < 0) {
        if (distance >= -4)
            way = Piece{strings.left, -distance};
        way = shorter(way, {formatted(strings, terminfo, Formatted::leftBy,
                                      -distance)});
    } else {
        way = {formatted(strings, terminfo, Formatted::rightBy, distance)};
    }
    return way;
}

// The shortest way along the cursor's column by a distance, up or down.
Piece shortestStepsDown(Renderer& renderer, int distance)
{
    return {distance < 0 ? formatted(renderer.strings, renderer.terminfo,
                                     Formatted::upBy, -distance)
                         : formatted(renderer.strings, renderer.terminfo,
                                     Formatted::downBy, distance)};
}

// Steps by a distance, kept once worked out where the distance is one
// between two cells of the picture: on a larger terminal the cursor may
// stand beyond it.
template <std::size_t count>
Piece keptSteps(std::array<std::optional<Piece>, count>& kept,
                Renderer& renderer, int distance,
                Piece (*make)(Renderer&, int))
{
    const int at = distance + static_cast<int>(count / 2);
    if (at < 0 || at >= static_cast<int>(count))
        return make(renderer, distance);
    auto& steps = kept[static_cast<std::size_t>(at)];
    if (!steps)
        steps = make(renderer, distance);
    return *steps;
}

// The shortest way along the cursor's row from a column to another: by
// steps, or to the column's address.
Piece across(Renderer& renderer, int from, int to)
{
    return shorter(keptSteps(renderer.stepsAcross, renderer, to - from,
                             shortestStepsAcross),
                   {formatted(renderer.strings, renderer.terminfo,
                              Formatted::columnAddress, to)});
}

// The shortest way along the cursor's column from a row to another.
Piece down(Renderer& renderer, int from, int to)
{
    return shorter(keptSteps(renderer.stepsDown, renderer, to - from,
                             shortestStepsDown),
                   {formatted(renderer.strings, renderer.terminfo,
                              Formatted::rowAddress, to)});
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
        relative.across = across(renderer, fromColumn, column);
        if (relative.across.length() == 0)
            return address;
    }
    if (row != fromRow) {
        relative.down = down(renderer, fromRow, row);
        if (relative.down.length() == 0)
            return address;
    }
    if (address.length() != 0 && address.length() <= relative.length())
        return address;
    return relative;
}
