// The terminal's strings as the renderer sends them: terminfo's strings
// with their padding cut out and their parameters filled in, and the bytes
// that change the pen's look. Each string is made once, the first time it
// is wanted, and kept: a key weighs several motions and looks, and must not
// make them again, nor ask for memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "terminal_kind.h"

// The terminal's strings that take parameters.
enum class Formatted {
    cursorAddress,
    columnAddress,
    rowAddress,
    leftBy,
    rightBy,
    upBy,
    downBy,
    foreground,
    background,
};

// How many of each formatted string are kept: every parameter a cell of
// the picture can take (rows, columns, distances, colour numbers).
constexpr int formattedKinds = static_cast<int>(Formatted::background) + 1;
struct SlotRange {
    int firstCount;
    int secondCount;
    int start;  // where its slots begin
};
constexpr std::array<SlotRange, formattedKinds> withStarts(
    std::array<SlotRange, formattedKinds> ranges)
{
    int start = 0;
    for (SlotRange& range : ranges) {
        range.start = start;
        start += range.firstCount * range.secondCount;
    }
    return ranges;
}

// The picture's rows and columns, the distances between them, and the
// colour numbers.
inline constexpr std::array<SlotRange, formattedKinds> slotRanges = withStarts({{
    {pictureRows, pictureColumns, 0},  // cursorAddress: row, column
    {pictureColumns, 1, 0},            // columnAddress
    {pictureRows, 1, 0},               // rowAddress
    {pictureColumns, 1, 0},            // leftBy
    {pictureColumns, 1, 0},            // rightBy
    {pictureRows, 1, 0},               // upBy
    {pictureRows, 1, 0},               // downBy
    {256, 1, 0},                       // foreground
    {256, 1, 0},                       // background
}});
constexpr std::size_t slotCount = static_cast<std::size_t>(
    slotRanges.back().start +
    slotRanges.back().firstCount * slotRanges.back().secondCount);

// The pen's changes are kept in 1 << changeSlotBits slots, found by their
// two looks (a slot's number is taken from a 64-bit hash's top bits).
constexpr int changeSlotBits = 8;
static_assert(changeSlotBits > 0 && changeSlotBits < 64);

// Every string the renderer sends, kept once made.
struct TerminalStrings {
    // Without parameters, padding cut out.
    std::string clear, left, plain, originalColours, bold, reverse,
        lineDrawingOn, lineDrawingOff;
    // Those with parameters, kept in blocks that never move, so that each
    // stays where it was made: those a cell of the picture takes found by
    // their parameters (null where not made yet), any other by a look-up.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t blockUsed = 0;
    std::size_t blockSize = 0;
    std::array<std::string_view, slotCount> slots{};
    std::map<std::tuple<int, int, int>, std::string_view> beyond;
    // The pen's changes made so far, by the numbers of their two looks;
    // one that finds its place taken is made again each time, in scratch.
    struct KeptChange {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::string_view bytes;  // null where none is kept here
    };
    std::array<KeptChange, std::size_t{1} << changeSlotBits> changes{};
    std::string scratch;
};

// Makes the strings of the terminal's entry ready.
void prepareStrings(TerminalStrings& strings, const Capabilities& terminfo);

// Keeps a string made for the terminal where it stays, with the others.
std::string_view keepString(TerminalStrings& strings, const std::string& bytes);

// A terminfo string as the terminal takes it, padding removed (never
// waited for); "" for none.
std::string capabilityBytes(const char* capability);

// The slot that keeps a string of these parameters; null where they are
// out of the slots' range.
inline std::string_view* slotOf(TerminalStrings& strings, Formatted which,
                                int first, int second)
{
    const SlotRange& range = slotRanges[static_cast<int>(which)];
    if (first < 0 || first >= range.firstCount || second < 0 ||
        second >= range.secondCount)
        return nullptr;
    return &strings.slots[static_cast<std::size_t>(
        range.start + first * range.secondCount + second)];
}

// Makes a string with its parameters filled in, and keeps it where its
// parameters are in the slots' range.
std::string_view makeFormatted(TerminalStrings& strings,
                               const Capabilities& terminfo, Formatted which,
                               int first, int second);

// A string with its parameters filled in; "" where the terminal has none.
inline std::string_view formatted(TerminalStrings& strings,
                                  const Capabilities& terminfo,
                                  Formatted which, int first, int second = 0)
{
    if (const std::string_view* kept = slotOf(strings, which, first, second);
        kept != nullptr && kept->data() != nullptr)
        return *kept;
    return makeFormatted(strings, terminfo, which, first, second);
}

// Whether going from one look to the other needs the plain look first
// (bold and reverse have no string of their own to leave them).
bool needsPlainFirst(const std::optional<Look>& from, const Look& to);

// A look as a number, its bytes; 0 is none.
inline std::uint64_t lookNumber(const Look& look)
{
    static_assert(std::has_unique_object_representations_v<Look> &&
                  sizeof(Look) < sizeof(std::uint64_t));
    std::uint64_t number = 0;
    std::memcpy(&number, &look, sizeof look);
    return number | std::uint64_t{1} << 63;
}

inline std::size_t changeSlot(std::uint64_t from, std::uint64_t to)
{
    return static_cast<std::size_t>(((from * 31 + to) * 0x9E3779B97F4A7C15u) >>
                                    (64 - changeSlotBits));
}

// Makes the bytes of a pen's change, and keeps them where their slot is
// free; valid until the next change is asked for.
std::string_view makeLookChange(TerminalStrings& strings,
                                const Capabilities& terminfo,
                                const std::optional<Look>& from, const Look& to,
                                std::uint64_t fromNumber, std::uint64_t toNumber);

// The bytes that turn the pen from what it is into the wanted look; valid
// until the next change is asked for.
inline std::string_view lookChange(TerminalStrings& strings,
                                   const Capabilities& terminfo,
                                   const std::optional<Look>& from,
                                   const Look& to)
{
    const std::uint64_t fromNumber = from ? lookNumber(*from) : 0;
    const std::uint64_t toNumber = lookNumber(to);
    if (fromNumber == toNumber)
        return {};
    const auto& kept = strings.changes[changeSlot(fromNumber, toNumber)];
    if (kept.bytes.data() != nullptr && kept.from == fromNumber &&
        kept.to == toNumber)
        return kept.bytes;
    return makeLookChange(strings, terminfo, from, to, fromNumber, toNumber);
}
