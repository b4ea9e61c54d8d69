// The editor as a user meets it: run in a pseudo-terminal, typed at, and its
// screen read back cell by cell through a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "editor_fixture.h"
#include "terminal.h"

namespace {

// The width and height go in on a single line, so the second question must be answered from input
// already waiting rather than from a new key.
TEST_F(Editor, AsksBothQuestionsWithTheAnswersOnOneLine)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "5 4\r");
    // Both answers were there: the second question is asked and answered
    // without waiting, and the editing screen follows.
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    // The raw output is searched rather than the screen, so the exact bytes between the two
    // questions are checked, echo and line end included.
    const auto asked = run.output.find(widthQuestion);
    ASSERT_NE(asked, std::string::npos) << run.output;
    // The extra 5 is the length of the echoed "5 4\r\n" that must lie between the two questions,
    // with nothing else there.
    EXPECT_EQ(run.output.substr(asked, widthQuestion.size() + 5 +
                                           heightQuestion.size()),
              widthQuestion + "5 4\r\n" + heightQuestion);
}

TEST_F(Editor, DrawsTheScreenOfASmallLevel)
{
    ProgramRun run;
    startEditing(run, "5 4");
    EXPECT_TRUE(textIs(run, 25, 0, title, white, black));
    EXPECT_TRUE(textIs(run, 10, 2, help, lightGrey, black));
    EXPECT_TRUE(textIs(run, 14, 24, credit, white, black));
    // With a 5 by 4 level, the cells on row 0, row 3, column 0 or column 4 are blocks and the rest
    // are empty; only cell (0,0) carries the cursor at the start.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column) {
            const bool border =
                row == 0 || row == 3 || column == 0 || column == 4;
            EXPECT_TRUE(levelCellIs(run, column, row, border,
                                    column == 0 && row == 0));
        }
    // Rows 1, 3 and 8 lie around the help line and below the four level rows (screen rows 4 to 7),
    // so they must be blank from edge to edge.
    for (int column = 0; column < 80; ++column) {
        EXPECT_TRUE(clearedAt(run, column, 1));
        EXPECT_TRUE(clearedAt(run, column, 3));
        EXPECT_TRUE(clearedAt(run, column, 8));
    }
    // The level starts at screen column 2, so row 5 (level row 1) is filled only in columns 2 to
    // 6; these columns on either side must stay blank.
    for (const int column : {0, 1, 7, 8, 79})
        EXPECT_TRUE(clearedAt(run, column, 5));
    // Row 0 holds only the title from column 25 and the version after it; these columns, both ends
    // included, must be blank.
    for (const int column : {0, 24, 55, 79})
        EXPECT_TRUE(clearedAt(run, column, 0));
    EXPECT_FALSE(run.cursorVisible);
}

TEST_F(Editor, LimitsTheSizeAndDrawsTheLargestLevel)
{
    ProgramRun run;
    // Asking for 76 by 21 yields 75 by 20: the loops below find the border at column 74 and row
    // 19, and nothing drawn beyond them.
    startEditing(run, "76 21");
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 75; ++column) {
            const bool border =
                row == 0 || row == 19 || column == 0 || column == 74;
            ASSERT_TRUE(levelCellIs(run, column, row, border,
                                    column == 0 && row == 0));
        }
        // The level begins at screen column 2, so 75 columns end at column 76; columns 0, 1 and 77
        // to 79 stay blank on every level row.
        for (const int column : {0, 1, 77, 78, 79})
            EXPECT_TRUE(clearedAt(run, column, row + 4));
    }
    // The credit begins at column 14, so the bottom row is 14 spaces and then the credit, with no
    // level row running into it.
    EXPECT_EQ(rowText(run, 24), std::string(14, ' ') + credit);
    // The limits hold for the cursor too.
    for (int step = 0; step < 80; ++step)
        typeKeys(run, keyRight);
    // Eighty presses of Right from column 0 must stop at column 74; one Down then shows the cursor
    // at (74, 1).
    EXPECT_TRUE(moveTo(run, keyDown, 74, 1));
}

