// The level file "level.dat": the width and height, an empty line, then one
// line of cell values for every row, each value followed by a blank. Lines
// end in CR LF on every platform.
#pragma once

#include <string>

#include "file.h"
#include "level.h"

constexpr const char* levelFileName = "level.dat";

std::string formatLevel(const LevelGrid& grid, int width, int height);

// Writes the level to "level.dat" in the current directory. Not saved, the
// level did not reach the file whole, and the file's old content is left as
// it was; the result says why.
SaveResult saveLevel(const LevelGrid& grid, int width, int height);
