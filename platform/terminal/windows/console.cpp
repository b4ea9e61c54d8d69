// The console layer on the Windows console.
//
// Every primitive fetches its standard handle afresh and makes the console
// calls straight away, so each call's effect is on the screen when it
// returns. Characters go through the code page 437 table to UTF-16 and are
// written with the wide calls, so that the block shows as a diamond and a
// cleared cell shows empty on a console of any code page.
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "code_page_437.h"

namespace {

// The text cursor as the editor found it, put back when it ends, also when
// Ctrl-C or the console's close button ends it.
CONSOLE_CURSOR_INFO cursorAtStart{};
bool cursorSaved = false;

HANDLE output()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

void restoreCursor()
{
    if (cursorSaved)
        SetConsoleCursorInfo(output(), &cursorAtStart);
}

// For standard error, once the console is given back.
std::string closingMessage;

void sayClosingMessage()
{
    if (!closingMessage.empty())
        std::fprintf(stderr, "%s\n", closingMessage.c_str());
    closingMessage.clear();
}

BOOL WINAPI onConsoleEnd(DWORD)
{
    restoreCursor();
    sayClosingMessage();
    return FALSE;  // and let the console end the program as it would
}

WORD attribute(std::uint16_t foreground, std::uint16_t background)
{
    return static_cast<WORD>(background * 16 + foreground);
}

}  // namespace

bool consoleIsUsable()
{
    return true;
}

// The console marks no pastes: a pasted line end is an Enter key, and
// what follows the answers is dropped when the editing screen opens.
bool startAsking()
{
    return false;
}

std::size_t readAnswerBytes(char*, std::size_t)
{
    return 0;
}

void doneAsking(bool) {}

bool inputEndLeavesLineOpen()
{
    return false;
}

// No job control: the question stays where it is.
void questionAsked(const std::string&) {}

// The console echoes what is typed ahead only as it is read, after the
// question.
bool answerLineWaiting()
{
    return false;
}

bool answersShowAsTyped()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool openConsole()
{
    cursorSaved = GetConsoleCursorInfo(output(), &cursorAtStart) != 0;
    SetConsoleCtrlHandler(onConsoleEnd, TRUE);
    // The rest of a pasted answer, or keys typed ahead, are no keys for a
    // screen not yet shown.
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    return true;
}

void setClosingMessage(std::string line)
{
    closingMessage = std::move(line);
}

void closeConsole()
{
    restoreCursor();
    SetConsoleCtrlHandler(onConsoleEnd, FALSE);
    sayClosingMessage();
}

void clearScreen()
{
    const HANDLE screen = output();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                        static_cast<DWORD>(info.dwSize.Y);
    const COORD topLeft{0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen, L'\0', cells, topLeft, &written);
    FillConsoleOutputAttribute(screen, attribute(colourLightGrey, colourBlack),
                               cells, topLeft, &written);
    SetConsoleCursorPosition(screen, topLeft);
}

void hideCursor()
{
    const HANDLE screen = output();
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(screen, &cursor);
    cursor.bVisible = FALSE;
    SetConsoleCursorInfo(screen, &cursor);
}

// The text cursor is hidden, and stays where the screen's clearing put it.
void placeTextCursor(std::int16_t, std::int16_t) {}

std::uint16_t readKey()
{
    const HANDLE keyboard = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD event{};
        DWORD read = 0;
        // No console to read from: the editing ends as Escape ends it.
        if (!ReadConsoleInputA(keyboard, &event, 1, &read))
            return keyEscape;
        if (read == 1 && event.EventType == KEY_EVENT &&
            event.Event.KeyEvent.bKeyDown == TRUE)
            return event.Event.KeyEvent.wVirtualKeyCode;
    }
}

void writeTextAt(std::string text, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background)
{
    if (text.empty())
        return;
    std::wstring characters;
    for (const char character : text)
        characters += static_cast<wchar_t>(
            codePage437[static_cast<unsigned char>(character)]);
    const HANDLE screen = output();
    const COORD at{column, row};
    DWORD written = 0;
    WriteConsoleOutputCharacterW(screen, characters.data(),
                                 static_cast<DWORD>(characters.size()), at,
                                 &written);
    const std::vector<WORD> attributes(text.size(),
                                       attribute(foreground, background));
    WriteConsoleOutputAttribute(screen, attributes.data(),
                                static_cast<DWORD>(attributes.size()), at,
                                &written);
}

void writeCharAt(char character, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background)
{
    writeTextAt(std::string(1, character), column, row, foreground,
                background);
}

void pauseForKey()
{
    std::system("Pause");
}