TEST_F(Editor, KeepsTheCursorInsideAtEveryEdge)
{
    ProgramRun run;
    startEditing(run, "4 3");
    // Left and Up at (0,0) must leave the cursor where it is.
    EXPECT_TRUE(moveTo(run, keyLeft, 0, 0));
    EXPECT_TRUE(moveTo(run, keyUp, 0, 0));
    EXPECT_TRUE(moveTo(run, keyRight, 1, 0));
    // Three presses of Right take the cursor from column 1 to column 3, the last column of a level
    // 4 wide; the next press must not move it.
    EXPECT_TRUE(moveTo(run, keyRight + keyRight + keyRight, 3, 0));
    EXPECT_TRUE(moveTo(run, keyRight, 3, 0));
    EXPECT_TRUE(moveTo(run, keyDown + keyDown, 3, 2));
    EXPECT_TRUE(moveTo(run, keyDown, 3, 2));
    EXPECT_TRUE(moveTo(run, keyLeft, 2, 2));
    EXPECT_TRUE(moveTo(run, keyUp, 2, 1));
    // The cells left behind show in the normal colours again.
    EXPECT_TRUE(levelCellIs(run, 0, 0, true, false));
    EXPECT_TRUE(levelCellIs(run, 3, 2, true, false));
    EXPECT_TRUE(levelCellIs(run, 2, 1, false, true));
}

TEST_F(Editor, HeightOneDrawsTwoRowsButKeepsTheCursorOnTheFirst)
{
    ProgramRun run;
    // A 1 by 1 level still draws a second row of blocks below the first, yet Down and Right must
    // both keep the cursor at (0,0).
    startEditing(run, "1 1");
    EXPECT_TRUE(levelCellIs(run, 0, 0, true, true));
    EXPECT_TRUE(levelCellIs(run, 0, 1, true, false));
    EXPECT_TRUE(moveTo(run, keyDown, 0, 0));
    EXPECT_TRUE(moveTo(run, keyRight, 0, 0));
}

TEST_F(Editor, SpaceTogglesBordersAndInnerCells)
{
    ProgramRun run;
    startEditing(run, "5 4");
    // Space on the border cell at (0,0) turns its block into an empty cell, still showing the
    // cursor.
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 0, 0, false, true); }))
        << screenDump(run);
    // Once the cursor has moved away, (0,0) must show as an empty cell without the highlight.
    ASSERT_TRUE(moveTo(run, keyRight + keyDown, 1, 1));
    EXPECT_TRUE(levelCellIs(run, 0, 0, false, false));
    // Two presses of Space on the same inner cell turn it into a block and then back into an empty
    // cell.
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 1, true, true); }))
        << screenDump(run);
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 1, false, true); }))
        << screenDump(run);
    ASSERT_TRUE(moveTo(run, keyRight, 2, 1));
    EXPECT_TRUE(levelCellIs(run, 1, 1, false, false));
}

TEST_F(Editor, OtherKeysChangeNothing)
{
    ProgramRun run;
    startEditing(run, "6 5");
    ASSERT_TRUE(moveTo(run, keyRight + keyDown, 1, 1));
    // The snapshot is taken with the cursor on an inner cell, so any stray move or toggle caused
    // by the keys below would change it.
    const std::string before = screenSnapshot(run);
    // Letters, Tab, Backspace, F1, Home, Delete, and punctuation whose
    // character codes are those of the arrow keys (%&'( ).
    typeKeys(run, "aZ\t\x7f\033OP\033[H\033[3~%&'(");
    // The pause gives any redraw time to happen before the snapshot is compared.
    settle(run, 200ms);
    EXPECT_EQ(screenSnapshot(run), before) << screenDump(run);
    // The keys were read: the editor still answers.
    EXPECT_TRUE(moveTo(run, keyRight, 2, 1));
}

TEST_F(Editor, CtrlSDoesNotStopTheScreen)
{
    ProgramRun run;
    startEditing(run, "6 5");
    // Ctrl-S would halt output if the terminal kept its output flow control on; the moves after it
    // must still show on screen.
    typeKeys(run, "\023");
    EXPECT_TRUE(moveTo(run, keyRight, 1, 0));
    EXPECT_TRUE(moveTo(run, keyDown, 1, 1));
}

