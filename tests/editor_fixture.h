// What the end-to-end tests share: the editor's texts and colours as the
// terminal shows them, checks of the screen, and a fixture that runs the
// editor in a directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "shell_command.h"
#include "terminal.h"
#include "scratch_directory.h"


// Colours as the terminal shows them.
inline constexpr int black = 0;
inline constexpr int lightGrey = 7;
inline constexpr int darkGrey = 8;
inline constexpr int yellow = 11;
inline constexpr int white = 15;

inline const std::string diamond = "\u2666";
inline const std::string widthQuestion = "Hoe breed moet het level zijn? (max. 75) ";
inline const std::string heightQuestion = "Hoe Hoog moet het level zijn? (max. 20) ";
// A question as the screen shows it, without its trailing blank.
inline const std::string shownHeightQuestion = heightQuestion.substr(0, 39);
inline const std::string title = "Glisk Level editor versie: " GLISK_VERSION;
inline const std::string help =
    "SPATIE is blokje of niet, ESCAPE is stoppen, ENTER is saven";
inline const std::string credit =
    "Ontwerp je eigen level en speel het daarna in Glisk!";
inline const std::string pauseText =
    "Druk op een willekeurige toets om door te gaan. . .";

// The kinds of terminal the tests draw on, as terminfo names them, and one
// that no entry describes (drawn as ansi).
inline const std::vector<std::string> namedTerminals{
    "xterm-256color", "xterm",  "xterm-mono", "screen",
    "screen-256color", "tmux-256color", "vt100", "vt220",
    "linux", "ansi", "putty", "rxvt-unicode-256color", "st-256color"};
inline const std::string unknownTerminal = "glisk-unknown-terminal";

// A terminal's name as a test's name may hold it.
inline std::string testNameOf(std::string term)
{
    for (char& character : term)
        if (!std::isalnum(static_cast<unsigned char>(character)))
            character = '_';
    return term;
}

inline const std::string keyUp = "\033[A";
inline const std::string keyDown = "\033[B";
inline const std::string keyRight = "\033[C";
inline const std::string keyLeft = "\033[D";
inline const std::string keyEscape = "\033";

inline testing::AssertionResult cellIs(ProgramRun& run, int column, int row,
                                const std::string& glyph, int foreground,
                                int background)
{
    const Cell cell = cellAt(run, column, row);
    const std::string shown = cell.glyph.empty() ? " " : cell.glyph;
    // A blank's foreground cannot be seen: only its background counts.
    const bool blank = glyph == " ";
    if (shown == glyph && (blank || cell.foreground == foreground) &&
        cell.background == background)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "cell (" << column << "," << row << ") is '" << shown << "' "
           << cell.foreground << " on " << cell.background << ", expected '"
           << glyph << "' " << foreground << " on " << background
           << screenDump(run);
}

inline testing::AssertionResult textIs(ProgramRun& run, int column, int row,
                                const std::string& text, int foreground,
                                int background)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto result = cellIs(run, column + static_cast<int>(at), row,
                             std::string(1, text[at]), foreground, background);
        if (!result)
            return result;
    }
    return testing::AssertionSuccess();
}

// A cell as the cleared screen leaves it.
inline testing::AssertionResult clearedAt(ProgramRun& run, int column, int row)
{
    const Cell cell = cellAt(run, column, row);
    if ((cell.glyph.empty() || cell.glyph == " ") && cell.background == black)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "cell (" << column << "," << row << ") is '" << cell.glyph
           << "' on " << cell.background << screenDump(run);
}

// The level's cell at grid column and row, as it should show.
inline testing::AssertionResult levelCellIs(ProgramRun& run, int column, int row,
                                     bool block, bool underCursor)
{
    return cellIs(run, column + 2, row + 4, block ? diamond : " ",
                  underCursor ? white : yellow,
                  underCursor ? darkGrey : black);
}

// Where the cursor's highlight is, as a user sees it: the one cell that
// looks lit. A cell is drawn lit on another background than black (dark
// grey, or light grey with eight colours), or in reverse video without
// colours; and the terminal's own cursor, where it shows, is drawn by
// inverting the cell under it, as a block cursor does: a lit cell under it
// looks plain, a plain one lit. -1, -1 for none; -2, -2 for more than one.
inline std::pair<int, int> highlightedCell(ProgramRun& run)
{
    std::pair<int, int> found{-1, -1};
    const auto [cursorColumn, cursorRow] = cursorAt(run);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const Cell cell = cellAt(run, column, row);
            const bool underCursor = run.cursorVisible &&
                                     column == cursorColumn &&
                                     row == cursorRow;
            if ((cell.reverse || cell.background > black) != underCursor) {
                if (found.first != -1)
                    return {-2, -2};
                found = {column - 2, row - 4};
            }
        }
    return found;
}

// The screen as a user sees it: every cell's character, its background, and
// its foreground where a character shows it.
inline std::string screenSnapshot(ProgramRun& run)
{
    std::string snapshot;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const Cell cell = cellAt(run, column, row);
            const bool blank = cell.glyph.empty() || cell.glyph == " ";
            snapshot += (blank ? " " : cell.glyph) + ":" +
                        (blank ? "" : std::to_string(cell.foreground)) + "/" +
                        std::to_string(cell.background) +
                        (cell.bold && !blank ? "b" : "") +
                        (cell.reverse ? "r" : "") + " ";
        }
    return snapshot;
}

// The editor's process, as the shell that started it noted it (see
// Editor::inShellNotingItsProcess).
inline pid_t editorProcess(const std::string& directory)
{
    std::ifstream file(directory + "/editor.pid");
    pid_t pid = -1;
    file >> pid;
    return pid;
}

