// The editor on the many kinds of terminal a user may have, as the user
// sees it: the level's border on every terminal type and in every kind of
// locale, through tmux and GNU screen as their own clients draw them, and
// the terminal taken back after a stop that came from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "editor_fixture.h"
#include "shell_command.h"
#include "terminal.h"

namespace {

const std::string lineDrawingDiamond = "\u25c6";  // as a terminal draws it
const std::string asciiBlock = "*";

// The level these tests draw: 6 by 4, a border of 16 blocks.
constexpr int levelWidth = 6;
constexpr int levelHeight = 4;

bool onBorder(int column, int row)
{
    return row == 0 || row == levelHeight - 1 || column == 0 ||
           column == levelWidth - 1;
}

// Every border cell shows the block's glyph, every inner cell a blank.
testing::AssertionResult borderShows(ProgramRun& run, const std::string& glyph,
                                     int left = 2, int top = 4)
{
    for (int row = 0; row < levelHeight; ++row)
        for (int column = 0; column < levelWidth; ++column) {
            const std::string shown =
                textAt(run, column + left, row + top, 1);
            const std::string expected = onBorder(column, row) ? glyph : " ";
            if (shown != expected)
                return testing::AssertionFailure()
                       << "cell (" << column << "," << row << ") shows '"
                       << shown << "', expected '" << expected << "'"
                       << screenDump(run);
        }
    return testing::AssertionSuccess();
}

// The keys that take the cursor once round the border, back to its start.
std::vector<std::string> keysRoundTheBorder()
{
    std::vector<std::string> keys;
    keys.insert(keys.end(), levelWidth - 1, keyRight);
    keys.insert(keys.end(), levelHeight - 1, keyDown);
    keys.insert(keys.end(), levelWidth - 1, keyLeft);
    keys.insert(keys.end(), levelHeight - 1, keyUp);
    return keys;
}

enum class Locale { utf8, c, latin1 };

std::vector<std::string> localeEnvironment(Locale locale)
{
    switch (locale) {
    case Locale::utf8:
        return {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    case Locale::c:
        return {"LANG=C", "LC_ALL=C"};
    case Locale::latin1:
        // Made by the test command: a minimal system has no such locale.
        return {"LANG=en_US.ISO-8859-1", "LC_ALL=en_US.ISO-8859-1",
                "LOCPATH=" GLISK_LOCALE_DIRECTORY};
    }
    return {};
}

std::vector<std::string> allTerminals()
{
    std::vector<std::string> terminals = namedTerminals;
    terminals.push_back(unknownTerminal);
    return terminals;
}

class BorderOnTerminal
    : public Editor,
      public testing::WithParamInterface<std::tuple<std::string, Locale>> {};

TEST_P(BorderOnTerminal, ShowsEveryBlockAsADiamondAUserCanSee)
{
    const auto& [term, locale] = GetParam();
    // The Unicode diamond in a UTF-8 locale; elsewhere the terminal's own
    // line-drawing diamond, or a star where the terminal has none that
    // shows (ansi's is a control byte, and an unknown type is drawn as
    // ansi).
    const std::string glyph = locale == Locale::utf8 ? diamond
                              : term == "ansi" || term == unknownTerminal
                                  ? asciiBlock
                                  : lineDrawingDiamond;
    RunOptions options = editorOptions(directory);
    options.environment = localeEnvironment(locale);
    options.environment.push_back("TERM=" + term);
    ProgramRun run;
    startEditing(run, std::to_string(levelWidth) + " " +
                          std::to_string(levelHeight),
                 options);
    ASSERT_TRUE(borderShows(run, glyph)) << "at the start";
    for (const auto& key : keysRoundTheBorder())
        typeKeys(run, key);
    ASSERT_TRUE(moveTo(run, keyRight + keyLeft, 0, 0));
    EXPECT_TRUE(borderShows(run, glyph)) << "after the cursor went round";
    EXPECT_EQ(textAt(run, 25, 0, 30), title);
}

INSTANTIATE_TEST_SUITE_P(
    TermsAndLocales, BorderOnTerminal,
    testing::Combine(
        testing::ValuesIn(allTerminals()),
        testing::Values(Locale::utf8, Locale::c, Locale::latin1)),
    [](const auto& test) {
        const std::string name = testNameOf(std::get<0>(test.param));
        const Locale locale = std::get<1>(test.param);
        return name + (locale == Locale::utf8 ? "_Utf8"
                       : locale == Locale::c  ? "_C"
                                              : "_Latin1");
    });

// A UTF-8 locale whose name says no character set (made by the test
// command, as "glisk_utf8"): what the locale says counts, and the block is
// the Unicode diamond.
TEST_F(Editor, AUtf8LocaleWhoseNameNamesNoCharacterSetShowsTheUnicodeDiamond)
{
    RunOptions options = editorOptions(directory);
    options.environment = {"LANG=glisk_utf8", "LC_ALL=glisk_utf8",
                           "LOCPATH=" GLISK_LOCALE_DIRECTORY,
                           "TERM=xterm-256color"};
    ProgramRun run;
    startEditing(run, std::to_string(levelWidth) + " " +
                          std::to_string(levelHeight),
                 options);
    EXPECT_TRUE(borderShows(run, diamond));
}

// A user sees one highlighted cell on every terminal, as the terminal
// draws it: the level's, with the terminal's own cursor either hidden, or
// standing on that very cell and being its highlight (where the terminal
// cannot hide it: vt100, xterm-mono, ansi, and so an unknown type or none);
// a block cursor inverts the cell it stands on. "" for TERM unset.
class CursorOnTerminal
    : public Editor,
      public testing::WithParamInterface<std::tuple<std::string, Locale>> {};

TEST_P(CursorOnTerminal, ShowsExactlyOneHighlightedCellAfterEveryKey)
{
    const auto& [term, locale] = GetParam();
    RunOptions options = editorOptions(directory);
    options.environment = localeEnvironment(locale);
    if (!term.empty())
        options.environment.push_back("TERM=" + term);
    ProgramRun run;
    startEditing(run, "5 4", options);
    const auto oneLitCell = [&](std::pair<int, int> cell) {
        return highlightedCell(run) == cell;
    };
    const std::vector<std::pair<std::string, std::pair<int, int>>> walk{
        {"", {0, 0}},       {keyRight, {1, 0}}, {keyRight, {2, 0}},
        {keyDown, {2, 1}},  {" ", {2, 1}},      {keyRight, {3, 1}},
        {keyDown, {3, 2}},  {keyLeft, {2, 2}},  {" ", {2, 2}},
        {keyUp, {2, 1}},    {keyLeft, {1, 1}}};
    for (const auto& [key, cell] : walk) {
        typeKeys(run, key);
        ASSERT_TRUE(waitFor(run, [&] { return oneLitCell(cell); }))
            << "after " << testing::PrintToString(key) << ": the level's at "
            << highlightedCell(run).first << "," << highlightedCell(run).second
            << ", the terminal's cursor "
            << (run.cursorVisible ? "shown" : "hidden") << " at "
            << cursorAt(run).first << "," << cursorAt(run).second
            << screenDump(run);
    }
    // Still one at the pause.
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    EXPECT_TRUE(oneLitCell({1, 1}));
}

std::vector<std::string> allTerminalsAndNone()
{
    std::vector<std::string> terminals = allTerminals();
    terminals.push_back("");
    return terminals;
}

INSTANTIATE_TEST_SUITE_P(
    Terms, CursorOnTerminal,
    testing::Combine(testing::ValuesIn(allTerminalsAndNone()),
                     testing::Values(Locale::utf8, Locale::c)),
    [](const auto& test) {
        const std::string term = std::get<0>(test.param);
        return (term.empty() ? std::string("unset") : testNameOf(term)) +
               (std::get<1>(test.param) == Locale::utf8 ? "_Utf8" : "_C");
    });

// The first control sequence in the output that a terminal answers (device
// attributes, CSI c in every form, and status reports, CSI n); "" for none.
// Its answer would come after the editor stopped reading: the shell would
// take it for typed keys.
std::string firstQuery(const std::string& output)
{
    for (auto at = output.find("\033["); at != std::string::npos;
         at = output.find("\033[", at + 1)) {
        auto end = at + 2;
        while (end < output.size() && output[end] >= 0x20 && output[end] <= 0x3F)
            ++end;
        if (end < output.size() && (output[end] == 'c' || output[end] == 'n'))
            return testing::PrintToString(output.substr(at, end + 1 - at));
    }
    return "";
}

// On every terminal, over a whole run (the questions, the editing, the
// pause, the end), the editor sends nothing that the terminal would answer,
// even where the entry's own strings hold it (the Linux console's cursor
// shapes, CSI ? 0 c, which st takes for a request of its attributes).
class QueriesOnTerminal : public Editor,
                          public testing::WithParamInterface<std::string> {};

TEST_P(QueriesOnTerminal, NoneIsSentThatTheShellWouldReadTheAnswerOf)
{
    RunOptions options = editorOptions(directory);
    options.environment = {"TERM=" + GetParam(), "LANG=C.UTF-8"};
    ProgramRun run;
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, " ");
    ASSERT_EQ(waitForExit(run), 0);
    EXPECT_EQ(firstQuery(run.output), "");
}

INSTANTIATE_TEST_SUITE_P(Terms, QueriesOnTerminal,
                         testing::ValuesIn(allTerminals()),
                         [](const auto& test) { return testNameOf(test.param); });

// Terminals smaller than the screen, with a level that reaches their right
// and bottom edge (at 80 by 24 the largest level reaches the bottom row):
// what fits is shown, nothing scrolls, and the credit line, which does not
// fit, never stands over a cell of the level.
struct SizeCase {
    const char* name;
    int rows;
    int columns;
    int levelWidth;
    int levelHeight;
};

void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.name; }

