/*
 * Carries out what driving.h declares: time and percentile arithmetic, screen checks that find the
 * level's one lit cell, starting the editor on its largest level, building and typing rounds of
 * arrow keys, reading peak memory, and printing a table row. Every check reads a ProgramRun's
 * screen or output through terminal.h. The directory must be set before options or fail is called,
 * since options hands it to editorOptions and fail removes it.
 */
#include "driving.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "scratch_directory.h"

std::string directory;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    // Nearest rank on a sorted copy, rounded half up: for 20 values a share of 0.5 gives index 9.5
    // + 0.5 = 10, 0.99 gives 19, and 1.0 the largest.
    const auto at = static_cast<std::size_t>(share * (values.size() - 1) + 0.5);
    return values[at];
}

// The one cell that looks lit, as a terminal draws it: a visible cursor
// inverts the cell under it.
bool highlightAt(ProgramRun& run, int column, int row)
{
    int found = 0;
    const auto [cursorColumn, cursorRow] = cursorAt(run);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (const Cell cell = cellAt(run, x, y);
                (cell.background > 0 || cell.reverse) !=
                (run.cursorVisible && x == cursorColumn && y == cursorRow)) {
                // The level's grid starts at screen column 2 and row 4, so any other lit cell in
                // the 80x25 scan fails at once; for (0, 0) only screen cell (2, 4) may be lit.
                if (x != column + 2 || y != row + 4)
                    return false;
                ++found;
            }
    return found == 1;
}

// The whole screen of the largest level, its cursor in the corner.
bool largestLevelShown(ProgramRun& run)
{
    // For 75x20 the bottom-right border cell lies at screen column 2 + 74 = 76 and row 4 + 19 =
    // 23.
    return textAt(run, 14, 24, 52) == credit && highlightAt(run, 0, 0) &&
           cellAt(run, 76, 23).glyph == "\u2666";
}

RunOptions options(const std::vector<std::string>& command)
{
    RunOptions chosen = editorOptions(directory);
    if (!command.empty())
        chosen.command = command;
    return chosen;
}

[[noreturn]] void fail(const std::string& what, ProgramRun& run)
{
    std::cerr << "benchmark: " << what << screenDump(run);
    removeScratchDirectory(directory);
    std::exit(1);
}

// Starts the editor on the largest level and waits for the full draw.
void startLargest(ProgramRun& run, const RunOptions& chosen)
{
    startProgram(run, chosen);
    if (!waitForText(run, 0, 0, "Hoe breed"))
        fail("no question", run);
    typeKeys(run, "75 20\r");
    if (!waitFor(run, [&] {
            return textAt(run, 14, 24, 52) == credit && highlightAt(run, 0, 0);
        }))
        fail("no editing screen", run);
}

// Neighbouring moves round a rectangle inside the largest level.
std::vector<std::pair<std::string, std::pair<int, int>>> keyRound(int keys)
{
    std::vector<std::pair<std::string, std::pair<int, int>>> round;
    int column = 0;
    int row = 0;
    // Whole laps of 60 right, 15 down, 60 left and 15 up, 150 keys that end at the start; each
    // entry holds the cell after its move, so the first is (1, 0).
    while (static_cast<int>(round.size()) < keys) {
        for (int step = 0; step < 60; ++step)
            round.push_back({arrowRight, {++column, row}});
        for (int step = 0; step < 15; ++step)
            round.push_back({arrowDown, {column, ++row}});
        for (int step = 0; step < 60; ++step)
            round.push_back({arrowLeft, {--column, row}});
        for (int step = 0; step < 15; ++step)
            round.push_back({arrowUp, {column, --row}});
    }
    // Cut to the count asked: 300 keys are two laps, while 200 stop 50 keys into the second lap.
    round.resize(keys);
    return round;
}


std::vector<std::size_t> typeRound(ProgramRun& run, int keys,
                                   bool drawsTheLevel, const std::string& what)
{
    std::vector<std::size_t> bytes;
    for (const auto& [key, position] : keyRound(keys)) {
        const std::size_t before = run.output.size();
        typeKeys(run, key);
        const bool shown = waitFor(run, [&] {
            return drawsTheLevel
                       ? highlightAt(run, position.first, position.second)
                       : run.output.size() > before;
        });
        if (!shown)
            fail(what + ": key not shown", run);
        // The short settle lets a key's late bytes land before the count, so they are not charged
        // to the next key.
        settle(run, 2ms);
        bytes.push_back(run.output.size() - before);
    }
    return bytes;
}

long peakResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void row(const std::string& figure, double measured, double minimum,
         const std::string& unit, const std::string& goal, bool met)
{
    char line[256];
    // The ratio is printed as 0 where the minimum is 0, as for the renderer's rows.
    std::snprintf(line, sizeof line, "| %-38s | %9.3f %-5s | %9.3f | %6.2f | %-10s | %-4s |",
                  figure.c_str(), measured, unit.c_str(), minimum,
                  minimum > 0 ? measured / minimum : 0.0, goal.c_str(),
                  met ? "yes" : "NO");
    std::cout << line << "\n";
}

