// The renderer's bytes fed to a terminal emulator that reports where each
// character lands, for the terminals that behave unlike the emulator the
// end-to-end tests read through.
#include <gtest/gtest.h>
#include <vterm.h>

#include <set>
#include <string>
#include <utility>

#include "console.h"
#include "renderer.h"
#include "renderer_fixture.h"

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
        const auto written = cellsWritten(render(renderer));
        for (int row = 0; row < pictureRows; ++row)
            for (int column = 0; column < pictureColumns; ++column) {
                const bool last = column == pictureColumns - 1 &&
                                  row == pictureRows - 1;
                EXPECT_EQ(written.count({column, row}) == 1,
                          !(last && test.lastCellScrolls))
                    << test.name << ": cell " << column << "," << row;
            }
    }
}

}  // namespace