class SmallTerminal : public Editor,
                      public testing::WithParamInterface<SizeCase> {
protected:
    // Every cell of the level, the cursor's in its colours, and the title
    // as far as it fits, on the top row.
    testing::AssertionResult levelShown(ProgramRun& run, int cursorColumn,
                                        int cursorRow)
    {
        const SizeCase& size = GetParam();
        const int titleCells = std::min(30, size.columns - 25);
        if (textAt(run, 25, 0, titleCells) != title.substr(0, titleCells))
            return testing::AssertionFailure()
                   << "the title is not on the top row" << screenDump(run);
        for (int row = 0; row < size.levelHeight; ++row)
            for (int column = 0; column < size.levelWidth; ++column) {
                const bool border = row == 0 || column == 0 ||
                                    row == size.levelHeight - 1 ||
                                    column == size.levelWidth - 1;
                auto shown = levelCellIs(run, column, row, border,
                                         column == cursorColumn &&
                                             row == cursorRow);
                if (!shown)
                    return shown;
            }
        return testing::AssertionSuccess();
    }
};

TEST_P(SmallTerminal, ShowsWhatFitsAndNeverScrolls)
{
    const SizeCase& size = GetParam();
    RunOptions options = editorOptions(directory);
    options.rows = size.rows;
    options.columns = size.columns;
    ProgramRun run;
    startProgram(run, options);
    ASSERT_TRUE(waitFor(run, [&] {
        return run.output.find(widthQuestion) != std::string::npos;
    })) << screenDump(run);
    typeKeys(run, std::to_string(size.levelWidth) + " " +
                      std::to_string(size.levelHeight) + "\r");
    ASSERT_TRUE(waitFor(run, [&] { return levelShown(run, 0, 0); }))
        << levelShown(run, 0, 0).message();

    // Along the top row to the right edge, down the last column to the
    // bottom edge, and back along the bottom row.
    const int lastColumn = size.levelWidth - 1;
    const int lastRow = size.levelHeight - 1;
    for (int column = 1; column <= lastColumn; ++column)
        ASSERT_TRUE(moveTo(run, keyRight, column, 0));
    for (int row = 1; row <= lastRow; ++row)
        ASSERT_TRUE(moveTo(run, keyDown, lastColumn, row));
    ASSERT_TRUE(moveTo(run, keyRight + keyDown, lastColumn, lastRow));
    EXPECT_TRUE(levelShown(run, lastColumn, lastRow));
    for (int column = lastColumn - 1; column >= 0; --column)
        ASSERT_TRUE(moveTo(run, keyLeft, column, lastRow));
    EXPECT_TRUE(levelShown(run, 0, lastRow));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminal,
    testing::Values(SizeCase{"Size80x24", 24, 80, 75, 20},
                    SizeCase{"Size60x20", 20, 60, 58, 16},
                    SizeCase{"Size40x12", 12, 40, 38, 8}),
    [](const auto& test) { return std::string(test.param.name); });

