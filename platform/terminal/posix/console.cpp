// The console on a POSIX terminal. terminfo (through ncurses) describes the
// terminal; the picture and its output are the renderer's, the keys' bytes
// the key decoder's; the session's modes, signals and key wait each have a
// file of their own, below this one: only here is the terminal acted on as
// a whole, the signals noted meanwhile among it.
//
// Drawing changes only the picture. The terminal is brought up to date, in
// one write, when the program next waits for a key.
#include "console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "crash.h"
#include "key_wait.h"
#include "own_terminal.h"
#include "picture.h"
#include "questions.h"
#include "retry.h"
#include "session.h"
#include "signals.h"
#include "terminal_output.h"
#include "terminal_modes.h"
#include "terminfo.h"

namespace {

constexpr const char* pauseText =
    "Druk op een willekeurige toets om door te gaan. . .";
constexpr const char* unusableTerminalText =
    "Deze terminal kan het scherm van de editor niet tonen.";
constexpr const char* noKeyboardText =
    "Er is geen terminal om de toetsen van te lezen.";

// Whether the terminal takes UTF-8, as the locale says: its character set
// is UTF-8, and its name does not name another one (musl's locales are all
// UTF-8 inside, whatever their names say of the user's terminal).
bool localeIsUtf8()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        return false;
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (dot == nullptr)
        return true;
    std::string named;
    for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at)
        if (*at != '-')
            named += static_cast<char>(
                std::tolower(static_cast<unsigned char>(*at)));
    return named == "utf8";
}

bool keyboardAvailable()
{
    return session.state == SessionState::taken &&
           session.shellModes.has_value();
}

}  // namespace

namespace {

// A cursor the terminal cannot hide stands on the highlighted cell, and is
// its highlight: a block cursor is drawn by inverting the cell under it,
// which would cancel a highlight drawn there too. That cell is drawn on
// the plain background, so that a block, a hollow or an underline cursor
// each marks exactly one place.
void letCursorBeTheHighlight()
{
    Renderer& renderer = session.renderer;
    const int column = session.textCursorColumn;
    const int row = session.textCursorRow;
    if (column < 0 || column >= pictureColumns || row < 0 || row >= pictureRows)
        return renderPicture(renderer);
    const ScreenCell cell = renderer.picture[row * pictureColumns + column];
    const char byte = static_cast<char>(cell.byte);
    drawIntoPicture(renderer, std::string_view(&byte, 1), column, row,
                    cell.foreground, colourBlack);
    renderPicture(renderer);
    renderCursorMove(renderer, column, row);
}

// Brings the terminal up to date with the picture, in one write.
void showPicture()
{
    if (terminalCursorShows())
        letCursorBeTheHighlight();
    else
        renderPicture(session.renderer);
    sendOutput();
}

void takeTerminalBack()
{
    takeTerminal();
    showPicture();
}

// Ctrl-Z: the terminal is given back while the program is stopped, and the
// whole picture is shown again when it goes on.
void suspend()
{
    tcflush(session.keyboard, TCIFLUSH);
    dropKeyInput();
    giveTerminalBack(SessionState::suspended);
    stopAsCtrlZDoes();
    takeTerminalBack();
}

void resizePicture()
{
    readTerminalSize();
    prepareCrashBytes();
    forgetTerminal(session.renderer);
    showPicture();
}

// Stopped from outside (kill -STOP, a debugger): the shell may have set its
// own modes meanwhile, and drawn over the screen, even over half a
// picture. What was typed is kept.
constexpr SignalActions editingSignals{resizePicture, suspend, takeTerminalBack,
                                       closeConsole};

// The next key, the signals that come first acted on; nothing once the
// keyboard is gone.
std::optional<std::uint16_t> waitForKey()
{
    for (;;) {
        const Input input = nextInput();
        if (input.kind == Input::Kind::gone)
            return std::nullopt;
        if (input.kind == Input::Kind::key)
            return input.code;
        actOnNotedSignals(editingSignals);
    }
}

}  // namespace