TEST_F(Editor, TakesCursorKeysInBothForms)
{
    ProgramRun run;
    startEditing(run, "6 5");
    // Each arrow comes once in the CSI form (ESC [) and once in the SS3 form (ESC O), and both
    // forms must move the cursor the same way.
    EXPECT_TRUE(moveTo(run, "\033[C", 1, 0));
    EXPECT_TRUE(moveTo(run, "\033OC", 2, 0));
    EXPECT_TRUE(moveTo(run, "\033OB", 2, 1));
    EXPECT_TRUE(moveTo(run, "\033[B", 2, 2));
    EXPECT_TRUE(moveTo(run, "\033OD", 1, 2));
    EXPECT_TRUE(moveTo(run, "\033OA", 1, 1));
    EXPECT_TRUE(moveTo(run, "\033[1;2C", 2, 1));  // with Shift held
}

TEST_F(Editor, EscapeEndsWithThePauseAndRestoresTheTerminal)
{
    ProgramRun run;
    // These options run the editor under a shell that records the terminal modes before and after,
    // which the mode check at the end of the test compares.
    const RunOptions options = inShellNotingTerminalModes();
    startEditing(run, "5 4", options);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    typeKeys(run, keyEscape);
    // The pause text is drawn over row 0, and the rest of the editing screen stays as it was.
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    EXPECT_TRUE(textIs(run, 0, 0, pauseText, lightGrey, black));
    // The screen stays as the editing left it while the pause waits.
    EXPECT_TRUE(levelCellIs(run, 1, 0, true, true));
    EXPECT_TRUE(textIs(run, 51, 0, " " GLISK_VERSION, white, black));
    // The editor must still be running after Escape, until the pause receives its key.
    settle(run);
    ASSERT_EQ(waitForExit(run, 50ms), -1) << "ended before the pause's key";

    typeKeys(run, "x");
    ASSERT_EQ(waitForExit(run), 0);
    // Escape ends without saving, so no level file may be written.
    EXPECT_FALSE(levelFileExists());
    // The shell's own screen is back, with the questions, a visible cursor
    // and its own colours.
    EXPECT_FALSE(run.altScreen);
    EXPECT_TRUE(run.cursorVisible);
    // The answers were echoed on the shell's screen, so the questions stay there once the
    // alternate screen is left.
    EXPECT_EQ(rowText(run, 0), widthQuestion + "5 4");
    EXPECT_EQ(rowText(run, 1), shownHeightQuestion);
    // The shell prints its status on the row below the two questions.
    const int statusRow = 2;
    EXPECT_EQ(rowText(run, statusRow), "status 0") << screenDump(run);
    const Cell statusCell = cellAt(run, 0, statusRow);
    // The checks expect -1 in both colours, so the status line carries no colour left over from
    // the editor.
    EXPECT_EQ(statusCell.foreground, -1);
    EXPECT_EQ(statusCell.background, -1);
    EXPECT_TRUE(terminalModesKept());
}

TEST_F(Editor, KeepsThePictureThroughAResize)
{
    ProgramRun run;
    startEditing(run, "8 6");
    // After Right and Down the cursor is at (1,1); Space makes that cell a block; Right leaves the
    // cursor at (2,1).
    ASSERT_TRUE(moveTo(run, keyRight + keyDown + " " + keyRight, 2, 1));
    const std::string before = screenSnapshot(run);

    resizeTerminal(run, 10, 40);
    // At 40 columns the title, which starts at column 25, keeps only its first 15 characters,
    // columns 25 to 39.
    ASSERT_TRUE(waitForText(run, 25, 0, "Glisk Level edi"))
        << screenDump(run);
    // The block made before the resize is still drawn, and the cursor has not moved, so cell (1,1)
    // shows without the highlight.
    EXPECT_TRUE(levelCellIs(run, 1, 1, true, false));
    // The editor still answers keys at the small size.
    EXPECT_TRUE(moveTo(run, keyLeft, 1, 1));

    resizeTerminal(run, 25, 80);
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    // Back at full size the cursor is moved to (2,1) again, so the screen can be compared with the
    // snapshot taken before the first resize.
    ASSERT_TRUE(moveTo(run, keyRight, 2, 1));
    EXPECT_EQ(screenSnapshot(run), before) << screenDump(run);
}

