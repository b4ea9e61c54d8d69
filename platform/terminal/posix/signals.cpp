#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "console.h"
#include "renderer.h"
#include "retry.h"
#include "session.h"
#include "terminal_modes.h"

namespace {

// The highest signal number to look at: the last real-time signal where
// the system has them.
#if defined(SIGRTMAX)
const int highestSignal = SIGRTMAX;
#else
const int highestSignal = 64;
#endif

int signalPipe[2] = {-1, -1};  // signals are only noted here
std::vector<int> caughtSignals;

// POSIX's signals whose default action is to ignore the signal, stop or go
// on, and those no program may catch; every other signal ends the process.
bool endsTheProcess(int signalNumber)
{
    switch (signalNumber) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGKILL:
    case SIGWINCH:
#if defined(SIGINFO)
    case SIGINFO:
#endif
        return false;
    default:
        return true;
    }
}

bool isSignal(int signalNumber)
{
    sigset_t set;
    sigemptyset(&set);
    return sigaddset(&set, signalNumber) == 0;
}

void noteSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void endBySignal(int signalNumber)
{
    closeConsole();
    raiseWithDefaultAction(signalNumber);
    _exit(128 + signalNumber);
}

void repaintAll()
{
    readTerminalSize();
    forgetTerminal(renderer);
    showPicture();
}

void takeTerminalBack()
{
    takeTerminal();
    showPicture();
}

// Ctrl-Z: the terminal is given back while the program is stopped, and the
// whole picture is shown again when it goes on.
void suspend()
{
    tcflush(session.keyboard, TCIFLUSH);
    session.keyBytes.clear();
    session.inPaste = false;
    giveTerminalBack();
    session.state = SessionState::suspended;
    raiseWithDefaultAction(SIGTSTP);
    setHandler(SIGTSTP, noteSignal);
    takeTerminalBack();
}

}  // namespace

void setHandler(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

bool ignoredByTheShell(int signalNumber)
{
    struct sigaction found {};
    return sigaction(signalNumber, nullptr, &found) == 0 &&
           found.sa_handler == SIG_IGN;
}

void raiseWithDefaultAction(int signalNumber)
{
    setHandler(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
}

std::vector<int> signalsThatEnd()
{
    std::vector<int> found;
    for (int signalNumber = 1; signalNumber <= highestSignal; ++signalNumber)
        if (isSignal(signalNumber) && endsTheProcess(signalNumber))
            found.push_back(signalNumber);
    return found;
}

bool isCrashSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

bool openSignalPipe()
{
    if (signalPipe[0] >= 0)
        return true;
    if (pipe(signalPipe) != 0)
        return false;
    for (const int end : signalPipe) {
        fcntl(end, F_SETFL, O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void catchSessionSignals()
{
    std::vector<int> wanted{SIGWINCH, SIGTSTP, SIGCONT};
    for (const int signalNumber : signalsThatEnd())
        if (!isCrashSignal(signalNumber))
            wanted.push_back(signalNumber);
    for (const int signalNumber : wanted)
        if (!ignoredByTheShell(signalNumber)) {
            setHandler(signalNumber, noteSignal);
            caughtSignals.push_back(signalNumber);
        }
}

void releaseSessionSignals()
{
    for (const int signalNumber : caughtSignals)
        setHandler(signalNumber, SIG_DFL);
    caughtSignals.clear();
    for (int& end : signalPipe) {
        close(end);
        end = -1;
    }
}

int signalsNoted()
{
    return signalPipe[0];
}

void actOnSignals()
{
    // The going on after Ctrl-Z's own stop finds the terminal taken back
    // already; every other one is a stop from outside, even one that came
    // while the terminal was being taken back or a picture drawn.
    int ownGoingOn = 0;
    unsigned char byte;
    while (read(signalPipe[0], &byte, 1) == 1) {
        if (byte == SIGWINCH) {
            repaintAll();
        } else if (byte == SIGTSTP) {
            suspend();
            ++ownGoingOn;
        } else if (byte == SIGCONT) {
            // Stopped from outside (kill -STOP, a debugger): the shell may
            // have set its own modes meanwhile, and drawn over the screen,
            // even over half a picture. What was typed is kept.
            if (ownGoingOn > 0)
                --ownGoingOn;
            else
                takeTerminalBack();
        } else {
            endBySignal(byte);
        }
    }
}