// Everything the editing screen needs is had before anything is asked, so
// that a refusal comes first, with its cause and status 1.
bool consoleIsUsable()
{
    if (!findKeyboard() || !findScreen()) {
        // No descriptor left to open the terminal with is said as such.
        if (errno == EMFILE || errno == ENFILE)
            std::perror("glisk-editor");
        else
            std::fprintf(stderr, "%s\n", noKeyboardText);
        return false;
    }
    if (!loadTerminfo(session.screen)) {
        const char* name = std::getenv("TERM");
        std::fprintf(stderr, "%s (TERM=%s)\n", unusableTerminalText,
                     name != nullptr ? name : "");
        return false;
    }
    if (!openSignalPipe()) {
        std::perror("glisk-editor");
        return false;
    }
    if (isatty(STDIN_FILENO))
        makeBlocking(STDIN_FILENO);
    return true;
}

bool startAsking()
{
    return startAskingOnTerminal();
}

void doneAsking(bool editingFollows)
{
    stopAskingOnTerminal(editingFollows);
}

bool answerLineWaiting()
{
    return answerLineWaitingOnTerminal();
}

bool inputEndLeavesLineOpen()
{
    return inputEndLeavesLineOpenOnTerminal();
}

void questionAsked(const std::string& question)
{
    noteQuestion(question);
}

bool answersShowAsTyped()
{
    return isatty(STDIN_FILENO) != 0;
}

bool openConsole()
{
    if (session.state != SessionState::notOpen)
        return true;
    if (session.screen < 0 && !consoleIsUsable())
        return false;
    std::setlocale(LC_ALL, "");
    session.renderer.unicodeGlyphs = localeIsUtf8();
    session.renderer.terminfo = readCapabilities();
    readTerminalModes();
    session.keyStrings = readKeyStrings();
    catchSessionSignals();
    // As the questions found them, where they were asked at the terminal.
    saveShellModes();
    prepareCrashRestore();
    takeTerminal();
    dropTypedAhead();
    return true;
}

namespace {

// Said once the terminal is the shell's again, where it stays to be read.
void sayClosingMessage()
{
    if (!session.closingMessage.empty())
        std::fprintf(stderr, "%s\n", session.closingMessage.c_str());
    session.closingMessage.clear();
}

}  // namespace

void setClosingMessage(std::string line)
{
    session.closingMessage = std::move(line);
}

void closeConsole()
{
    if (session.state != SessionState::taken) {
        sayClosingMessage();
        return;
    }
    giveTerminalBack(SessionState::ended);
    // Keys typed after the end, up to the shell's modes being back, are not
    // the shell's.
    if (session.shellModes)
        tcflush(session.keyboard, TCIFLUSH);
    // Leaving the alternate screen brings the cursor back below the
    // questions; without one, it stands on the bottom row, below the
    // editing screen, whose last line must stay.
    if (!hasAlternateScreen()) {
        session.renderer.output += "\n";
        sendOutput();
    }
    releaseSessionSignals();
    if (session.keyboardOpened)
        close(session.keyboard);
    if (session.screenOpened)
        close(session.screen);
    session.keyboard = -1;
    session.screen = -1;
    sayClosingMessage();
}

void clearScreen()
{
    clearPicture(session.renderer);
}

void hideCursor()
{
    enterRequestedMode(RequestedMode::hiddenCursor);
}

void placeTextCursor(std::int16_t column, std::int16_t row)
{
    session.textCursorColumn = column;
    session.textCursorRow = row;
}

void writeTextAt(std::string text, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background)
{
    drawIntoPicture(session.renderer, text, column, row, foreground,
                    background);
}

void writeCharAt(char character, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background)
{
    drawIntoPicture(session.renderer, std::string_view(&character, 1), column,
                    row, foreground, background);
}

std::uint16_t readKey()
{
    if (!keyboardAvailable())
        return keyEscape;
    showPicture();
    for (;;) {
        const auto key = waitForKey();
        if (!key)
            return keyEscape;
        if (*key != 0)
            return *key;
    }
}

// Text written to the terminal after the editing starts at its top-left
// cell, where the cleared screen left the text cursor.
void pauseForKey()
{
    if (session.state != SessionState::taken)
        return;
    drawIntoPicture(session.renderer, pauseText, 0, 0, colourLightGrey,
                    colourBlack);
    showPicture();
    if (keyboardAvailable())
        waitForKey();
}
