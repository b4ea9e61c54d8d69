#include "answer_line.h"

#include <cstddef>

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A tab shows as one blank: every character then takes a known number of
// columns, so that erasing it takes back exactly what it showed.
void appendShown(std::string& shown, unsigned char byte)
{
    if (byte == '\t') {
        shown += ' ';
    } else if (isControl(byte)) {
        shown += '^';
        shown += static_cast<char>(byte ^ 0x40);
    } else {
        shown += static_cast<char>(byte);
    }
}

// Takes the last character off the line (a UTF-8 one whole) and appends
// what erases it from the screen.
void eraseLast(std::string& typed, std::string& shown)
{
    std::size_t start = typed.size() - 1;
    while (start > 0 &&
           isContinuation(static_cast<unsigned char>(typed[start])))
        --start;
    const auto lead = static_cast<unsigned char>(typed[start]);
    const int columns = isControl(lead) && lead != '\t' ? 2 : 1;
    for (int column = 0; column < columns; ++column)
        shown += "\b \b";
    typed.resize(start);
}

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

std::string editAnswerLine(AnswerLine& line, std::string_view bytes,
                           const LineKeys& keys)
{
    std::string shown;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        std::string& typed = line.typed;
        if (byte == '\r' || byte == '\n') {
            line.ready.push_back(typed + '\n');
            typed.clear();
            shown += keys.lineFeedEndsLine ? "\n" : "\r\n";
        } else if (byte == keys.end) {
            // As a terminal does: the line so far without a line end, or,
            // on an empty line, the end of the input.
            line.ready.push_back(typed);
            typed.clear();
        } else if (byte == keys.erase || byte == '\b' || byte == 0x7F) {
            if (!typed.empty())
                eraseLast(typed, shown);
        } else if (byte == keys.kill) {
            while (!typed.empty())
                eraseLast(typed, shown);
        } else if (byte == keys.wordErase) {
            while (!typed.empty() && isBlank(typed.back()))
                eraseLast(typed, shown);
            while (!typed.empty() && !isBlank(typed.back()))
                eraseLast(typed, shown);
        } else {
            typed += character;
            appendShown(shown, byte);
        }
    }
    return keys.echo ? shown : std::string{};
}

std::string shownAs(std::string_view typed)
{
    std::string shown;
    for (const char character : typed)
        appendShown(shown, static_cast<unsigned char>(character));
    return shown;
}
