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
// result says why, and the old level is where replaceFileContent (file.h)
// says: whole under its name, or kept beside under the name the cause
// gives, or, only where the disk refused every attempt in a rewrite in
// place, mixed with the new one.
SaveResult saveLevel(const LevelGrid& grid, int width, int height);
