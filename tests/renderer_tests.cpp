// The renderer fed fixed terminal strings, its bytes checked one by one:
// what a key's move costs, what the full draw leaves out, and how colours
// are shown on terminals of 16 and of 8 colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "picture.h"
#include "renderer.h"
#include "renderer_fixture.h"
#include "terminal/code_page_437.h"

namespace {

const std::string diamond = "\u2666";

void blockAt(Renderer& renderer, int column, int row,
             std::uint16_t foreground, std::uint16_t background)
{
    drawIntoPicture(renderer, "\004", column, row, foreground, background);
}

TEST(Renderer, AMoveBetweenNeighboursWritesTheTwoCellsInTheCheapestOrder)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    blockAt(renderer, 2, 4, colourWhite, colourDarkGrey);
    blockAt(renderer, 3, 4, colourYellow, colourBlack);
    render(renderer);

    // The first draw left the pen in the cursor's colours, on the cell
    // the cursor now reaches: that one first, then back to the one it left.
    blockAt(renderer, 2, 4, colourYellow, colourBlack);
    blockAt(renderer, 3, 4, colourWhite, colourDarkGrey);
    const std::string bytes = render(renderer);
    EXPECT_EQ(bytes, diamond + "\010\010\033[93;40m" + diamond)
        << testing::PrintToString(bytes);
}

struct OrderCase {
    const char* name;
    struct Letter {
        char letter;
        int column;
        int row;
        std::uint16_t foreground;
        std::uint16_t background;
    };
    std::vector<Letter> drawn;  // in this order
    std::string sent;           // the letters, in the order they are sent
};

void PrintTo(const OrderCase& order, std::ostream* out)
{
    *out << order.name;
}

class CellOrder : public testing::TestWithParam<OrderCase> {};

// Of a few changed cells, the one cheapest to reach from where the cursor
// and the pen are goes first, whatever the order they were drawn in; of
// two as cheap, the first in the picture.
TEST_P(CellOrder, IsTheCheapestFirst)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    drawIntoPicture(renderer, "x", 29, 10, colourYellow, colourBlack);
    render(renderer);  // the cursor at 30,10, the pen yellow on black
    for (const auto& letter : GetParam().drawn)
        drawIntoPicture(renderer, std::string(1, letter.letter), letter.column,
                        letter.row, letter.foreground, letter.background);
    std::string letters;
    for (const auto& letter : GetParam().drawn)
        letters += letter.letter;
    std::string sent;
    for (const char byte : render(renderer))
        if (letters.find(byte) != std::string::npos)
            sent += byte;
    EXPECT_EQ(sent, GetParam().sent);
}

constexpr OrderCase::Letter nearInThePensLook{'n', 31, 10, colourYellow, colourBlack};
constexpr OrderCase::Letter farInAnotherLook{'f', 2, 2, colourWhite, colourDarkGrey};
constexpr OrderCase::Letter aboveTheCursor{'u', 30, 9, colourYellow, colourBlack};
constexpr OrderCase::Letter belowTheCursor{'w', 30, 11, colourYellow, colourBlack};

INSTANTIATE_TEST_SUITE_P(
    Renderer, CellOrder,
    testing::Values(
        OrderCase{"CheapDrawnFirst", {nearInThePensLook, farInAnotherLook}, "nf"},
        OrderCase{"CheapDrawnLast", {farInAnotherLook, nearInThePensLook}, "nf"},
        OrderCase{"AsCheapInThePicturesOrder", {belowTheCursor, aboveTheCursor}, "uw"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Renderer, TheFullDrawLeavesOutBlanksThatLookCleared)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    // A blank in yellow on black looks like a cleared cell.
    drawIntoPicture(renderer, "    ", 10, 5, colourYellow, colourBlack);
    drawIntoPicture(renderer, "ab", 20, 5, colourWhite, colourBlack);
    const std::string bytes = render(renderer);
    EXPECT_EQ(bytes, "\033[m\033[37;40m\033[H\033[2J\033[6;21H\033[97mab")
        << testing::PrintToString(bytes);

    // A blank on dark grey is seen, and so is its return to black; a
    // blank's foreground is not.
    drawIntoPicture(renderer, " ", 10, 5, colourWhite, colourDarkGrey);
    EXPECT_EQ(render(renderer), "\033[12D\033[100m ");
    drawIntoPicture(renderer, " ", 10, 5, colourYellow, colourBlack);
    EXPECT_EQ(render(renderer), "\010\033[40m ");
}

TEST(Renderer, CrossesSeenBlanksByWritingThemWhereThatIsShorter)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    drawIntoPicture(renderer, "a b", 0, 0, colourWhite, colourBlack);
    EXPECT_EQ(render(renderer), "\033[m\033[37;40m\033[H\033[2J\033[97ma b");
    // From the first column too.
    renderCursorMove(renderer, 0, 1);
    renderer.output.clear();
    drawIntoPicture(renderer, "c", 2, 1, colourWhite, colourBlack);
    EXPECT_EQ(render(renderer), "  c");
}

TEST(Renderer, ShowsBrightColoursAsBoldOnEightColoursAndOnlyThere)
{
    Renderer renderer = rendererFor(ansiTerminal(8));
    clearPicture(renderer);
    drawIntoPicture(renderer, "W", 0, 0, colourWhite, colourBlack);
    drawIntoPicture(renderer, "g", 1, 0, colourLightGrey, colourBlack);
    const std::string bytes = render(renderer);
    // Light grey after white: bold is switched off (a plain start), and the
    // colours are set again.
    EXPECT_EQ(bytes, "\033[m\033[37;40m\033[H\033[2J\033[1mW\033[m\033[37;40mg")
        << testing::PrintToString(bytes);
}