// A terminal that reports no size (a serial line, a bare pseudo-terminal)
// is drawn on as the 80 by 25 screen the editor is made for: the whole
// screen shows.
TEST_F(Editor, ATerminalOfNoSizeIsDrawnWhole)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    winsize none{};
    ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &none), 0);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    EXPECT_TRUE(waitForText(run, 25, 0, title)) << screenDump(run);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
}

// A multiplexer in the C locale, its editor answered 6 by 4, and then its
// own client attached inside the test's terminal, as a user sees it.
class MultiplexerClient : public Editor {
protected:
    void TearDown() override
    {
        if (!stopServer.empty())
            [[maybe_unused]] int ignored = std::system(stopServer.c_str());
        Editor::TearDown();
    }

    void attach(ProgramRun& run, std::vector<std::string> command)
    {
        RunOptions options;
        options.command = std::move(command);
        options.directory = directory;
        options.environment = {"TERM=xterm-256color", "LANG=C", "LC_ALL=C"};
        startProgram(run, options);
        ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    }

    void walkRoundTheBorder(ProgramRun& run)
    {
        for (const auto& key : keysRoundTheBorder()) {
            typeKeys(run, key);
            settle(run, 30ms);  // one key at a time, as a user types
        }
        ASSERT_TRUE(moveTo(run, keyRight + keyLeft, 0, 0));
    }

