// The cursor's motions: the shortest bytes that take the terminal's cursor
// to a cell, from where the renderer knows it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Renderer;

// Bytes that move the cursor, repeated so many times.
struct Piece {
    std::string_view text;
    int times = 1;
    std::size_t length() const
    {
        return text.size() * static_cast<std::size_t>(times);
    }
};

// A motion of the cursor: along its column, then along its row.
struct Motion {
    Piece down;
    Piece across;
    std::size_t length() const { return down.length() + across.length(); }
};

// The shortest motion to a cell, and its bytes added to the output.
Motion motion(Renderer& renderer, int column, int row);
void addMotion(std::string& output, const Motion& motion);
