// Runs a program in a pseudo-terminal and keeps the screen it draws in a
// real terminal emulator (libvterm), so that tests can type keys and read
// the screen cell by cell, characters and colours.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

// One character cell: its text in UTF-8 ("" when nothing was ever written
// there), and its colours as palette indexes, -1 for the terminal's default.
struct Cell {
    std::string glyph;
    int foreground;
    int background;
    bool bold;
    bool reverse;
};

struct ProgramRun {
    int master = -1;
    pid_t pid = -1;
    VTerm* vterm = nullptr;
    VTermScreen* screen = nullptr;
    bool cursorVisible = true;
    bool altScreen = false;
    bool ended = false;  // the terminal was hung up: nothing more to read
    int exitStatus = -1; // as waitpid reports it, once the program has ended
    std::string output;  // every byte the program wrote

    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun();
};

struct RunOptions {
    std::vector<std::string> command;
    std::string directory;
    std::vector<std::string> environment;  // NAME=value, added to a small base
    int rows = 25;
    int columns = 80;
};

using namespace std::chrono_literals;
constexpr auto screenTimeout = 5s;

// The built editor, and the environment the tests run it in.
std::string editorPath();
RunOptions editorOptions(const std::string& directory);

void startProgram(ProgramRun& run, const RunOptions& options);
void typeKeys(ProgramRun& run, const std::string& bytes);

// Pastes text as the terminal pastes it: marked where the program asked
// the terminal to mark pastes, and not where it did not. The pieces reach
// the program one by one, as from a slow link. Line ends are CR, as
// terminals paste them.
void pasteText(ProgramRun& run, const std::vector<std::string>& pieces);
// Whether the terminal now marks pastes, as the program's output left it
// (nothing is sent).
bool marksPastes(ProgramRun& run);
// A paste's start and end, for a paste whose text the test types between
// them; startPaste tells whether the terminal marked it.
bool startPaste(ProgramRun& run);
void endPaste(ProgramRun& run, bool marked);

// Reads the program's output until the condition holds; false on time-out.
bool waitFor(ProgramRun& run, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = screenTimeout);
bool waitForText(ProgramRun& run, int column, int row, const std::string& text,
                 std::chrono::milliseconds timeout = screenTimeout);
// Waits until the program has taken the terminal out of its line mode (no
// echo), so that keys typed from now on reach it one by one.
bool waitForKeyMode(ProgramRun& run,
                    std::chrono::milliseconds timeout = screenTimeout);
// Waits for the program to end and returns waitpid's status, -1 on time-out.
int waitForExit(ProgramRun& run,
                std::chrono::milliseconds timeout = screenTimeout);
// Reads whatever arrives within the given time, to show that nothing does.
void settle(ProgramRun& run, std::chrono::milliseconds quiet = 100ms);

void resizeTerminal(ProgramRun& run, int rows, int columns);

// What the program's output left the terminal in that it did not start in,
// read from the bytes themselves and the emulator's pen, whatever terminfo
// says: private modes (the alternate screen, the cursor, pastes marked, the
// cursor keys' mode), the keypad's mode, the character set, the pen's
// attributes and colours; "" for nothing. characterSetAlone: only what the
// shell's text would be written in.
std::string stateLeft(ProgramRun& run, bool characterSetAlone = false);

Cell cellAt(ProgramRun& run, int column, int row);
// The column and row of the terminal's own cursor.
std::pair<int, int> cursorAt(ProgramRun& run);
// The text of a number of cells from a position, a blank for an empty cell.
std::string textAt(ProgramRun& run, int column, int row, int cells);
std::string rowText(ProgramRun& run, int row);   // trailing blanks cut
std::string screenDump(ProgramRun& run);         // every row, for messages
