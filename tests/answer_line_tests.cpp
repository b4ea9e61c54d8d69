// The answers' line as the editor edits and echoes it: what is handed on,
// and what the screen is sent, key by key.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "answer_line.h"

namespace {

struct LineCase {
    const char* name;
    std::string typed;
    std::string typedAfter;           // what the line held before, if any
    std::deque<std::string> handedOn;
    std::string left;                 // the line still being typed
    std::string shown;
};

void PrintTo(const LineCase& test, std::ostream* out) { *out << test.name; }

// The keys of a Linux terminal's usual modes: DEL erases, Ctrl-U kills the
// line, Ctrl-W a word, Ctrl-D ends the input.
LineKeys usualKeys()
{
    LineKeys keys;
    keys.erase = 0x7F;
    keys.kill = 0x15;
    keys.wordErase = 0x17;
    keys.end = 0x04;
    return keys;
}

class EditedLine : public testing::TestWithParam<LineCase> {};

TEST_P(EditedLine, IsHandedOnAndShownAsTheShellWould)
{
    const LineCase& test = GetParam();
    AnswerLine line;
    line.typed = test.typedAfter;
    const std::string shown = editAnswerLine(line, test.typed, usualKeys());
    EXPECT_EQ(line.ready, test.handedOn);
    EXPECT_EQ(line.typed, test.left);
    EXPECT_EQ(shown, test.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditedLine,
    testing::Values(
        LineCase{"Digits", "20", "", {}, "20", "20"},
        LineCase{"LineEnd", "20 10\r", "", {"20 10\n"}, "", "20 10\n"},
        LineCase{"TwoLinesAndOneBegun", "5\n4\n3", "", {"5\n", "4\n"}, "3",
                 "5\n4\n3"},
        // An arrow key, a paste's clearing of the screen: shown, not done.
        LineCase{"ArrowKey", "5\033[D", "", {}, "5\033[D", "5^[[D"},
        LineCase{"ClearScreen", "\033[2J", "", {}, "\033[2J", "^[[2J"},
        LineCase{"SuspendByteTyped", "\032", "", {}, "\032", "^Z"},
        LineCase{"Tab", "\t5", "", {}, "\t5", " 5"},
        LineCase{"Erase", "57\177", "", {}, "5", "57\b \b"},
        LineCase{"BackspaceToo", "57\b", "", {}, "5", "57\b \b"},
        LineCase{"EraseOnEmpty", "\177", "", {}, "", ""},
        LineCase{"EraseAControlCharacter", "\033\177", "", {}, "", "^[\b \b\b \b"},
        LineCase{"EraseAWholeCharacter", "\177", "5\xc3\xa9", {}, "5",
                 "\b \b"},
        LineCase{"EraseAWholeFirstCharacter", "\177", "\xc3\xa9", {}, "",
                 "\b \b"},
        LineCase{"EraseAStrayContinuationByte", "\177", "\xa9", {}, "",
                 "\b \b"},
        LineCase{"Kill", "\025", "20 1", {}, "", "\b \b\b \b\b \b\b \b"},
        LineCase{"WordErase", "\027", "20 10 ", {}, "20 ",
                 "\b \b\b \b\b \b"},
        LineCase{"EndOnALine", "\004", "20", {"20"}, "", ""},
        LineCase{"EndOnAnEmptyLine", "\004", "", {""}, "", ""},
        LineCase{"EndThenMore", "5\0044", "", {"5"}, "4", "54"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EditedLine, ShowsNothingWhereTheShellEchoesNothing)
{
    LineKeys keys = usualKeys();
    keys.echo = false;
    AnswerLine line;
    EXPECT_EQ(editAnswerLine(line, "5\033[D\177\r", keys), "");
    EXPECT_EQ(line.ready, std::deque<std::string>{"5\033[\n"});
}

TEST(EditedLine, EndsItsLineWithAReturnWhereTheTerminalAddsNone)
{
    LineKeys keys = usualKeys();
    keys.lineFeedEndsLine = false;
    AnswerLine line;
    EXPECT_EQ(editAnswerLine(line, "5\r", keys), "5\r\n");
}

TEST(EditedLine, KeysTurnedOffAreTypedLikeAnyOther)
{
    LineKeys keys = usualKeys();
    keys.kill = -1;
    keys.end = -1;
    AnswerLine line;
    EXPECT_EQ(editAnswerLine(line, "\025\004", keys), "^U^D");
    EXPECT_EQ(line.typed, "\025\004");
    EXPECT_TRUE(line.ready.empty());
}

TEST(EditedLine, IsShownAgainAsItWasShown)
{
    AnswerLine line;
    const std::string typed = "5\033[D\t\xc3\xa9";
    EXPECT_EQ(shownAs(typed), editAnswerLine(line, typed, usualKeys()));
}

}  // namespace
