// What the benchmark's measurements share: driving the editor on the
// largest level in a pseudo-terminal, its keys, and the table it prints.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "terminal.h"

using Clock = std::chrono::steady_clock;

inline const std::string arrowUp = "\033[A";
inline const std::string arrowDown = "\033[B";
inline const std::string arrowRight = "\033[C";
inline const std::string arrowLeft = "\033[D";
inline const std::string credit =
    "Ontwerp je eigen level en speel het daarna in Glisk!";
inline const std::string pauseText =
    "Druk op een willekeurige toets om door te gaan. . .";

// The benchmark's scratch directory, where the programs run.
extern std::string directory;

double milliseconds(Clock::duration duration);
double percentile(std::vector<double> values, double share);
// Whether the one highlighted cell is the level's cell at column and row.
bool highlightAt(ProgramRun& run, int column, int row);
RunOptions options(const std::vector<std::string>& command = {});
[[noreturn]] void fail(const std::string& what, ProgramRun& run);
// The whole screen of the largest level, its cursor in the corner.
bool largestLevelShown(ProgramRun& run);
// Starts the editor on the largest level and waits for the full draw.
void startLargest(ProgramRun& run, const RunOptions& chosen);
// Neighbouring moves round a rectangle inside the largest level, each with
// the cell it reaches; a round of 150 comes back to the start.
std::vector<std::pair<std::string, std::pair<int, int>>> keyRound(int keys);
// Types a round of keys, each once the last one's bytes are in, and gives
// the bytes each brought. A program that draws the level must show each
// move on its screen; any other must answer each key.
std::vector<std::size_t> typeRound(ProgramRun& run, int keys,
                                   bool drawsTheLevel, const std::string& what);
long peakResidentKilobytes(pid_t pid);
// One row of the table: a figure, its minimum, their ratio, its goal.
void row(const std::string& figure, double measured, double minimum,
         const std::string& unit, const std::string& goal, bool met);
