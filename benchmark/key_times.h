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

// The editor's own instructions per arrow key, counted by callgrind in its
// own process over its whole run: a run of more keys less one of fewer, so
// that the start and the end fall out. The same from run to run.
double instructionsPerKey(int fewer, int more);
