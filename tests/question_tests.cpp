// The answers at the questions as the user sees them typed: the editor
// edits and echoes them itself, so that what a key or a paste sends shows
// as text and is never acted on by the terminal, the shell's editing keys
// work, and nothing is sent for the suspend key.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "editor_fixture.h"
#include "terminal.h"

namespace {

// The level the answers gave is 5 wide: its right border in the fifth
// column, nothing after it.
testing::AssertionResult levelIsFiveWide(ProgramRun& run)
{
    if (!waitForText(run, 14, 24, credit))
        return testing::AssertionFailure() << "no editing screen" << screenDump(run);
    const auto border = levelCellIs(run, 4, 1, true, false);
    if (!border)
        return border;
    return clearedAt(run, 5 + 2, 1 + 4);
}

// The answers gave a level 5 wide, whose editing then ends with Escape.
void editFiveWideAndEnd(ProgramRun& run)
{
    EXPECT_TRUE(levelIsFiveWide(run));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
}

testing::AssertionResult askedWithTyped(ProgramRun& run, const std::string& question,
                                        const std::string& shown)
{
    const std::string line = question + shown;
    const std::string drawn = line.substr(0, line.find_last_not_of(' ') + 1);
    const bool asked = waitFor(run, [&] {
        const auto [column, row] = cursorAt(run);
        return rowText(run, row) == drawn &&
               column == static_cast<int>(line.size());
    });
    if (asked)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "not \"" << line << "\" with the cursor after it" << screenDump(run);
}

struct ShownCase {
    const char* name;
    std::string typed;
    bool pasted;
    std::string shown;
};

void PrintTo(const ShownCase& test, std::ostream* out) { *out << test.name; }

class TypedAtAQuestion : public Editor,
                         public testing::WithParamInterface<ShownCase> {};

// What is typed shows as the shell shows it and moves nothing; the line,
// killed with Ctrl-U, takes the answers typed after it.
TEST_P(TypedAtAQuestion, ShowsAsTextAndMovesNothing)
{
    const ShownCase& test = GetParam();
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    if (test.pasted)
        pasteText(run, {test.typed});
    else
        typeKeys(run, test.typed);
    EXPECT_TRUE(askedWithTyped(run, widthQuestion, test.shown));
    EXPECT_EQ(rowText(run, 1), "") << screenDump(run);
    typeKeys(run, "\025" "5 4\r");
    editFiveWideAndEnd(run);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, TypedAtAQuestion,
    testing::Values(
        ShownCase{"ArrowKeys", "5" + keyLeft + keyUp, false, "5^[[D^[[A"},
        ShownCase{"PastedScreenClear", "\033[2J\033[H7", true, "^[[2J^[[H7"},
        ShownCase{"PastedLineMoves", "1\033[3B\033[10C2", true, "1^[[3B^[[10C2"},
        ShownCase{"ErasedBeforeTheLineIsKilled", "57\177", false, "5"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Editor, TheEraseKeyEditsTheAnswer)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "57\177");
    ASSERT_TRUE(askedWithTyped(run, widthQuestion, "5"));
    typeKeys(run, " 9\027" "4\r");
    editFiveWideAndEnd(run);
}

// Ctrl-Z with an answer begun: the terminal is sent nothing for the key (a
// terminal that draws the byte would show a stray character), and at fg the
// question is asked again with what was typed, to be finished.
TEST_F(Editor, SuspendedWithAnAnswerBegunSendsNothingAndKeepsIt)
{
    RunOptions options = editorOptions(directory);
    ProgramRun run;
    startInBash(run, options);
    ASSERT_TRUE(askedWithTyped(run, widthQuestion, ""));
    typeKeys(run, "5");
    ASSERT_TRUE(askedWithTyped(run, widthQuestion, "5"));
    const std::size_t suspendedAt = run.output.size();
    typeKeys(run, "\032");
    ASSERT_TRUE(waitFor(run, [&] {
        return run.output.find("Stopped", suspendedAt) != std::string::npos;
    })) << screenDump(run);
    EXPECT_EQ(run.output.find('\032', suspendedAt), std::string::npos);
    typeKeys(run, "fg\r");
    ASSERT_TRUE(askedWithTyped(run, widthQuestion, "5"));
    typeKeys(run, " 4\r");
    EXPECT_TRUE(levelIsFiveWide(run));
    ASSERT_TRUE(endToThePrompt(run));
    typeKeys(run, "stty -g > after; exit\r");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(terminalModesKept());
}

}  // namespace

namespace {

// Stopped from outside at a question, with no shell taking the terminal
// meanwhile: what is typed then is neither edited nor echoed by the
// terminal, which keeps the questions' modes, and is shown once the editor
// goes on, as typed at the question.
TEST_F(Editor, TypedWhileStoppedFromOutsideIsShownAtTheQuestion)
{
    ProgramRun run;
    startProgram(run, inShellNotingItsProcess(""));
    ASSERT_TRUE(askedWithTyped(run, widthQuestion, ""));
    const pid_t editor = editorProcess(directory);
    ASSERT_EQ(kill(editor, SIGSTOP), 0);
    ASSERT_TRUE(waitFor(run, [&] { return processStopped(editor); }));
    typeKeys(run, "5 4\r");
    ASSERT_EQ(kill(editor, SIGCONT), 0);
    editFiveWideAndEnd(run);
    // Back on the shell's screen, the questions with the answers shown.
    EXPECT_NE(screenDump(run).find(widthQuestion + "5 4"), std::string::npos)
        << screenDump(run);
}

}  // namespace
