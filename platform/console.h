// The console layer: the character-cell screen the editor draws on and the
// keyboard it reads. Each platform implements these functions in its own
// folder; what is declared here holds on all of them.
//
// The screen: the editor draws 80 by 25 cells; positions are a column and a
// row from the top-left cell. Colours are numbers 0 to 15 of the 16-colour
// text palette (1 blue, 2 green, 4 red, 8 bright).
//
// When drawing shows: on the Windows console each call shows at once; on a
// terminal, drawing is kept and sent in one piece when the program next
// waits for a key (readKey, pauseForKey). Nothing between two key waits can
// tell the difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Virtual-key codes, as a Windows console reports them. readKey returns these
// on every platform; the editor acts on Enter, Escape, Space and the arrows.
constexpr std::uint16_t keyBackspace = 0x08;
constexpr std::uint16_t keyTab = 0x09;
constexpr std::uint16_t keyReturn = 0x0D;
constexpr std::uint16_t keyEscape = 0x1B;
constexpr std::uint16_t keySpace = 0x20;
constexpr std::uint16_t keyPageUp = 0x21;
constexpr std::uint16_t keyPageDown = 0x22;
constexpr std::uint16_t keyEnd = 0x23;
constexpr std::uint16_t keyHome = 0x24;
constexpr std::uint16_t keyLeft = 0x25;
constexpr std::uint16_t keyUp = 0x26;
constexpr std::uint16_t keyRight = 0x27;
constexpr std::uint16_t keyDown = 0x28;
constexpr std::uint16_t keyInsert = 0x2D;
constexpr std::uint16_t keyDelete = 0x2E;
constexpr std::uint16_t keyF1 = 0x70;  // F2 to F12 follow in order

// Tells whether the console can show the editing screen; when it cannot,
// says so on standard error. Asked before the questions, so that a console
// that cannot be used is refused before anything is asked.
bool consoleIsUsable();

// Whether the answers come from the keyboard, shown on the console as they
// are typed, rather than from a file or a pipe.
bool answersShowAsTyped();

// The answers to the questions come from standard input. Where they are
// typed at a terminal that can mark pastes, startAsking asks it to from now
// on, so that no rest of a paste is ever taken for keys, and says so: the
// answers are then read with readAnswerBytes, which keeps the marks out of
// them (0 at the end of the input). doneAsking leaves the terminal as it
// was, but where the editing screen follows, pastes stay marked.
bool startAsking();
std::size_t readAnswerBytes(char* buffer, std::size_t size);
void doneAsking(bool editingFollows);
// The question the answers now read are for, as just shown: a console
// that gives the shell its terminal while the program is stopped (Ctrl-Z)
// shows it again when the program goes on.
void questionAsked(const std::string& question);
// Whether a whole line of answers, line end and all, was typed before now
// and waits to be read: a terminal echoes keys as they are typed, so that
// line stands above the question just shown, and no line end follows the
// question. False where the console echoes an answer only as it is read.
bool answerLineWaiting();
// Whether the end of the input typed at the console ends the answer's line
// with no line end shown: a terminal echoes none for Ctrl-D, where the
// Windows console echoes one for Ctrl-Z and Enter.
bool inputEndLeavesLineOpen();

// Takes the console over for the editing screen; closeConsole gives it back
// as it was found. Between the two, Ctrl-C and a termination request end the
// program where it next waits for a key (the drawing of one key is all that
// may come first), the console given back first. What was typed before the
// editing screen shows is dropped: no key acts on a screen the user has not
// seen. False, with the cause on standard error, where the console cannot be
// taken.
bool openConsole();
void closeConsole();

// A line for standard error once the console is given back, however the
// program then ends (Escape, Ctrl-C, a signal); "" for none.
void setClosingMessage(std::string line);

// The palette's colours that the editor and the console use.
constexpr std::uint16_t colourBlack = 0;
constexpr std::uint16_t colourLightGrey = 7;
constexpr std::uint16_t colourDarkGrey = 8;
constexpr std::uint16_t colourYellow = 14;
constexpr std::uint16_t colourWhite = 15;

// The byte characters are code page 437's. Those the editor draws beyond
// ASCII, with what a terminal that lacks their glyph shows instead: the
// character of its line-drawing set that terminfo's acsc names so, where it
// has one, else a plain character.
struct Glyph {
    char byte;
    char lineDrawingName;
    char plain;
};
constexpr Glyph diamond{4, '`', '*'};  // the block of the game
constexpr Glyph drawnGlyphs[] = {diamond};

// Empties every cell (light grey on black) and puts the text cursor at the
// top-left cell.
void clearScreen();
void hideCursor();
// The cell the user's eye is on, the highlighted one: a console that cannot
// hide its text cursor keeps it there and lets it be the cell's highlight,
// the cell drawn plain under it, so that one place shows lit however the
// cursor is drawn (a block inverts the cell it stands on).
void placeTextCursor(std::int16_t column, std::int16_t row);
// Writes a text from a cell on, going on at the start of the next row at a
// row's end; what falls outside the screen is dropped.
void writeTextAt(std::string text, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background);

// Writes one character, as writeTextAt writes a text of one.
void writeCharAt(char character, std::int16_t column, std::int16_t row,
                 std::uint16_t foreground, std::uint16_t background);

// Waits for the next key that goes down and returns its virtual-key code.
// When no key can be read any more, returns keyEscape.
std::uint16_t readKey();

// Asks the user to press a key, as the Windows "Pause" command does, and
// waits for it.
void pauseForKey();
