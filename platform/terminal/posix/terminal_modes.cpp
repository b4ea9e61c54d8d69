#include "terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "crash.h"
#include "retry.h"
#include "session.h"
#include "terminfo.h"

namespace {

struct ModeRow {
    const char* enter;  // terminfo's names of the strings
    const char* leave;  // null where the mode has nothing to undo
    // Entered only once the editor asks for it; else at every take.
    std::optional<RequestedMode> onRequest = {};
    // xterm's strings, for a terminal of its family whose entry lacks them.
    const char* xtermEnter = nullptr;
    const char* xtermLeave = nullptr;
};

// In the order they are entered; they are left the other way round.
constexpr std::array terminalModes{
    ModeRow{"smcup", "rmcup"},  // the alternate screen
    ModeRow{"enacs", nullptr},  // the line-drawing set made ready
    ModeRow{"smkx", "rmkx"},    // the keypad's application mode
    ModeRow{"civis", "cnorm", RequestedMode::hiddenCursor},
    // Pastes marked, so that pasted text is not taken for keys.
    ModeRow{"BE", "BD", {}, "\033[?2004h", "\033[?2004l"},
};

std::size_t rowOf(RequestedMode mode)
{
    std::size_t row = 0;
    while (terminalModes[row].onRequest != mode)
        ++row;
    return row;
}

struct ModeBytes {
    std::string enter;
    std::string leave;
};
std::array<ModeBytes, terminalModes.size()> modeBytes;
std::array<bool, terminalModes.size()> requested{};

bool entersOnTake(std::size_t row)
{
    return !terminalModes[row].onRequest || requested[row];
}

}  // namespace

void readTerminalModes()
{
    for (std::size_t row = 0; row < terminalModes.size(); ++row) {
        const ModeRow& mode = terminalModes[row];
        ModeBytes& bytes = modeBytes[row];
        bytes.enter = capabilityBytes(terminfoString(mode.enter));
        if (mode.leave != nullptr)
            bytes.leave = capabilityBytes(terminfoString(mode.leave));
        if (bytes.enter.empty() && mode.xtermEnter != nullptr &&
            isOfXtermsFamily()) {
            bytes.enter = mode.xtermEnter;
            bytes.leave = mode.xtermLeave;
        }
    }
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
    session.state = SessionState::taken;
    holdTerminalAtCrash(TerminalHeld::modes);
    for (std::size_t row = 0; row < terminalModes.size(); ++row)
        if (entersOnTake(row))
            renderer.output += modeBytes[row].enter;
    readTerminalSize();
    forgetTerminal(renderer);
}

void enterRequestedMode(RequestedMode mode)
{
    const std::size_t row = rowOf(mode);
    requested[row] = true;
    if (session.state == SessionState::taken)
        renderer.output += modeBytes[row].enter;
}

std::pair<std::string, std::string> pasteMarkingBytes()
{
    std::size_t row = 0;
    while (std::string_view(terminalModes[row].enter) != "BE")
        ++row;
    return {modeBytes[row].enter, modeBytes[row].leave};
}

bool hasAlternateScreen()
{
    std::size_t row = 0;
    while (std::string_view(terminalModes[row].enter) != "smcup")
        ++row;
    return !modeBytes[row].enter.empty();
}

bool terminalCursorShows()
{
    const std::size_t row = rowOf(RequestedMode::hiddenCursor);
    return requested[row] && modeBytes[row].enter.empty();
}

void giveTerminalBack()
{
    renderPlainLook(renderer);
    renderCursorMove(renderer, 0, renderer.terminalRows - 1);
    for (std::size_t row = terminalModes.size(); row-- > 0;)
        if (entersOnTake(row))
            renderer.output += modeBytes[row].leave;
    sendOutput();
    restoreShellModes();
    holdTerminalAtCrash(TerminalHeld::no);
    forgetTerminal(renderer);
}

std::string crashRestoreBytes()
{
    std::string bytes = plainLookBytes(renderer.terminfo);
    for (std::size_t row = terminalModes.size(); row-- > 0;)
        bytes += modeBytes[row].leave;
    return bytes + "\r\n";
}
