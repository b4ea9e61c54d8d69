/*
 * Turns the grid into level.dat's text and saves it whole through replaceFileContent.
 */
#include "level_file.h"

namespace {

constexpr const char* lineEnd = "\r\n";

}  // namespace

std::string formatLevel(const LevelGrid& grid, int width, int height)
{
    std::string text = std::to_string(width) + ' ' + std::to_string(height) +
                       lineEnd + lineEnd;
    // The lines follow the grid's own rows, not height: a row {0, 1} becomes "0 1 " and then CR
    // LF.
    for (const auto& row : grid) {
        for (const auto cell : row)
            text += std::to_string(cell) + ' ';
        text += lineEnd;
    }
    return text;
}

SaveResult saveLevel(const LevelGrid& grid, int width, int height)
{
    return replaceFileContent(levelFileName, formatLevel(grid, width, height));
}