TEST(Renderer, DrawsWhatFallsOutsideASmallTerminalOnceItGrows)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    renderer.terminalColumns = 10;
    clearPicture(renderer);
    drawIntoPicture(renderer, "x", 20, 0, colourWhite, colourBlack);
    EXPECT_EQ(render(renderer).find('x'), std::string::npos);
    renderer.terminalColumns = 80;
    forgetTerminal(renderer);
    EXPECT_NE(render(renderer).find("\033[20C\033[97mx"), std::string::npos);
}

TEST(Renderer, DrawsNothingOutsideThePicture)
{
    Renderer renderer = rendererFor(ansiTerminal(256));
    clearPicture(renderer);
    render(renderer);
    drawIntoPicture(renderer, "x", pictureColumns, 0, colourWhite, colourBlack);
    drawIntoPicture(renderer, "x", -1, 0, colourWhite, colourBlack);
    drawIntoPicture(renderer, "x", 0, pictureRows, colourWhite, colourBlack);
    drawIntoPicture(renderer, "x", 0, -1, colourWhite, colourBlack);
    EXPECT_EQ(render(renderer), "");
}

// A rendition not in ECMA-48's form is sent as it stands, not joined.
TEST(Renderer, SendsARenditionOfAnotherFormAsItStands)
{
    Capabilities terminal = ansiTerminal(8);
    terminal.bold = "\016\033[1m";
    Renderer renderer = rendererFor(terminal);
    clearPicture(renderer);
    drawIntoPicture(renderer, "W", 0, 0, colourWhite, colourBlack);
    EXPECT_EQ(render(renderer), "\033[m\033[37;40m\033[H\033[2J\016\033[1mW");
}

struct MotionCase {
    const char* name;
    int fromColumn;  // -1: the cursor's place is not known
    int fromRow;
    int toColumn;
    int toRow;
    std::string bytes;
};

void PrintTo(const MotionCase& motion, std::ostream* out)
{
    *out << motion.name;
}

class CursorMotion : public testing::TestWithParam<MotionCase> {};

// Of the ways an ANSI terminal has to take its cursor to a cell, the
// shortest; of two as short, the address of the cell.
TEST_P(CursorMotion, IsTheShortest)
{
    const MotionCase& wanted = GetParam();
    Renderer renderer = rendererFor(ansiTerminal(256));
    render(renderer);
    renderer.cursorColumn = wanted.fromColumn;
    renderer.cursorRow = wanted.fromRow;
    std::string bytes;
    addMotion(bytes, motion(renderer, wanted.toColumn, wanted.toRow));
    EXPECT_EQ(bytes, wanted.bytes) << testing::PrintToString(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, CursorMotion,
    testing::Values(MotionCase{"StepsBack", 10, 5, 8, 5, "\010\010"},
                    MotionCase{"BackByANumber", 20, 5, 14, 5, "\033[6D"},
                    MotionCase{"ForwardByANumber", 3, 5, 9, 5, "\033[6C"},
                    MotionCase{"ToAColumn", 15, 5, 2, 5, "\033[3G"},
                    MotionCase{"Up", 3, 9, 3, 5, "\033[4A"},
                    MotionCase{"Down", 3, 5, 3, 9, "\033[4B"},
                    MotionCase{"ToARow", 3, 20, 3, 2, "\033[3d"},
                    MotionCase{"DownAndBack", 9, 5, 8, 7, "\033[2B\010"},
                    MotionCase{"ToTheCellAsShort", 3, 5, 9, 9, "\033[10;10H"},
                    MotionCase{"ForwardAcrossTheRow", 0, 5, 79, 5, "\033[79C"},
                    MotionCase{"BackAcrossTheRow", 79, 5, 0, 5, "\033[1G"},
                    MotionCase{"DownTheColumn", 3, 0, 3, 24, "\033[24B"},
                    MotionCase{"UpTheColumn", 3, 24, 3, 0, "\033[1d"},
                    // Where a larger terminal lets the cursor stand beyond
                    // the picture.
                    MotionCase{"FromPastTheLastColumn", 80, 5, 0, 5, "\033[1G"},
                    MotionCase{"FromBelowTheLastRow", 3, 39, 3, 2, "\033[3d"},
                    MotionCase{"FromNowhere", -1, -1, 4, 2, "\033[3;5H"},
                    MotionCase{"Nowhere", 4, 2, 4, 2, ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace

// glibc's converter; elsewhere it may need a library of its own to link.
#if defined(__GLIBC__)
#include <iconv.h>

namespace {

// The byte characters look as code page 437 draws them, as the system's own
// converter has it: the printable ASCII ones as they are, and every one
// past 127. (The glyphs of the control bytes, the block's diamond among
// them, are no character set's conversion: the screen tests see those.)
TEST(CodePage437, MatchesTheSystemsConverter)
{
    const iconv_t converter = iconv_open("UTF-32LE", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no CP437 converter here";
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F)
            continue;  // DEL, drawn as its house glyph
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* inAt = &in;
        char* outAt = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inAt, &inLeft, &outAt, &outLeft),
                  static_cast<std::size_t>(-1));
        const auto converted = static_cast<char16_t>(
            static_cast<unsigned char>(out[0]) |
            static_cast<unsigned char>(out[1]) << 8);
        EXPECT_EQ(codePage437[static_cast<std::size_t>(byte)], converted)
            << "byte " << byte;
    }
    iconv_close(converter);
}

}  // namespace
#endif