    const std::string socket = "glisk-client-" + std::to_string(getpid());
    std::string stopServer;
};

TEST_F(MultiplexerClient, TmuxShowsTheBorderAsDiamondsInTheCLocale)
{
    const std::string configuration = directory + "/tmux.conf";
    std::ofstream(configuration) << "set -g default-terminal tmux-256color\n"
                                    "set -g status off\n"
                                    "set -g escape-time 50\n";
    const std::string tmux =
        "tmux -L " + socket + " -f " + shellQuoted(configuration);
    stopServer = tmux + " kill-server 2>/dev/null";
    ASSERT_EQ(std::system(("cd " + shellQuoted(directory) + " && LANG=C LC_ALL=C " +
                           tmux + " new-session -d -s glisk -x 80 -y 25 " +
                           shellQuoted(editorPath()) + " && sleep 0.3 && " + tmux +
                           " send-keys -t glisk '6 4' Enter")
                              .c_str()),
              0);
    ProgramRun run;
    attach(run, {"/usr/bin/tmux", "-L", socket, "-f", configuration, "attach",
                 "-t", "glisk"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor(run, [&] { return borderShows(run, lineDrawingDiamond); }))
        << borderShows(run, lineDrawingDiamond).message();
    walkRoundTheBorder(run);
    EXPECT_TRUE(borderShows(run, lineDrawingDiamond));
}

TEST_F(MultiplexerClient, GnuScreenShowsTheBorderAsDiamondsInTheCLocale)
{
    const std::string configuration = directory + "/screenrc";
    std::ofstream(configuration) << "startup_message off\n";
    const std::string screen =
        "SCREENRC=" + shellQuoted(configuration) + " screen -S " + socket;
    stopServer = screen + " -X quit >/dev/null 2>&1";
    ASSERT_EQ(std::system(("cd " + shellQuoted(directory) + " && LANG=C LC_ALL=C " +
                           screen + " -d -m " + shellQuoted(editorPath()) +
                           " && sleep 0.3 && " + screen + " -X stuff '6 4\r'")
                              .c_str()),
              0);
    ProgramRun run;
    attach(run, {"/bin/sh", "-c",
                 "SCREENRC=" + shellQuoted(configuration) + " exec screen -x " +
                     socket});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor(run, [&] { return borderShows(run, lineDrawingDiamond); }))
        << borderShows(run, lineDrawingDiamond).message();
    walkRoundTheBorder(run);
    EXPECT_TRUE(borderShows(run, lineDrawingDiamond));
    // GNU screen erases to the terminal's own background (its entry has no
    // bce): the cleared cells round the level are black all the same.
    for (const auto& [column, row] :
         {std::pair{0, 1}, {1, 5}, {40, 3}, {40, 10}, {79, 20}, {0, 23}})
        EXPECT_EQ(cellAt(run, column, row).background, black)
            << "cell " << column << "," << row << screenDump(run);
}

// kill -STOP from outside, then fg in a real shell: the shell has set its
// own modes and written over the screen meanwhile; the editor takes the
// terminal back and shows its whole picture, and a key typed with fg is
// neither lost nor doubled.
TEST_F(Editor, TakesTheTerminalBackAfterAStopFromOutside)
{
    ProgramRun run;
    startInBash(run, editorOptions(directory));
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find(shownHeightQuestion.substr(0, 20)) ==
               std::string::npos;
    })) << screenDump(run);
    typeKeys(run, "6 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    const std::string picture = screenSnapshot(run);

    const pid_t editor = editorProcess(directory);
    ASSERT_GT(editor, 0);
    kill(editor, SIGSTOP);
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("Stopped") != std::string::npos;
    })) << screenDump(run);

    typeKeys(run, "fg\r" + keyRight);
    ASSERT_TRUE(waitFor(run, [&] {
        return highlightedCell(run) == std::pair{2, 0} &&
               screenDump(run).find("Stopped") == std::string::npos;
    })) << screenDump(run);
    // The whole picture again, but for the cursor's one step.
    ASSERT_TRUE(moveTo(run, keyLeft, 1, 0));
    EXPECT_EQ(screenSnapshot(run), picture) << screenDump(run);
    // Keys come one by one, unechoed.
    ASSERT_TRUE(moveTo(run, keyDown, 1, 1));
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 1, true, true); }))
        << screenDump(run);
    EXPECT_EQ(screenDump(run).find("^["), std::string::npos) << screenDump(run);

    ASSERT_TRUE(endToThePrompt(run));
    typeKeys(run, "stty -g > after; exit\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
    EXPECT_FALSE(levelFileExists());
}

}  // namespace
