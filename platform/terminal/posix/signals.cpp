/*
 * Turns signals into bytes the key wait can select on. A handler only sets a flag and writes the
 * signal's number as one byte into a nonblocking pipe; actOnNotedSignals later drains the pipe
 * through nextNotedSignal and maps each byte to an event through the table below. A handler writes
 * to the pipe's write end, so openSignalPipe comes before catchSessionSignals, else the byte is
 * lost and only the flag is set. releaseSessionSignals puts back the default actions and closes
 * both ends, so the next open makes a new pipe.
 */
#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "session.h"

namespace {

// The highest signal number to look at: the last real-time signal where
// the system has them.
#if defined(SIGRTMAX)
const int highestSignal = SIGRTMAX;
#else
// Without SIGRTMAX, the numbers up to 64 are tried; isSignal drops those the system does not have.
const int highestSignal = 64;
#endif

// The session's signals besides those that end it, and what each asks.
struct SignalAction {
    int number;
    SignalEvent event;
};
// Any caught number not listed here is read back as SignalEvent::end by eventOf.
constexpr SignalAction sessionSignals[] = {
    {SIGWINCH, SignalEvent::resize},
    {SIGTSTP, SignalEvent::suspend},
    {SIGCONT, SignalEvent::goOn},
};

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
    // sigaddset fails for a number the system does not define, which tests the number without
    // touching any handler.
    return sigaddset(&set, signalNumber) == 0;
}

void noteSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Set before the write, so a wait that looked at the pipe before the byte came still finds a
    // signal noted.
    session.signals.noted = 1;
    // The pipe is nonblocking: when it is full the byte is dropped rather than the handler
    // waiting, and the flag still records the signal.
    [[maybe_unused]] auto written = write(session.signals.write, &byte, 1);
    errno = savedErrno;
}

SignalEvent eventOf(int signalNumber)
{
    for (const SignalAction& action : sessionSignals)
        if (action.number == signalNumber)
            return action.event;
    return SignalEvent::end;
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
    // The default action is put back first, and the signal unblocked, so that raise ends or stops
    // the program rather than reaching noteSignal or staying pending.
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
    SignalPipe& signals = session.signals;
    // Already open: the same pipe is kept, so calling again is harmless.
    if (signals.read >= 0)
        return true;
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    // Nonblocking, so the handler never waits and an empty pipe makes the read return at once;
    // close-on-exec keeps children from inheriting the ends.
    for (const int end : ends) {
        fcntl(end, F_SETFL, O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    signals.read = ends[0];
    signals.write = ends[1];
    return true;
}

void catchSessionSignals()
{
    if (!session.signals.caught.empty())
        return;  // since the questions
    std::vector<int> wanted;
    for (const SignalAction& action : sessionSignals)
        wanted.push_back(action.number);
    for (const int signalNumber : signalsThatEnd())
        if (!isCrashSignal(signalNumber))
            wanted.push_back(signalNumber);
    for (const int signalNumber : wanted)
        if (!ignoredByTheShell(signalNumber)) {
            setHandler(signalNumber, noteSignal);
            session.signals.caught.push_back(signalNumber);
        }
}

void releaseSessionSignals()
{
    SignalPipe& signals = session.signals;
    for (const int signalNumber : signals.caught)
        setHandler(signalNumber, SIG_DFL);
    signals.caught.clear();
    // Set to -1, so that openSignalPipe makes a new pipe next time.
    for (int* end : {&signals.read, &signals.write}) {
        close(*end);
        *end = -1;
    }
}

void stopAsCtrlZDoes()
{
    // The program stops inside raise and goes on from here after SIGCONT, whose own noted byte
    // actOnNotedSignals later absorbs.
    raiseWithDefaultAction(SIGTSTP);
    setHandler(SIGTSTP, noteSignal);
}

int signalsNoted()
{
    return session.signals.read;
}

void actOnNotedSignals(const SignalActions& actions)
{
    // Counts the goings on still due from Ctrl-Z stops acted on here: a suspend then a goOn leaves
    // 1 then 0, and goOn() is not called; a goOn with the count at 0 is a stop from outside.
    int ownGoingOn = 0;
    for (NotedSignal noted = nextNotedSignal();
         noted.event != SignalEvent::none; noted = nextNotedSignal()) {
        switch (noted.event) {
        case SignalEvent::resize:
            actions.resize();
            break;
        case SignalEvent::suspend:
            actions.suspend();
            ++ownGoingOn;
            break;
        case SignalEvent::goOn:
            if (ownGoingOn > 0)
                --ownGoingOn;
            else
                actions.goOn();
            break;
        case SignalEvent::end:
            actions.end();
            raiseWithDefaultAction(noted.number);
            // Reached only where the raised signal did not end the process; the status follows the
            // shell's 128 plus the number, 143 for SIGTERM (15).
            _exit(128 + noted.number);
        case SignalEvent::none:
            break;
        }
    }
}

NotedSignal nextNotedSignal()
{
    unsigned char byte;
    // Cleared before the read, so a signal whose byte comes after this read sets the flag again.
    session.signals.noted = 0;
    if (read(session.signals.read, &byte, 1) != 1)
        return {};
    return {eventOf(byte), byte};
}
