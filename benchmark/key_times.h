// What a key costs: the editor, a trivial program that reads a key and
// writes as many bytes (the pseudo-terminal's floor) and a plain curses
// program that draws the same screen, measured key by key in turn in one
// run; and the renderer's own time per key, in this process.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terminal.h"

struct KeyFigures {
    std::vector<double> times;       // ms from the key to its last byte
    std::vector<std::size_t> bytes;  // written for each key
    long peakKilobytes = 0;
};

struct InterleavedKeys {
    KeyFigures editor;
    KeyFigures floor;
    KeyFigures curses;
};

// Rounds of 150 moves, each key sent to the three programs in turn.
InterleavedKeys measureKeysInterleaved(int rounds);

// The editor's bytes per key, each key's move checked on the screen.
KeyFigures measureKeyBytes(const RunOptions& chosen, int keys);

// The curses program's write calls per key, counted under strace.
double countPeerWrites(int keys);

// The editor's own work for a key (the two cells drawn and the bytes
// worked out), in microseconds, on the largest level and xterm-256color.
std::vector<double> rendererMicroseconds(int keys);

// The instructions per arrow key of the editor and of the floor, each
// counted by callgrind in the program's own process over its whole run:
// rounds of 150 moves less one round, so that the start, the end and the
// strings made the first time a cell is reached fall out. The same from run
// to run.
struct KeyInstructions {
    double editor = 0;
    double floor = 0;
};
KeyInstructions instructionsPerKey(int rounds);
