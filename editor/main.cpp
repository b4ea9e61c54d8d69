// Glisk level editor: asks for the level's size, then lets the user lay out
// blocks with the arrow keys and Space, save with Enter or stop with Escape.
#include <iostream>

#include "answers.h"
#include "console.h"
#include "file.h"
#include "level.h"
#include "level_file.h"
#include "screen.h"

namespace {

const char* const widthQuestion = "Hoe breed moet het level zijn? (max. 75) ";
const char* const heightQuestion = "Hoe Hoog moet het level zijn? (max. 20) ";

// Saves the level; returns whether the editing may end. A failed save's
// cause is told once the terminal is given back, should the editor end
// without a save that worked.
bool saveAndTell(const LevelGrid& grid, int width, int height,
                 bool& failureShown)
{
    const SaveResult result = saveLevel(grid, width, height);
    if (!result.saved) {
        drawSaveFailedMessage();
        failureShown = true;
        setClosingMessage(std::string("glisk-editor: ") + levelFileName +
                          ": " + result.cause);
        return false;
    }
    if (failureShown)
        clearSaveFailedMessage();
    setClosingMessage("");
    drawSavedMessage();
    return true;
}

// The level's width and height, asked one after the other; false where the
// questions ended without both answers.
bool askLevelSize(int& width, int& height)
{
    std::istream& answers = openAnswers();
    bool answerTypedAhead = false;
    const auto widthAnswer =
        askNumber(answers, std::cout, widthQuestion, answerTypedAhead);
    const bool heightTypedAhead = answerTypedAhead;
    const auto heightAnswer =
        widthAnswer
            ? askNumber(answers, std::cout, heightQuestion, answerTypedAhead)
            : std::nullopt;
    doneAsking(heightAnswer.has_value());
    if (!heightAnswer) {
        std::cout << std::endl;
        return false;
    }
    // An answer typed on the line before its question, or not shown at all,
    // left no line end after the question: the cursor is to come back
    // below the questions when the editing ends.
    if (heightTypedAhead || !answersShowAsTyped())
        std::cout << std::endl;
    width = *widthAnswer > maxWidth ? maxWidth : *widthAnswer;
    height = *heightAnswer > maxHeight ? maxHeight : *heightAnswer;
    return true;
}

}  // namespace

int main()
{
    int cursorColumn = 0;
    int cursorRow = 0;
    int previousColumn = 0;
    int previousRow = 0;

    if (!consoleIsUsable())
        return 1;
    prepareFileWrites();

    int width = 0;
    int height = 0;
    if (!askLevelSize(width, height))
        return 0;

    LevelGrid grid = buildGrid(width, height);
    if (!openConsole())
        return 1;
    hideCursor();
    drawScreen(grid, cursorColumn, cursorRow);

    bool failureShown = false;
    bool done = false;
    while (!done) {
        drawCursorMove(grid, cursorColumn, cursorRow, previousColumn,
                       previousRow);
        const int key = readKey();
        if (key == keyReturn)
            done = saveAndTell(grid, width, height, failureShown);
        else if (key == keyEscape)
            done = true;
        else if (key == keySpace)
            toggleCell(grid, cursorColumn, cursorRow);
        else
            moveCursor(key, cursorColumn, cursorRow, previousColumn,
                       previousRow);
        keepCursorInside(cursorColumn, cursorRow, width, height);
    }

    pauseForKey();
    closeConsole();
    return 0;
}
