#include "terminal_strings.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "terminal_kind.h"

namespace {

// tparm reads nine parameters as longs, whatever the string uses; an int
// handed in their place is read as whatever else the register holds.
template <typename... Parameters>
char* tparmOfLongs(const char* sequence, Parameters... parameters)
{
    static_assert(sizeof...(Parameters) == 9 &&
                      (std::is_same_v<Parameters, long> && ...),
                  "tparm takes nine longs");
    return tparm(const_cast<char*>(sequence), parameters...);
}

// The palette numbers blue as 1 and red as 4; terminals the other way round.
short terminalColour(std::uint16_t colour)
{
    return static_cast<short>((colour & 8) | ((colour & 1) << 2) |
                              (colour & 2) | ((colour & 4) >> 2));
}

// Memory for the strings, asked for a block at a time.
constexpr std::size_t blockBytes = 4096;

// A made string, kept where it stays.
std::string_view keep(TerminalStrings& strings, const std::string& bytes)
{
    if (strings.blockUsed + bytes.size() > strings.blockSize ||
        strings.blocks.empty()) {
        strings.blockSize = std::max(blockBytes, bytes.size());
        strings.blocks.push_back(std::make_unique<char[]>(strings.blockSize));
        strings.blockUsed = 0;
    }
    char* at = strings.blocks.back().get() + strings.blockUsed;
    std::copy(bytes.begin(), bytes.end(), at);
    strings.blockUsed += bytes.size();
    return {at, bytes.size()};
}

const char* sequenceOf(const Capabilities& terminfo, Formatted which)
{
    switch (which) {
    case Formatted::cursorAddress: return terminfo.cursorAddress;
    case Formatted::columnAddress: return terminfo.columnAddress;
    case Formatted::rowAddress: return terminfo.rowAddress;
    case Formatted::leftBy: return terminfo.leftBy;
    case Formatted::rightBy: return terminfo.rightBy;
    case Formatted::upBy: return terminfo.upBy;
    case Formatted::downBy: return terminfo.downBy;
    case Formatted::foreground: return terminfo.foreground;
    case Formatted::background: return terminfo.background;
    }
    return nullptr;
}

// A terminfo string, its padding ("$<5>", "$<3*/>") cut out, added to out.
// tputs would sleep for mandatory padding, in every cost estimate too; the
// terminals the editor draws on need none.
void addWithoutPadding(std::string& out, const char* sequence)
{
    if (sequence == nullptr)
        return;
    for (const char* at = sequence; *at != '\0';) {
        if (at[0] == '$' && at[1] == '<') {
            const char* end = at + 2;
            bool digits = false;
            for (; (*end >= '0' && *end <= '9') || *end == '.'; ++end)
                digits = digits || *end != '.';
            while (*end == '*' || *end == '/')
                ++end;
            if (digits && *end == '>') {
                at = end + 1;
                continue;
            }
        }
        out += *at++;
    }
}

// A rendition ECMA-48's way, "ESC [ digits and ; m": several of them go in
// one sequence.
bool isSimpleRendition(std::string_view part)
{
    if (part.size() <= 3 || part[0] != '\033' || part[1] != '[' ||
        part.back() != 'm')
        return false;
    for (std::size_t at = 2; at + 1 < part.size(); ++at)
        if ((part[at] < '0' || part[at] > '9') && part[at] != ';')
            return false;
    return true;
}

}  // namespace

std::string_view keepString(TerminalStrings& strings, const std::string& bytes)
{
    return keep(strings, bytes);
}

std::string capabilityBytes(const char* sequence)
{
    std::string bytes;
    addWithoutPadding(bytes, sequence);
    return bytes;
}

void prepareStrings(TerminalStrings& strings, const Capabilities& terminfo)
{
    strings.clear = capabilityBytes(terminfo.clear);
    strings.left = capabilityBytes(terminfo.left);
    strings.plain = capabilityBytes(terminfo.plain);
    strings.originalColours = capabilityBytes(terminfo.originalColours);
    strings.bold = capabilityBytes(terminfo.bold);
    strings.reverse = capabilityBytes(terminfo.reverse);
    strings.lineDrawingOn = capabilityBytes(terminfo.lineDrawingOn);
    strings.lineDrawingOff = capabilityBytes(terminfo.lineDrawingOff);
    strings.blocks.clear();
    strings.blockUsed = 0;
    strings.blockSize = 0;
    strings.slots.fill({});
    strings.beyond.clear();
    strings.changes = {};
}

