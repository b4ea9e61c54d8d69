#include "terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "picture.h"
#include "retry.h"
#include "session.h"
#include "terminal_kind.h"
#include "terminal_output.h"
#include "terminfo.h"

namespace {

struct ModeRow {
    const char* enter;  // terminfo's names of the strings
    const char* leave;  // null where the mode has nothing to undo
    // Entered only once the editor asks for it; else at every take.
    std::optional<RequestedMode> onRequest = {};
    // xterm's strings, for a terminal that speaks control sequences whose
    // entry lacks them.
    const char* xtermEnter = nullptr;
    const char* xtermLeave = nullptr;
};

// In the order they are entered; they are left the other way round.
constexpr std::array<ModeRow, terminalModeCount> terminalModes{
    ModeRow{"smcup", "rmcup"},  // the alternate screen
    ModeRow{"enacs", nullptr},  // the line-drawing set made ready
    ModeRow{"smkx", "rmkx"},    // the keypad's application mode
    ModeRow{"civis", "cnorm", RequestedMode::hiddenCursor},
    // Pastes marked, so that pasted text is not taken for keys.
    ModeRow{"BE", "BD", {}, "\033[?2004h", "\033[?2004l"},
};

constexpr std::size_t rowOf(RequestedMode mode)
{
    std::size_t row = 0;
    while (terminalModes[row].onRequest != mode)
        ++row;
    return row;
}

// A control sequence that a terminal may answer: device attributes (CSI c
// in every form: st answers even the Linux console's cursor shapes,
// CSI ? 0 c) and status reports (CSI n). Its answer would come after the
// editor stopped reading, and the shell would take it for typed keys.
bool isQuery(char final)
{
    return final == 'c' || final == 'n';
}

// A mode's string without the queries in it: where a terminal that speaks
// control sequences has them in its entry, they are not sent at all.
std::string withoutQueries(const std::string& bytes)
{
    std::string kept;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.compare(at, 2, "\033[") != 0) {
            kept += bytes[at++];
            continue;
        }
        // Parameters and intermediates, then one final byte (ECMA-48).
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F)
            ++end;
        if (end < bytes.size() && !isQuery(bytes[end]))
            kept.append(bytes, at, end + 1 - at);
        at = end + 1;
    }
    return kept;
}

bool entersOnTake(std::size_t row)
{
    return !terminalModes[row].onRequest || session.modes.requested[row];
}

}  // namespace

void readTerminalModes()
{
    const bool controlSequences = speaksControlSequences();
    for (std::size_t row = 0; row < terminalModes.size(); ++row) {
        const ModeRow& mode = terminalModes[row];
        TerminalModes::Bytes& bytes = session.modes.bytes[row];
        bytes.enter = capabilityBytes(terminfoString(mode.enter));
        if (mode.leave != nullptr)
            bytes.leave = capabilityBytes(terminfoString(mode.leave));
        if (controlSequences) {
            bytes.enter = withoutQueries(bytes.enter);
            bytes.leave = withoutQueries(bytes.leave);
        }
        if (bytes.enter.empty() && mode.xtermEnter != nullptr &&
            controlSequences) {
            bytes.enter = mode.xtermEnter;
            bytes.leave = mode.xtermLeave;
        }
    }
}

bool saveShellModes()
{
    termios modes{};
    if (!session.shellModes && tcgetattr(session.keyboard, &modes) == 0)
        session.shellModes = modes;
    return session.shellModes.has_value();
}

void setEditingModes()
{
    if (!session.shellModes)
        return;
    termios modes = *session.shellModes;
    // Keys one by one, unechoed; Ctrl-C still signals, Ctrl-\ is a key
    // like any other. A read never waits: the key wait selects, so that a
    // signal always ends it.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    // Enter as CR, as the Windows console gives it; Ctrl-S and Ctrl-Q as
    // keys: flow control would stop the editor in its next write.
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    retryInterrupted(
        [&] { return tcsetattr(session.keyboard, TCSANOW, &modes); });
}

void restoreShellModes()
{
    if (!session.shellModes)
        return;
    retryInterrupted([&] {
        return tcsetattr(session.keyboard, TCSADRAIN, &*session.shellModes);
    });
}

void takeTerminal()
{
    setEditingModes();
    session.editingShown = 0;
    session.state = SessionState::taken;
    for (std::size_t row = 0; row < terminalModes.size(); ++row)
        if (entersOnTake(row))
            session.renderer.output += session.modes.bytes[row].enter;
    readTerminalSize();
    prepareCrashBytes();
    forgetTerminal(session.renderer);
}

void enterRequestedMode(RequestedMode mode)
{
    const std::size_t row = rowOf(mode);
    session.modes.requested[row] = true;
    if (session.state == SessionState::taken)
        session.renderer.output += session.modes.bytes[row].enter;
}

std::pair<std::string, std::string> pasteMarkingBytes()
{
    std::size_t row = 0;
    while (std::string_view(terminalModes[row].enter) != "BE")
        ++row;
    return {session.modes.bytes[row].enter, session.modes.bytes[row].leave};
}

bool hasAlternateScreen()
{
    std::size_t row = 0;
    while (std::string_view(terminalModes[row].enter) != "smcup")
        ++row;
    return !session.modes.bytes[row].enter.empty();
}

bool terminalCursorShows()
{
    constexpr std::size_t row = rowOf(RequestedMode::hiddenCursor);
    return session.modes.requested[row] &&
           session.modes.bytes[row].enter.empty();
}

void giveTerminalBack(SessionState after)
{
    Renderer& renderer = session.renderer;
    renderPlainLook(renderer);
    renderCursorMove(renderer, 0, renderer.terminalRows - 1);
    for (std::size_t row = terminalModes.size(); row-- > 0;)
        if (entersOnTake(row))
            renderer.output += session.modes.bytes[row].leave;
    sendOutput();
    restoreShellModes();
    session.state = after;
    session.editingShown = 0;
    forgetTerminal(renderer);
}

void prepareCrashBytes()
{
    Renderer& renderer = session.renderer;
    // As the end leaves it: on the bottom row, which, without an alternate
    // screen, is below the editing screen; the shell's text after it.
    const int bottomRow = renderer.terminalRows - 1;
    std::string bytes = plainLookBytes(renderer.terminfo) +
                        cursorAddressBytes(renderer, 0, bottomRow);
    for (std::size_t row = terminalModes.size(); row-- > 0;)
        bytes += session.modes.bytes[row].leave;
    TerminalModes& modes = session.modes;
    const int next = 1 - modes.crashBytesReady.load(std::memory_order_relaxed);
    modes.crashBytes[static_cast<std::size_t>(next)] = bytes + "\r\n";
    modes.crashBytesReady.store(next, std::memory_order_release);
}
