#include "questions.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "retry.h"
#include "session.h"
#include "signals.h"
#include "terminal_modes.h"

namespace {

// For the signal handlers, made ready before they can run.
char markingOn[32];
std::size_t markingOnLength;
char markingOff[32];
std::size_t markingOffLength;
termios shellModes{};
termios askingModes{};
bool asking = false;

void enterAsking()
{
    retryInterrupted(
        [] { return tcsetattr(session.keyboard, TCSANOW, &askingModes); });
    writeAll(session.screen, markingOn, markingOnLength);
}

void leaveAsking()
{
    writeAll(session.screen, markingOff, markingOffLength);
    retryInterrupted(
        [] { return tcsetattr(session.keyboard, TCSANOW, &shellModes); });
}

// A signal that ends the program: the terminal as it was, then the end by
// the signal itself (the handler was reset on entry).
void leaveAndEnd(int signalNumber)
{
    leaveAsking();
    raise(signalNumber);
}

// Ctrl-Z: the shell gets its terminal as it was, and the questions theirs
// back when the program goes on.
void leaveWhileStopped(int)
{
    const int savedErrno = errno;
    leaveAsking();
    raiseWithDefaultAction(SIGTSTP);
    setHandler(SIGTSTP, leaveWhileStopped);
    enterAsking();
    errno = savedErrno;
}

void catchWhileAsking(bool catching)
{
    for (const int signalNumber : signalsThatEnd())
        if (!ignoredByTheShell(signalNumber))
            setHandler(signalNumber, catching ? leaveAndEnd : SIG_DFL,
                       SA_RESETHAND | SA_NODEFER);
    if (!ignoredByTheShell(SIGTSTP))
        setHandler(SIGTSTP, catching ? leaveWhileStopped : SIG_DFL);
}

// What was read and not yet handed on: the start of a mark cut by the end
// of a read, held back until it is whole.
std::string heldBack;
// The end of the input, once read, stays the end, as it does for stdio: a
// terminal gives it once, for Ctrl-D, and would be waited on again.
bool inputEnded = false;

}  // namespace

bool startAskingOnTerminal()
{
    if (!isatty(STDIN_FILENO) || session.keyboard != STDIN_FILENO ||
        tcgetattr(session.keyboard, &shellModes) != 0)
        return false;
    readTerminalModes();
    const auto [on, off] = pasteMarkingBytes();
    if (on.empty() || off.empty() || on.size() > sizeof markingOn ||
        off.size() > sizeof markingOff)
        return false;
    std::memcpy(markingOn, on.data(), on.size());
    markingOnLength = on.size();
    std::memcpy(markingOff, off.data(), off.size());
    markingOffLength = off.size();
    // The marks, echoed, are the terminal's own strings, which it shows as
    // nothing; written as ^[ they would show.
    askingModes = shellModes;
#if defined(ECHOCTL)
    askingModes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
#endif
    catchWhileAsking(true);
    enterAsking();
    asking = true;
    return true;
}

std::size_t readAnswerBytes(char* buffer, std::size_t size)
{
    for (;;) {
        std::string read = std::move(heldBack);
        const std::size_t kept = read.size();
        read.resize(size > kept ? size : kept);
        const ssize_t got = inputEnded ? 0 : retryInterrupted([&] {
            return ::read(STDIN_FILENO, read.data() + kept, read.size() - kept);
        });
        const bool more = got > 0;
        inputEnded = !more;
        read.resize(kept + (more ? static_cast<std::size_t>(got) : 0));
        if (!more && read.empty())
            return 0;
        // A read that ends with a mark's start came from a line longer than
        // the buffer, whose rest is there to be read.
        const std::string given =
            withoutPasteMarks(read, session.inPaste, more, heldBack);
        if (!given.empty()) {
            std::memcpy(buffer, given.data(), given.size());
            return given.size();
        }
    }
}

void stopAskingOnTerminal(bool editingFollows)
{
    if (!asking)
        return;
    // A mark begun is the keys' to finish.
    session.keyBytes.insert(0, heldBack);
    heldBack.clear();
    asking = false;
    // The editing screen marks pastes too: the terminal goes on marking
    // them, and the handlers that stop it stay until the screen's own take
    // their place; only the line settings are the shell's again, for the
    // screen to start from.
    if (editingFollows) {
        retryInterrupted(
            [] { return tcsetattr(session.keyboard, TCSANOW, &shellModes); });
        return;
    }
    leaveAsking();
    catchWhileAsking(false);
}