std::string_view makeFormatted(TerminalStrings& strings,
                               const Capabilities& terminfo, Formatted which,
                               int first, int second)
{
    std::string_view* slot = slotOf(strings, which, first, second);
    if (slot == nullptr)
        slot = &strings.beyond[{static_cast<int>(which), first, second}];
    if (slot->data() == nullptr) {
        // None where the terminal has no such string: kept empty.
        std::string bytes;
        if (const char* sequence = sequenceOf(terminfo, which))
            addWithoutPadding(bytes, tparmOfLongs(sequence, long{first},
                                                  long{second}, 0L, 0L, 0L,
                                                  0L, 0L, 0L, 0L));
        *slot = keep(strings, bytes);
    }
    return *slot;
}

bool needsPlainFirst(const std::optional<Look>& from, const Look& to)
{
    return from != to &&
           (!from || (from->bold && !to.bold) || (from->reverse && !to.reverse));
}

namespace {

// The bytes that turn the pen from what it is into the wanted look.
void writeLookChange(TerminalStrings& strings, const Capabilities& terminfo,
                     const std::optional<Look>& from, const Look& to,
                     std::string& out)
{
    Look start;
    if (needsPlainFirst(from, to))
        out += strings.plain;
    else
        start = *from;
    std::string_view parts[4];
    int count = 0;
    if (to.bold && !start.bold)
        parts[count++] = strings.bold;
    if (to.reverse && !start.reverse)
        parts[count++] = strings.reverse;
    if (to.foreground >= 0 && to.foreground != start.foreground)
        parts[count++] = formatted(strings, terminfo, Formatted::foreground,
                                   to.foreground);
    if (to.background >= 0 && to.background != start.background)
        parts[count++] = formatted(strings, terminfo, Formatted::background,
                                   to.background);
    // "ESC [ 93 m" and "ESC [ 40 m" become "ESC [ 93 ; 40 m", as terminals
    // following ECMA-48 take several renditions in one sequence.
    bool joined = count > 0;
    for (int part = 0; part < count; ++part)
        joined = joined && isSimpleRendition(parts[part]);
    for (int part = 0; part < count; ++part) {
        if (!joined) {
            out += parts[part];
            continue;
        }
        out += part == 0 ? "\033[" : ";";
        out += parts[part].substr(2, parts[part].size() - 3);
    }
    if (joined)
        out += 'm';
}

}  // namespace

std::string_view makeLookChange(TerminalStrings& strings,
                                const Capabilities& terminfo,
                                const std::optional<Look>& from, const Look& to,
                                std::uint64_t fromNumber, std::uint64_t toNumber)
{
    auto& kept = strings.changes[changeSlot(fromNumber, toNumber)];
    strings.scratch.clear();
    writeLookChange(strings, terminfo, from, to, strings.scratch);
    if (kept.bytes.data() != nullptr)
        return strings.scratch;
    kept = {fromNumber, toNumber, keep(strings, strings.scratch)};
    return kept.bytes;
}

Look lookFor(const Capabilities& terminfo, const ScreenCell& cell)
{
    Look look;
    const std::uint16_t foreground = cell.foreground & 15;
    const std::uint16_t background = cell.background & 15;
    if (terminfo.colours >= 16) {
        look.foreground = terminalColour(foreground);
        look.background = terminalColour(background);
    } else if (terminfo.colours >= 8) {
        // Eight colours: a bright foreground as bold, a bright background as
        // its plain colour, dark grey as light grey so that it still shows.
        look.bold = (foreground & 8) != 0;
        look.foreground = static_cast<short>(terminalColour(foreground) & 7);
        look.background =
            background == colourDarkGrey
                ? COLOR_WHITE
                : static_cast<short>(terminalColour(background) & 7);
        if (look.foreground == look.background)
            look.foreground =
                look.background == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK;
    } else {
        look.bold = (foreground & 8) != 0;
        look.reverse = background != colourBlack;
    }
    return look;
}
