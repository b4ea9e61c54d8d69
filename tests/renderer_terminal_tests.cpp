// The renderer's bytes fed to a terminal emulator that reports where each
// character lands, for the terminals that behave unlike the emulator the
// end-to-end tests read through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "console.h"
#include "picture.h"
#include "renderer.h"
#include "renderer_fixture.h"
#include "terminfo.h"

namespace {

// The cells a terminal is made to draw a character in, fed the renderer's
// bytes: libvterm parses them, and reports each character with the cell it
// lands in, as any terminal would place it.
std::set<std::pair<int, int>> cellsWritten(const std::string& bytes)
{
    std::set<std::pair<int, int>> written;
    VTerm* terminal = vterm_new(pictureRows, pictureColumns);
    VTermState* state = vterm_obtain_state(terminal);
    static VTermStateCallbacks callbacks{};
    callbacks.putglyph = [](VTermGlyphInfo*, VTermPos position, void* user) {
        static_cast<std::set<std::pair<int, int>>*>(user)->insert(
            {position.col, position.row});
        return 1;
    };
    vterm_state_set_callbacks(state, &callbacks, &written);
    vterm_state_reset(state, 1);
    vterm_input_write(terminal, bytes.data(), bytes.size());
    vterm_free(terminal);
    return written;
}

// Whether a draw wrote every cell, but the last where writing it would
// scroll the screen.
testing::AssertionResult everyCellButAScrollingLast(
    const std::set<std::pair<int, int>>& written, bool lastCellScrolls)
{
    for (int row = 0; row < pictureRows; ++row)
        for (int column = 0; column < pictureColumns; ++column) {
            const bool last =
                column == pictureColumns - 1 && row == pictureRows - 1;
            if ((written.count({column, row}) == 1) != !(last && lastCellScrolls))
                return testing::AssertionFailure()
                       << "cell " << column << "," << row
                       << (last ? " (the last)" : "") << " written or not";
        }
    return testing::AssertionSuccess();
}

// Terminals that libvterm does not imitate itself. Without bce ("screen"),
// a clear leaves the terminal's own background, not black: every cell must
// be written. Where the last cell scrolls the screen (am without xenl,
// "ansi"), the last cell must never be written.
TEST(Renderer, WritesWhatTerminalsUnlikeLibvtermNeedAndNothingThatScrolls)
{
    struct Case {
        const char* name;
        bool backgroundErase;
        bool lastCellScrolls;
    };
    for (const Case& test : {Case{"screen: no bce", false, false},
                             Case{"ansi: am without xenl", false, true}}) {
        Capabilities terminal = ansiTerminal(8);
        terminal.backgroundErase = test.backgroundErase;
        terminal.lastCellScrolls = test.lastCellScrolls;
        Renderer renderer = rendererFor(terminal);
        clearPicture(renderer);
        drawIntoPicture(renderer, "x", pictureColumns - 1, pictureRows - 1,
                        colourWhite, colourBlack);
        EXPECT_TRUE(everyCellButAScrollingLast(cellsWritten(render(renderer)),
                                               test.lastCellScrolls))
            << test.name;
    }
}

// The same, with the flags and strings read from the real terminfo entries
// of such terminals, as the editor reads them: a terminal whose last cell
// scrolls (ansi: am without xenl) and terminals without bce.
TEST(Renderer, DrawsFromRealEntriesWithoutScrollingOrUnpaintedCells)
{
    struct Case {
        const char* term;
        bool backgroundErase;
        bool lastCellScrolls;
        bool plainLeavesLineDrawing;  // sgr0 holds rmacs, as sent
    };
    for (const Case& test : {Case{"ansi", false, true, false},
                             Case{"screen", false, false, true},
                             Case{"vt100", false, false, true},
                             Case{"xterm-256color", true, false, true}}) {
        // The entry is loaded once in a process: each in a child of its own.
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(result[0]);
            setenv("TERM", test.term, 1);
            if (!loadTerminfo(STDOUT_FILENO))
                _exit(2);
            const Capabilities terminal = readCapabilities();
            Renderer renderer = rendererFor(terminal);
            clearPicture(renderer);
            drawIntoPicture(renderer, "x", pictureColumns - 1, pictureRows - 1,
                            colourWhite, colourBlack);
            const std::string bytes =
                std::string(1, terminal.backgroundErase ? 'b' : '-') +
                (terminal.lastCellScrolls ? 's' : '-') +
                (terminal.plainLeavesLineDrawing ? 'p' : '-') + render(renderer);
            [[maybe_unused]] auto written =
                write(result[1], bytes.data(), bytes.size());
            _exit(0);
        }
        close(result[1]);
        std::string got;
        char buffer[4096];
        for (ssize_t length; (length = read(result[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(length));
        close(result[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    got.size() > 3)
            << test.term << ": no entry";
        EXPECT_EQ(got[0] == 'b', test.backgroundErase) << test.term << ": bce";
        EXPECT_EQ(got[1] == 's', test.lastCellScrolls)
            << test.term << ": am without xenl";
        EXPECT_EQ(got[2] == 'p', test.plainLeavesLineDrawing)
            << test.term << ": sgr0 leaves line drawing";
        if (test.backgroundErase)
            continue;
        EXPECT_TRUE(everyCellButAScrollingLast(cellsWritten(got.substr(3)),
                                               test.lastCellScrolls))
            << test.term;
    }
}

// A terminal fed every render's bytes, read back cell by cell.
struct FedTerminal {
    VTerm* terminal;
    VTermScreen* screen = nullptr;
    explicit FedTerminal(int columns = pictureColumns)
        : terminal(vterm_new(pictureRows, columns))
    {
        vterm_set_utf8(terminal, 1);
        screen = vterm_obtain_screen(terminal);
        vterm_screen_reset(screen, 1);
    }
    ~FedTerminal() { vterm_free(terminal); }
    FedTerminal(const FedTerminal&) = delete;
    FedTerminal& operator=(const FedTerminal&) = delete;

    void feed(const std::string& bytes)
    {
        vterm_input_write(terminal, bytes.data(), bytes.size());
    }
    VTermScreenCell cell(int column, int row)
    {
        VTermScreenCell found{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &found);
        return found;
    }
};

// The palette's colour as the 16-colour terminal numbers it.
int terminalIndex(std::uint16_t colour)
{
    return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// What a user sees of the picture's cell, against the terminal's: the
// glyph, the background, and the foreground of a glyph.
testing::AssertionResult showsThePicture(FedTerminal& terminal,
                                         const Renderer& renderer, int column,
                                         int row)
{
    const ScreenCell& wanted =
        renderer.picture[static_cast<std::size_t>(row * pictureColumns + column)];
    VTermScreenCell shown = terminal.cell(column, row);
    const bool blank = wanted.byte == 0 || wanted.byte == ' ';
    const std::uint32_t glyph = shown.chars[0];
    const bool shownBlank = glyph == 0 || glyph == ' ';
    vterm_state_convert_color_to_rgb(vterm_obtain_state(terminal.terminal),
                                     &shown.bg);
    VTermColor expected;
    vterm_color_indexed(&expected, static_cast<std::uint8_t>(
                                       terminalIndex(wanted.background)));
    vterm_state_convert_color_to_rgb(vterm_obtain_state(terminal.terminal),
                                     &expected);
    const bool backgroundRight = vterm_color_is_equal(&shown.bg, &expected);
    const std::uint32_t glyphWanted = wanted.byte == 4 ? 0x2666 : wanted.byte;
    if (blank == shownBlank && (blank || glyph == glyphWanted) && backgroundRight)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "cell " << column << "," << row << " shows " << glyph
           << (backgroundRight ? "" : " on the wrong background");
}

// Any sequence of draws: after each render the terminal shows exactly the
// picture, on terminals that erase in the current colours and on those that
// do not, and where the last cell scrolls or not.
TEST(Renderer, BringsATerminalToShowThePictureAfterAnyDraws)
{
    struct Case {
        const char* name;
        bool backgroundErase;
        bool lastCellScrolls;
    };
    for (const Case& test : {Case{"bce", true, false}, Case{"no bce", false, false},
                             Case{"last cell scrolls", false, true}}) {
        Capabilities capabilities = ansiTerminal(16);
        capabilities.backgroundErase = test.backgroundErase;
        capabilities.lastCellScrolls = test.lastCellScrolls;
        Renderer renderer = rendererFor(capabilities);
        FedTerminal terminal;
        std::mt19937 random(7);
        constexpr std::uint16_t colours[] = {colourBlack, colourDarkGrey,
                                             colourYellow, colourWhite};
        clearPicture(renderer);
        for (int round = 0; round < 200; ++round) {
            const int draws = round % 5 == 0 ? 40 : 1 + static_cast<int>(random() % 4);
            for (int draw = 0; draw < draws; ++draw) {
                const int column = static_cast<int>(random() % pictureColumns);
                const int row = static_cast<int>(random() % pictureRows);
                const auto kind = random() % 3;
                // Letters, the block, and blanks of either kind.
                std::string text(1 + random() % 3, ' ');
                for (char& byte : text)
                    byte = kind == 0   ? static_cast<char>('a' + random() % 26)
                           : kind == 1 ? '\004'
                                       : (random() % 2 != 0 ? ' ' : '\0');
                drawIntoPicture(renderer, text, column, row,
                                colours[random() % 4], colours[random() % 4]);
            }
            terminal.feed(render(renderer));
            for (int row = 0; row < pictureRows; ++row)
                for (int column = 0; column < pictureColumns; ++column) {
                    if (test.lastCellScrolls && row == pictureRows - 1 &&
                        column == pictureColumns - 1)
                        continue;
                    ASSERT_TRUE(showsThePicture(terminal, renderer, column, row))
                        << test.name << ", round " << round;
                }
        }
    }
}

// Where a cell in the picture's last column leaves the cursor (held or
// wrapped by an 80-column terminal, beyond the picture on a wider one), no
// cell is taken to stand there: every cell after it is reached by a motion.
TEST(Renderer, DrawsEachCellInItsPlaceAfterThePicturesLastColumn)
{
    for (const int columns : {pictureColumns, pictureColumns + 20}) {
        Renderer renderer = rendererFor(ansiTerminal(16));
        renderer.terminalColumns = columns;
        FedTerminal terminal(columns);
        clearPicture(renderer);
        drawIntoPicture(renderer, "x", 78, 5, colourYellow, colourBlack);
        terminal.feed(render(renderer));  // the cursor at 79,5, in this look
        // The cursor's cell first, as it stands; then, in the same look,
        // the cells next to where a wrong reckoning would put the cursor.
        drawIntoPicture(renderer, "a", 79, 5, colourYellow, colourBlack);
        drawIntoPicture(renderer, "b", 79, 4, colourYellow, colourBlack);
        drawIntoPicture(renderer, "c", 0, 6, colourYellow, colourBlack);
        drawIntoPicture(renderer, "z", 10, 10, colourYellow, colourBlack);
        terminal.feed(render(renderer));
        for (int row = 0; row < pictureRows; ++row) {
            for (int column = 0; column < pictureColumns; ++column)
                ASSERT_TRUE(showsThePicture(terminal, renderer, column, row))
                    << columns << " columns";
            for (int column = pictureColumns; column < columns; ++column)
                ASSERT_EQ(terminal.cell(column, row).chars[0], 0u)
                    << "written beyond the picture at " << column << "," << row;
        }
    }
}

// A cell changed and changed back before the next render sends nothing.
TEST(Renderer, ACellChangedAndChangedBackSendsNothing)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    drawIntoPicture(renderer, "\004", 3, 4, colourYellow, colourBlack);
    render(renderer);
    drawIntoPicture(renderer, "\004", 3, 4, colourWhite, colourDarkGrey);
    drawIntoPicture(renderer, "\004", 3, 4, colourYellow, colourBlack);
    drawIntoPicture(renderer, " ", 10, 10, colourYellow, colourBlack);
    EXPECT_EQ(render(renderer), "");
}

}  // namespace