// Signals are acted on between keys, and a key whose bytes they came
// between is finished after them: a resize redraws the picture at the new
// size, a stop from outside gives the terminal back until it goes on, and
// the arrow begun before each still moves the cursor, once.
TEST_F(Editor, ASignalAmongAKeysBytesIsActedOnAndTheKeyStillActs)
{
    ProgramRun run;
    startEditing(run, "8 6");
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    // The start of an arrow, once the editor has read it.
    const auto typeTheStart = [&] {
        // The byte count makes sure both bytes of ESC [ are already inside the editor, not still
        // waiting in the terminal, before the signal arrives.
        const long long before = bytesRead(run.pid);
        typeKeys(run, "\033[");
        return waitFor(run, [&] { return bytesRead(run.pid) >= before + 2; });
    };

    ASSERT_TRUE(typeTheStart());
    resizeTerminal(run, 10, 40);
    ASSERT_TRUE(waitForText(run, 25, 0, "Glisk Level edi")) << screenDump(run);
    // The final byte completes the arrow begun before the resize: ESC [ C moves right, from column
    // 1 to column 2.
    typeKeys(run, "C");
    ASSERT_TRUE(waitFor(run, [&] { return highlightedCell(run) == std::pair{2, 0}; }))
        << screenDump(run);
    resizeTerminal(run, 25, 80);
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    // This is the full-size picture with the cursor at (2,0), used as the reference after the stop
    // and continue.
    const std::string picture = screenSnapshot(run);

    ASSERT_TRUE(typeTheStart());
    // A stop from outside cannot be caught; the test waits until the process is really stopped
    // before continuing it.
    kill(run.pid, SIGSTOP);
    ASSERT_TRUE(waitFor(run, [&] { return processStopped(run.pid); }));
    kill(run.pid, SIGCONT);
    // The B completes ESC [ B, a single Down, so the cursor must land on (2,1) and not further.
    typeKeys(run, "B");
    ASSERT_TRUE(waitFor(run, [&] { return highlightedCell(run) == std::pair{2, 1}; }))
        << screenDump(run);
    // Up brings the cursor back to where it was when the picture was taken, so the whole screen
    // must match it.
    ASSERT_TRUE(moveTo(run, keyUp, 2, 0));
    EXPECT_EQ(screenSnapshot(run), picture) << screenDump(run);
    typeKeys(run, "\033");
    ASSERT_TRUE(waitForText(run, 0, 0, "Druk op")) << screenDump(run);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
}

TEST_F(Editor, ShowsTheBlockAsALineDrawingDiamondOutsideUtf8)
{
    ProgramRun run;
    // In the C locale the editor cannot write the block character itself, so it uses the
    // terminal's line-drawing set; the emulator shows that set's diamond as U+25C6.
    startAsked(run, {"TERM=xterm-256color", "LANG=C", "LC_ALL=C"});
    typeKeys(run, "3 3\r");
    const std::string lineDrawingDiamond = "\u25c6";
    ASSERT_TRUE(waitFor(run, [&] {
        // The level starts at screen (2,4), so (3,4) is level cell (1,0), a border block, and
        // (2,4) is (0,0) with the cursor on it.
        return cellIs(run, 3, 4, lineDrawingDiamond, yellow, black);
    })) << screenDump(run);
    EXPECT_TRUE(cellIs(run, 2, 4, lineDrawingDiamond, white, darkGrey));
    // Cell (3,5) is level cell (1,1), an inner cell, drawn as a space.
    EXPECT_TRUE(cellIs(run, 3, 5, " ", yellow, black));
    EXPECT_TRUE(textIs(run, 25, 0, title, white, black));
}

