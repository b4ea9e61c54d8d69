#include "terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console.h"

namespace {

// Drawn as where TERM names no entry: most terminals take its strings.
constexpr const char* fallbackTerminal = "ansi";

// terminfo's format codes are printf's: % then flags (after a ':' where
// the first is '-'), a width, a precision and a conversion; %% is a '%'.
// %s prints a string parameter, %l pushes its length.
bool takesStringParameter(const char* capability)
{
    for (const char* at = capability; *at != '\0'; ++at) {
        if (*at != '%' || *++at == '%')
            continue;
        if (*at == ':')
            ++at;
        while (*at != '\0' && std::strchr("-+# 0123456789.", *at) != nullptr)
            ++at;
        if (*at == 's' || *at == 'l')
            return true;
        if (*at == '\0')
            break;
    }
    return false;
}

// A string capability the renderer fills with numbers; null where it would
// take a string instead, as a broken or hostile entry may.
const char* numberString(const char* name)
{
    const char* value = terminfoString(name);
    return value != nullptr && !takesStringParameter(value) ? value : nullptr;
}

}  // namespace

bool loadTerminfo(int screen)
{
    static bool loaded = false;
    if (loaded)
        return true;
    int error = 0;
    if (setupterm(nullptr, screen, &error) != OK &&
        setupterm(const_cast<char*>(fallbackTerminal), screen,
                  &error) != OK)
        return false;
    loaded = numberString("cup") != nullptr && terminfoString("clear") != nullptr;
    return loaded;
}

const char* terminfoString(const char* name)
{
    char* value = tigetstr(const_cast<char*>(name));
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr
                                                                    : value;
}

Capabilities readCapabilities()
{
    Capabilities found;
    found.clear = terminfoString("clear");
    found.cursorAddress = numberString("cup");
    found.columnAddress = numberString("hpa");
    found.rowAddress = numberString("vpa");
    found.left = terminfoString("cub1");
    found.leftBy = numberString("cub");
    found.rightBy = numberString("cuf");
    found.upBy = numberString("cuu");
    found.downBy = numberString("cud");
    found.foreground = numberString("setaf");
    found.background = numberString("setab");
    found.plain = terminfoString("sgr0");
    found.originalColours = terminfoString("op");
    found.bold = terminfoString("bold");
    found.reverse = terminfoString("rev");
    found.lineDrawingOn = terminfoString("smacs");
    found.lineDrawingOff = terminfoString("rmacs");
    // acsc pairs a line-drawing name with the character that draws it.
    // Only a printable character is drawn by every terminal: a control byte
    // (as ansi's 0x04) shows only on a PC console.
    if (const char* pairs = terminfoString("acsc"))
        for (; pairs[0] != '\0' && pairs[1] != '\0'; pairs += 2)
            for (std::size_t glyph = 0; glyph < std::size(drawnGlyphs); ++glyph)
                if (pairs[0] == drawnGlyphs[glyph].lineDrawingName &&
                    pairs[1] > ' ' && pairs[1] < 0x7F)
                    found.lineDrawingGlyph[glyph] = pairs[1];
    found.plainLeavesLineDrawing =
        found.plain != nullptr && found.lineDrawingOff != nullptr &&
        capabilityBytes(found.plain).find(capabilityBytes(found.lineDrawingOff)) !=
            std::string::npos;
    const int colours = tigetnum(const_cast<char*>("colors"));
    found.colours =
        found.foreground != nullptr && found.background != nullptr ? colours
                                                                   : 0;
    found.backgroundErase = tigetflag(const_cast<char*>("bce")) > 0;
    found.lastCellScrolls = tigetflag(const_cast<char*>("am")) > 0 &&
                            tigetflag(const_cast<char*>("xenl")) <= 0;
    return found;
}

KeyStrings readKeyStrings()
{
    constexpr std::array<std::pair<const char*, std::uint16_t>, 24> names{{
        {"kcuu1", keyUp},     {"kcud1", keyDown},     {"kcub1", keyLeft},
        {"kcuf1", keyRight},  {"khome", keyHome},     {"kend", keyEnd},
        {"kich1", keyInsert}, {"kdch1", keyDelete},   {"kpp", keyPageUp},
        {"knp", keyPageDown}, {"kent", keyReturn},    {"kcbt", keyTab},
        {"kf1", keyF1},       {"kf2", keyF1 + 1},     {"kf3", keyF1 + 2},
        {"kf4", keyF1 + 3},   {"kf5", keyF1 + 4},     {"kf6", keyF1 + 5},
        {"kf7", keyF1 + 6},   {"kf8", keyF1 + 7},     {"kf9", keyF1 + 8},
        {"kf10", keyF1 + 9},  {"kf11", keyF1 + 10},   {"kf12", keyF1 + 11},
    }};
    // Only the strings the decoder would read otherwise are kept: most
    // entries' keys are the common ones, and a key weighs each kept one.
    KeyStrings strings;
    for (const auto& [name, code] : names)
        if (const char* value = terminfoString(name);
            value != nullptr && value[0] == '\033' && value[1] != '\0') {
            const std::string_view sequence = value;
            const DecodedKey common = decodeKey(sequence, false);
            if (common.code != code || common.length != sequence.size())
                strings.emplace_back(value, code);
        }
    return strings;
}
