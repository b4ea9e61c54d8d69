#include "terminal_strings.h"

#include <curses.h>
#include <term.h>

#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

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

// "ESC [ 93 m" and "ESC [ 40 m" become "ESC [ 93 ; 40 m", as terminals
// following ECMA-48 take several renditions in one sequence.
std::string joinedRenditions(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const auto& part : parts) {
        const bool simple =
            part.size() > 3 && part.compare(0, 2, "\033[") == 0 &&
            part.back() == 'm' &&
            part.find_first_not_of("0123456789;", 2) == part.size() - 1;
        if (!simple)
            return {};
        joined += (joined.empty() ? "\033[" : ";") +
                  part.substr(2, part.size() - 3);
    }
    return joined.empty() ? joined : joined + "m";
}

}  // namespace

// A terminfo string as the terminal takes it: its padding ("$<5>",
// "$<3*/>") cut out. tputs would sleep for mandatory padding, in every cost
// estimate too; the terminals the editor draws on need none.
std::string capabilityBytes(const char* sequence)
{
    std::string bytes;
    if (sequence == nullptr)
        return bytes;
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
        bytes += *at++;
    }
    return bytes;
}

// The renderer weighs several motions and colour changes for each cell it
// draws; tparm interprets its string anew each time, so each result is
// kept. The strings are the loaded entry's (or a test's literals), which
// last as long as the program.
const std::string& formattedCapability(const char* sequence, int first,
                                       int second)
{
    static const std::string none;
    static std::map<std::tuple<const char*, int, int>, std::string> made;
    if (sequence == nullptr)
        return none;
    const auto key = std::make_tuple(sequence, first, second);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    return made[key] = capabilityBytes(tparmOfLongs(
               sequence, long{first}, long{second}, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
}

bool needsPlainFirst(const std::optional<Look>& from, const Look& to)
{
    return from != to &&
           (!from || (from->bold && !to.bold) || (from->reverse && !to.reverse));
}

// The bytes that turn the pen from what it is into the wanted look.
std::string lookChange(const Capabilities& terminfo,
                       const std::optional<Look>& from, const Look& to)
{
    if (from == to)
        return {};
    std::string change;
    Look start;
    if (needsPlainFirst(from, to))
        change = capabilityBytes(terminfo.plain);
    else
        start = *from;
    std::vector<std::string> parts;
    if (to.bold && !start.bold)
        parts.push_back(capabilityBytes(terminfo.bold));
    if (to.reverse && !start.reverse)
        parts.push_back(capabilityBytes(terminfo.reverse));
    if (to.foreground >= 0 && to.foreground != start.foreground)
        parts.push_back(formattedCapability(terminfo.foreground, to.foreground));
    if (to.background >= 0 && to.background != start.background)
        parts.push_back(formattedCapability(terminfo.background, to.background));
    if (const auto joined = joinedRenditions(parts); !joined.empty())
        return change + joined;
    for (const auto& part : parts)
        change += part;
    return change;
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