// On a terminal of eight colours the bright ones show as bold, and the
// cursor's dark grey as light grey, so the cursor still stands out.
TEST_F(Editor, ShowsTheCursorOnATerminalOfEightColours)
{
    ProgramRun run;
    // With TERM=xterm only eight colours are available.
    startAsked(run, {"TERM=xterm", "LANG=C.UTF-8"});
    typeKeys(run, "3 3\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return cellIs(run, 3, 4, diamond, 3, black) && cellAt(run, 3, 4).bold;
    })) << screenDump(run);
    // The cursor's dark grey background shows as light grey, with the character in black.
    EXPECT_TRUE(cellIs(run, 2, 4, diamond, black, lightGrey));
    EXPECT_TRUE(textIs(run, 25, 0, title, lightGrey, black));
    // Bold stands for a bright colour, and only there.
    const auto boldWhereBright = [&](int column, int row, const std::string& text,
                                     bool bright) {
        // Spaces are skipped, since bold makes no visible difference to them.
        for (int at = 0; at < static_cast<int>(text.size()); ++at)
            if (text[at] != ' ' && cellAt(run, column + at, row).bold != bright)
                return testing::AssertionFailure()
                       << "cell (" << column + at << "," << row << ") "
                       << (bright ? "not bold" : "bold") << screenDump(run);
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(boldWhereBright(25, 0, title, true));
    EXPECT_TRUE(boldWhereBright(10, 2, help, false));
    EXPECT_TRUE(boldWhereBright(14, 24, credit, true));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    // The pause text is plain light grey, so none of its characters may be bold.
    EXPECT_TRUE(boldWhereBright(0, 0, pauseText, false));
    EXPECT_TRUE(boldWhereBright(10, 2, help, false));
}

TEST_F(Editor, AsksAgainForAnswersThatCannotBeUsed)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    // A word instead of a number is refused, and the width is asked again on the next row.
    typeKeys(run, "breed\r");
    ASSERT_TRUE(waitForText(run, 0, 1, widthQuestion)) << screenDump(run);
    // Zero and negative widths are refused the same way.
    typeKeys(run, "0\r");
    ASSERT_TRUE(waitForText(run, 0, 2, widthQuestion)) << screenDump(run);
    typeKeys(run, "-4\r");
    ASSERT_TRUE(waitForText(run, 0, 3, widthQuestion)) << screenDump(run);
    // "3x": the width is 3, and the "x" makes the height be asked twice,
    // the second time on a line of its own.
    typeKeys(run, "3x\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return rowText(run, 4) == shownHeightQuestion &&
               rowText(run, 5) == shownHeightQuestion;
    })) << screenDump(run);
    // A height far above the limit is cut to 20, so the bottom border lies on level row 19.
    typeKeys(run, "99999999999999\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    // With width 3 the last column is 2, so (2,19) is a corner block and (1,18) an inner cell.
    EXPECT_TRUE(levelCellIs(run, 2, 19, true, false));
    EXPECT_TRUE(levelCellIs(run, 1, 18, false, false));
    // The level fills screen columns 2 to 4, so column 5 on row 4 is blank.
    EXPECT_TRUE(clearedAt(run, 5, 4));
}

TEST_F(Editor, EndOfInputAtAQuestionEndsAtOnce)
{
    ProgramRun run;
    startProgram(run, editorOptions(directory));
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "7\r");
    ASSERT_TRUE(waitForText(run, 0, 1, shownHeightQuestion))
        << screenDump(run);
    // Ctrl-D at the height question ends the program with status 0, before any screen is drawn or
    // file written.
    typeKeys(run, "\004");
    ASSERT_EQ(waitForExit(run), 0);
    EXPECT_FALSE(run.altScreen);
    EXPECT_FALSE(levelFileExists());
}

// A terminal that cannot place text is refused before anything is asked,
// with a line on standard error and a status that says the run failed.
TEST_F(Editor, ATerminalThatCannotPlaceTextIsRefusedBeforeTheQuestions)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    // A dumb terminal cannot move the cursor, so the program ends before asking anything.
    options.environment = {"TERM=dumb", "LANG=C.UTF-8"};
    startProgram(run, options);
    const int status = waitForExit(run);
    ASSERT_TRUE(WIFEXITED(status)) << screenDump(run);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The refusal names the TERM value it was given.
    EXPECT_EQ(rowText(run, 0), "Deze terminal kan het scherm van de editor "
                               "niet tonen. (TERM=dumb)")
        << screenDump(run);
    EXPECT_EQ(screenDump(run).find("Hoe breed"), std::string::npos)
        << screenDump(run);
    EXPECT_FALSE(levelFileExists());
}