// Whether the process is stopped (Linux's /proc): the state a stop leaves,
// to wait for.
// The bytes a process has read so far, as Linux counts them.
inline long long bytesRead(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; file >> name;) {
        long long count = 0;
        file >> count;
        if (name == "rchar:")
            return count;
    }
    return -1;
}

inline bool processStopped(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto name = line.rfind(')');
    return name != std::string::npos && line.size() > name + 2 &&
           (line[name + 2] == 'T' || line[name + 2] == 't');
}

// A terminfo string as tput gives it for a terminal.
inline std::string tputString(const std::string& term, const std::string& name)
{
    std::string text;
    FILE* pipe =
        popen(("tput -T" + term + " " + name + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

// Whether this system's terminfo has an entry for the terminal.
inline bool terminfoEntryExists(const std::string& term)
{
    return std::system(("infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

class Editor : public testing::Test {
protected:
    void SetUp() override
    {
        directory = makeScratchDirectory("editor");
    }

    void TearDown() override { removeScratchDirectory(directory); }

    // Starts the editor and answers both questions on one line.
    void startEditing(ProgramRun& run, const std::string& answers,
                      RunOptions options = {})
    {
        if (options.command.empty())
            options = editorOptions(directory);
        startProgram(run, options);
        ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
        typeKeys(run, answers + "\r");
        ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
        ASSERT_TRUE(waitFor(run, [&] {
            return highlightedCell(run) == std::pair{0, 0};
        })) << screenDump(run);
    }

    // Starts the editor in the given environment and waits for the first
    // question.
    void startAsked(ProgramRun& run, std::vector<std::string> environment)
    {
        RunOptions options = editorOptions(directory);
        options.environment = std::move(environment);
        startProgram(run, options);
        ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    }

    // Types a key and waits until the cursor's highlight stands there.
    testing::AssertionResult moveTo(ProgramRun& run, const std::string& key,
                                    int column, int row)
    {
        typeKeys(run, key);
        if (waitFor(run,
                    [&] { return highlightedCell(run) == std::pair{column, row}; }))
            return testing::AssertionSuccess();
        const auto [atColumn, atRow] = highlightedCell(run);
        return testing::AssertionFailure()
               << "cursor at " << atColumn << "," << atRow << ", expected "
               << column << "," << row << screenDump(run);
    }

    // The editor run from a shell that notes its process id (for signals
    // sent to the editor alone), with the shell's own commands before and
    // after it, and then its exit status on the screen.
    RunOptions inShellNotingItsProcess(const std::string& before,
                                       const std::string& after = "") const
    {
        RunOptions options = editorOptions(directory);
        options.command = {"/bin/sh", "-c",
                           before +
                               "sh -c 'echo $$ > editor.pid; exec \"$0\"' "
                               "\"$0\"; echo \"status $?\"" +
                               after,
                           editorPath()};
        return options;
    }

    // The editor started from a real bash with job control, which first
    // notes its terminal's modes in "before"; the editor's process is noted
    // too. Returns once the editor has asked its first question.
    void startInBash(ProgramRun& run, RunOptions options)
    {
        options.command = {"/bin/bash", "--norc", "--noprofile", "-i"};
        options.environment.push_back("PS1=$ ");
        startProgram(run, options);
        ASSERT_TRUE(waitFor(run, [&] { return rowText(run, 0) == "$"; }))
            << screenDump(run);
        typeKeys(run, "stty -g > before\r");
        typeKeys(run, "sh -c 'echo $$ > editor.pid; exec \"$0\"' " +
                          shellQuoted(editorPath()) + "\r");
        ASSERT_TRUE(waitFor(run, [&] {
            return run.output.find(widthQuestion) != std::string::npos;
        })) << screenDump(run);
    }

    // Ends the editing with Escape and a key at the pause, and waits for the
    // shell's prompt after it.
    testing::AssertionResult endToThePrompt(ProgramRun& run)
    {
        typeKeys(run, keyEscape);
        if (!waitForText(run, 0, 0, pauseText))
            return testing::AssertionFailure() << "no pause" << screenDump(run);
        typeKeys(run, "x");
        if (!waitFor(run, [&] {
                const auto prompt = run.output.rfind("$ ");
                return prompt != std::string::npos &&
                       prompt > run.output.rfind(pauseText);
            }))
            return testing::AssertionFailure() << "no prompt" << screenDump(run);
        return testing::AssertionSuccess();
    }

    // The editor run from a shell that notes the terminal's modes before and
    // after it, and then its exit status on the screen.
    RunOptions inShellNotingTerminalModes() const
    {
        RunOptions options = editorOptions(directory);
        options.command = {"/bin/sh", "-c",
                           "trap : INT TERM; stty -g > before; \"$0\"; "
                           "echo \"status $?\"; stty -g > after",
                           editorPath()};
        return options;
    }

    testing::AssertionResult terminalModesKept() const
    {
        std::ifstream before(directory + "/before");
        std::ifstream after(directory + "/after");
        const std::string modesBefore{std::istreambuf_iterator<char>(before), {}};
        const std::string modesAfter{std::istreambuf_iterator<char>(after), {}};
        if (!modesBefore.empty() && modesAfter == modesBefore)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "modes before: " << modesBefore
                                           << "after: " << modesAfter;
    }

    // With a directory in the level file's place, starts a 5 by 4 level and
    // presses Enter: the save fails.
    void saveIntoADirectory(ProgramRun& run, const std::string& levelFile)
    {
        std::filesystem::create_directory(levelFile);
        startEditing(run, "5 4");
        typeKeys(run, "\r");
        ASSERT_TRUE(waitForText(run, 26, 3, "Het bestand is niet gesaved!"))
            << screenDump(run);
    }

    bool levelFileExists() const
    {
        return std::filesystem::exists(directory + "/level.dat");
    }

    std::string directory;
};
