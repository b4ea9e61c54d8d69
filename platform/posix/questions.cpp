#include "questions.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "retry.h"
#include "session.h"
#include "signals.h"
#include "terminal_modes.h"

namespace {

// For the signal handlers, made ready before they can run.
char markingOn[32];
std::size_t markingOnLength = 0;
char markingOff[32];
std::size_t markingOffLength = 0;
termios shellModes{};
termios askingModes{};
bool asking = false;

void writeAll(const char* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = retryInterrupted(
            [&] { return write(session.screen, bytes + done, length - done); });
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

void enterAsking()
{
    retryInterrupted(
        [] { return tcsetattr(session.keyboard, TCSANOW, &askingModes); });
    writeAll(markingOn, markingOnLength);
}

void leaveAsking()
{
    writeAll(markingOff, markingOffLength);
    retryInterrupted(
        [] { return tcsetattr(session.keyboard, TCSANOW, &shellModes); });
}

void setAction(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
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
    setAction(SIGTSTP, SIG_DFL, 0);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);
    setAction(SIGTSTP, leaveWhileStopped, SA_RESTART);
    enterAsking();
    errno = savedErrno;
}

bool ignoredByTheShell(int signalNumber)
{
    struct sigaction found {};
    return sigaction(signalNumber, nullptr, &found) == 0 &&
           found.sa_handler == SIG_IGN;
}

void catchWhileAsking(bool catching)
{
    for (const int signalNumber : signalsThatEnd())
        if (!ignoredByTheShell(signalNumber))
            setAction(signalNumber, catching ? leaveAndEnd : SIG_DFL,
                      SA_RESETHAND | SA_NODEFER);
    if (!ignoredByTheShell(SIGTSTP))
        setAction(SIGTSTP, catching ? leaveWhileStopped : SIG_DFL,
                  SA_RESTART);
}

// Standard input as the terminal gives it, less the marks around pastes;
// whether a paste is open is noted for the keys that follow the answers.
// A mark cut by the end of a read is held back until it is whole.
struct PasteMarksTakenOut : std::streambuf {
    std::string read;
    std::string given;

    int_type underflow() override
    {
        for (;;) {
            char buffer[512];
            const ssize_t got = retryInterrupted(
                [&] { return ::read(STDIN_FILENO, buffer, sizeof buffer); });
            if (got <= 0 && read.empty())
                return traits_type::eof();
            read.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
            given.clear();
            std::size_t at = 0;
            for (;;) {
                const std::string_view mark =
                    session.inPaste ? pasteEnd : pasteStart;
                const auto found = read.find(mark, at);
                given.append(read, at, found == std::string::npos
                                           ? std::string::npos
                                           : found - at);
                if (found == std::string::npos)
                    break;
                session.inPaste = !session.inPaste;
                at = found + mark.size();
            }
            // Of what is left after the last whole mark, a mark's start is
            // held back, unless the input has ended.
            std::size_t held = 0;
            const std::string_view mark = session.inPaste ? pasteEnd : pasteStart;
            if (got > 0)
                for (held = std::min(mark.size() - 1, given.size()); held > 0;
                     --held)
                    if (given.compare(given.size() - held, held, mark, 0,
                                      held) == 0)
                        break;
            read = given.substr(given.size() - held);
            given.resize(given.size() - held);
            if (!given.empty()) {
                setg(given.data(), given.data(), given.data() + given.size());
                return traits_type::to_int_type(given[0]);
            }
        }
    }
};

PasteMarksTakenOut pasteMarksTakenOut;
std::istream answers(&pasteMarksTakenOut);

}  // namespace

std::istream& startAskingOnTerminal()
{
    if (!isatty(STDIN_FILENO) || session.keyboard != STDIN_FILENO ||
        tcgetattr(session.keyboard, &shellModes) != 0)
        return std::cin;
    readTerminalModes();
    const auto [on, off] = pasteMarkingBytes();
    if (on.empty() || on.size() > sizeof markingOn ||
        off.size() > sizeof markingOff)
        return std::cin;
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
    std::cout.flush();
    catchWhileAsking(true);
    enterAsking();
    asking = true;
    answers.tie(&std::cout);
    return answers;
}

void stopAskingOnTerminal()
{
    if (!asking)
        return;
    std::cout.flush();
    leaveAsking();
    catchWhileAsking(false);
    asking = false;
}