TEST_F(Editor, CtrlZSuspendsAndFgRepaints)
{
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    // An interactive bash with no startup files gives a known prompt and job control, so Ctrl-Z
    // really stops the editor.
    options.command = {"/bin/bash", "--norc", "--noprofile", "-i"};
    options.environment.push_back("PS1=$ ");
    startProgram(run, options);
    ASSERT_TRUE(waitForText(run, 0, 0, "$ ")) << screenDump(run);
    // The path is quoted for the shell, and clear puts the first question on row 0.
    typeKeys(run, "clear; '" + editorPath() + "'\r");
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion)) << screenDump(run);
    typeKeys(run, "5 4\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    ASSERT_TRUE(moveTo(run, keyRight, 1, 0));
    typeKeys(run, " ");
    // Ctrl-Z drops keys not yet read, so let the toggle show first.
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 0, false, true); }))
        << screenDump(run);

    // Once the editor is stopped it must have left the alternate screen and shown the cursor
    // again, for the shell's use.
    typeKeys(run, "\032");
    ASSERT_TRUE(waitFor(run, [&] { return !run.altScreen && run.cursorVisible; }))
        << screenDump(run);
    // The "Stopped" the search looks for is the shell's own notice that the job was stopped.
    ASSERT_TRUE(waitFor(run, [&] {
        return screenDump(run).find("Stopped") != std::string::npos;
    })) << screenDump(run);

    // After fg the editor must draw its whole screen again, hide the cursor, and keep the toggled
    // cell.
    typeKeys(run, "fg\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit)) << screenDump(run);
    EXPECT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 0, false, true); }))
        << screenDump(run);
    EXPECT_TRUE(textIs(run, 25, 0, title, white, black));
    EXPECT_FALSE(run.cursorVisible);
    EXPECT_TRUE(moveTo(run, keyDown, 1, 1));
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    typeKeys(run, "x");
    // Keys typed before the shell's prompt is back are dropped with the
    // editor's end: wait for the prompt.
    ASSERT_TRUE(waitFor(run, [&] {
        // The prompt must come after the pause text in the output, so it is the new prompt and not
        // the one printed before the editor started.
        const auto prompt = run.output.rfind("$ ");
        return !run.altScreen && prompt != std::string::npos &&
               prompt > run.output.rfind(pauseText);
    })) << screenDump(run);
    typeKeys(run, "exit\r");
    EXPECT_EQ(waitForExit(run), 0);
}

// Binary mode keeps each \r\n exactly as written; a file that cannot be opened reads as empty.
std::string fileContent(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

const std::string savedMessage = "Het bestand is gesaved,";
const std::string failedMessage = "Het bestand is niet gesaved!";

TEST_F(Editor, EnterSavesTheLevelShowsTheMessageAndPauses)
{
    ProgramRun run;
    startEditing(run, "4 3");
    // The cursor ends at (2,1) after Space has made (1,1) a block, which shows in the saved second
    // row as "1 1 0 1".
    ASSERT_TRUE(moveTo(run, keyRight + keyDown + " " + keyRight, 2, 1));
    typeKeys(run, "\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return textIs(run, 0, 0, pauseText, lightGrey, black) &&
               textIs(run, 28, 12, savedMessage, lightGrey, black);
    })) << screenDump(run);
    // The format is the width and height, an empty line, then each row's cells as "1 " for a block
    // or "0 " for an empty cell, each line ending in \r\n.
    EXPECT_EQ(fileContent(directory + "/level.dat"),
              "4 3\r\n\r\n1 1 1 1 \r\n1 1 0 1 \r\n1 1 1 1 \r\n");
    // Any key ends the pause after a save, a space included.
    typeKeys(run, " ");
    EXPECT_EQ(waitForExit(run), 0);
}

TEST_F(Editor, SavedMessageStandsOverTheLargestLevel)
{
    ProgramRun run;
    startEditing(run, "75 20");
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 28, 12, savedMessage)) << screenDump(run);
    EXPECT_TRUE(textIs(run, 28, 12, savedMessage, lightGrey, black));
    // The message covers screen columns 28 to 50 of row 12, which is level row 8. Level columns 25
    // and 49 sit at screen columns 27 and 51, just beside it, and must still show.
    EXPECT_TRUE(levelCellIs(run, 25, 8, false, false));
    EXPECT_TRUE(levelCellIs(run, 49, 8, false, false));
    EXPECT_TRUE(levelCellIs(run, 0, 8, true, false));
    // The header "75 20\r\n\r\n" is 9 bytes, and each of the 20 rows is 75 × 2 + 2 = 152 bytes,
    // making 9 + 3040 = 3049.
    EXPECT_EQ(fileContent(directory + "/level.dat").size(), 3049u);
}

// A save that fails says so and lets the user go on; once the cause is gone,
// Enter saves, clears the failure and ends as usual.
TEST_F(Editor, FailedSaveSaysSoAndTheEditingGoesOn)
{
    const std::string levelFile = directory + "/level.dat";
    ProgramRun run;
    // The helper leaves the level file as a directory, so the save cannot write it; the next test
    // checks it is still a directory afterwards.
    saveIntoADirectory(run, levelFile);
    EXPECT_TRUE(textIs(run, 26, 3, failedMessage, lightGrey, black));
    // The success message must not appear after a failed save.
    EXPECT_TRUE(clearedAt(run, 28, 12));
    ASSERT_TRUE(moveTo(run, keyRight + keyDown, 1, 1));
    typeKeys(run, " ");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 1, true, true); }))
        << screenDump(run);

    // Once the empty directory is removed, the next save can create the file.
    std::filesystem::remove(levelFile);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitFor(run, [&] {
        return textIs(run, 0, 0, pauseText, lightGrey, black) &&
               textIs(run, 28, 12, savedMessage, lightGrey, black);
    })) << screenDump(run);
    // The failure message on row 3 must be wiped once the save succeeds.
    for (int column = 0; column < 80; ++column)
        EXPECT_TRUE(clearedAt(run, column, 3));
    EXPECT_EQ(fileContent(levelFile),
              "5 4\r\n\r\n1 1 1 1 1 \r\n1 1 0 0 1 \r\n1 0 0 0 1 \r\n"
              "1 1 1 1 1 \r\n");
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
    // Saved in the end: no cause of the failure is told.
    EXPECT_EQ(screenDump(run).find("glisk-editor:"), std::string::npos)
        << screenDump(run);
}

TEST_F(Editor, EscapeAfterAFailedSaveEndsWithoutWriting)
{
    const std::string levelFile = directory + "/level.dat";
    ProgramRun run;
    saveIntoADirectory(run, levelFile);
    typeKeys(run, keyEscape);
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText)) << screenDump(run);
    // Escape after the failure goes straight to the pause without trying to save, so no success
    // message appears.
    EXPECT_TRUE(clearedAt(run, 28, 12));
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
    EXPECT_TRUE(std::filesystem::is_directory(levelFile));
}

// Several hundred random keys against a simple model of the level and the
// cursor: afterwards every cell on the screen, and every byte of the saved
// level, must be as the model has them.
TEST_F(Editor, RandomKeysMatchAModelOfTheLevel)
{
    constexpr int width = 10;
    constexpr int height = 6;
    // In the model, '#' is a block and '.' an empty cell: a full border around an empty inside, as
    // a new level starts.
    std::vector<std::string> model(height, std::string(width, '#'));
    for (int row = 1; row + 1 < height; ++row)
        model[row] = "#" + std::string(width - 2, '.') + "#";
    int column = 0;
    int row = 0;

    const std::vector<std::string> otherKeys{
        "a", "Q", "7", "\t", "\x7f", "\033OP", "\033[H", "\033[3~", "%", "(",
        "\033[6~", "-"};
    // A fixed seed makes every run type the same keys, so a failure can be repeated.
    std::mt19937 random(20261211);
    ProgramRun run;
    startEditing(run, std::to_string(width) + " " + std::to_string(height));
    // Eight chunks of 50 keys each, 400 in all, with the screen checked after every chunk so a
    // fault is found close to the keys that caused it.
    for (int chunk = 0; chunk < 8; ++chunk) {
        std::string typed;
        for (int key = 0; key < 50; ++key) {
            // Values 0 to 3 are arrows, clamped as the editor clamps them; 4 and 5 toggle the cell
            // under the cursor, making Space twice as likely as any one arrow; 6 types a key the
            // editor should ignore.
            switch (random() % 7) {
            case 0: typed += keyLeft; column = std::max(column - 1, 0); break;
            case 1: typed += keyRight; column = std::min(column + 1, width - 1); break;
            case 2: typed += keyUp; row = std::max(row - 1, 0); break;
            case 3: typed += keyDown; row = std::min(row + 1, height - 1); break;
            case 4:
            case 5:
                typed += " ";
                model[row][column] = model[row][column] == '#' ? '.' : '#';
                break;
            // A second draw picks which ignored key to type.
            default: typed += otherKeys[random() % otherKeys.size()]; break;
            }
        }
        typeKeys(run, typed);
        const auto screenMatches = [&] {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (!levelCellIs(run, x, y, model[y][x] == '#',
                                     x == column && y == row))
                        return false;
            // The highlight must appear on exactly the model's cursor cell, not just somewhere
            // that includes it.
            return highlightedCell(run) == std::pair{column, row};
        };
        ASSERT_TRUE(waitFor(run, screenMatches))
            << "after chunk " << chunk << screenDump(run);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_TRUE(levelCellIs(run, x, y, model[y][x] == '#',
                                    x == column && y == row));

    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 28, 12, savedMessage)) << screenDump(run);
    // The header is built from the constants "10 6", and each model row becomes the "1 "/"0 "
    // cells of the save format.
    std::string expected = "10 6\r\n\r\n";
    for (const auto& line : model) {
        for (const char cell : line)
            expected += cell == '#' ? "1 " : "0 ";
        expected += "\r\n";
    }
    EXPECT_EQ(fileContent(directory + "/level.dat"), expected);
    typeKeys(run, "x");
    EXPECT_EQ(waitForExit(run), 0);
}

// valgrind's own view of one whole run: no memory error, and no leak of the
// editor's own (curses keeps some memory to the end, which is not lost).
TEST_F(Editor, RunsCleanUnderValgrind)
{
#ifdef GLISK_SANITIZED
    // Under the sanitizers the build already checks memory itself, and valgrind does not run
    // alongside them.
    GTEST_SKIP() << "the sanitizers check this build instead";
#endif
    if (!std::filesystem::exists("/usr/bin/valgrind"))
        GTEST_SKIP() << "valgrind is not installed";
    ProgramRun run;
    RunOptions options = editorOptions(directory);
    // Error exit code 99 makes any error found change the exit status; counting only definite and
    // indirect leaks leaves out memory curses still holds at the end.
    options.command = {"/usr/bin/valgrind",     "--quiet",
                       "--error-exitcode=99",   "--leak-check=full",
                       "--errors-for-leak-kinds=definite,indirect",
                       "--log-file=" + directory + "/valgrind.log",
                       editorPath()};
    startProgram(run, options);
    // Every wait here allows 30 seconds, because the editor runs far slower under valgrind.
    ASSERT_TRUE(waitForText(run, 0, 0, widthQuestion, 30s)) << screenDump(run);
    typeKeys(run, "6 5\r");
    ASSERT_TRUE(waitForText(run, 14, 24, credit, 30s)) << screenDump(run);
    // The "a" is included so that the path for ignored keys runs under valgrind too.
    typeKeys(run, keyRight + keyDown + " " + "a");
    ASSERT_TRUE(waitFor(run, [&] { return levelCellIs(run, 1, 1, true, true); },
                        30s))
        << screenDump(run);
    // Two resizes exercise the redraw at a smaller size and then back at full size.
    resizeTerminal(run, 12, 50);
    resizeTerminal(run, 25, 80);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitForText(run, 0, 0, pauseText, 30s)) << screenDump(run);
    typeKeys(run, "x");
    const int status = waitForExit(run, 30s);
    // Exit status 0 means both a normal end and no error reported by valgrind; on failure its log
    // is printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "\n"
        << fileContent(directory + "/valgrind.log");
}

}  // namespace
