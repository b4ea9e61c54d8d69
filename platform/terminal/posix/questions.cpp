#include "questions.h"

#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>

#include "key_wait.h"
#include "retry.h"
#include "session.h"
#include "signals.h"
#include "terminal_modes.h"

namespace {

void enterAsking()
{
    retryInterrupted([] {
        return tcsetattr(session.keyboard, TCSANOW, &session.asking.modes);
    });
    writeAll(session.screen, session.asking.markingOn.data(),
             session.asking.markingOn.size());
}

void leaveAsking()
{
    writeAll(session.screen, session.asking.markingOff.data(),
             session.asking.markingOff.size());
    retryInterrupted([] {
        return tcsetattr(session.keyboard, TCSANOW, &*session.shellModes);
    });
}

// A crash while asking: the terminal as it was, then the end by the signal
// itself (the handler was reset on entry). Only here is a signal acted on
// in its handler: after a fault the program cannot go on to where it waits.
void leaveAndCrash(int signalNumber)
{
    leaveAsking();
    raise(signalNumber);
}

void catchCrashesWhileAsking(bool catching)
{
    for (const int signalNumber : signalsThatEnd())
        if (isCrashSignal(signalNumber) && !ignoredByTheShell(signalNumber))
            setHandler(signalNumber, catching ? leaveAndCrash : SIG_DFL,
                       SA_RESETHAND | SA_NODEFER);
}

// The signals noted while asking, acted on where the answers are waited
// for. Ctrl-Z: the shell gets its terminal as it was, and at fg the
// question is asked again, on the line the shell left (what was typed of
// the answer went with the suspend key). A stop from outside: the
// questions' modes again, what was typed kept. A signal that ends the
// program: the terminal as it was first.
void suspendAsking()
{
    leaveAsking();
    stopAsCtrlZDoes();
    enterAsking();
    if (session.screen == STDOUT_FILENO) {
        const std::string again = "\r" + session.asking.question;
        writeAll(STDOUT_FILENO, again.data(), again.size());
    }
}

void keepSize() {}

constexpr SignalActions askingSignals{keepSize, suspendAsking, enterAsking,
                                      leaveAsking};

// Waits until an answer's bytes can be read, acting on the signals noted
// meanwhile; false where the input cannot be waited on.
bool waitForAnswer()
{
    const int signals = signalsNoted();
    for (;;) {
        fd_set watched;
        FD_ZERO(&watched);
        FD_SET(STDIN_FILENO, &watched);
        FD_SET(signals, &watched);
        const int ready = retryInterrupted([&] {
            return select(std::max(STDIN_FILENO, signals) + 1, &watched,
                          nullptr, nullptr, nullptr);
        });
        if (ready < 0)
            return false;
        if (FD_ISSET(signals, &watched) || session.signals.noted) {
            actOnNotedSignals(askingSignals);
            continue;
        }
        return true;
    }
}

}  // namespace

bool startAskingOnTerminal()
{
    if (!isatty(STDIN_FILENO) || session.keyboard != STDIN_FILENO)
        return false;
    readTerminalModes();
    Asking& asking = session.asking;
    std::tie(asking.markingOn, asking.markingOff) = pasteMarkingBytes();
    if (asking.markingOn.empty() || asking.markingOff.empty() ||
        !saveShellModes())
        return false;
    // The marks, echoed, are the terminal's own strings, which it shows as
    // nothing; written as ^[ they would show.
    asking.modes = *session.shellModes;
#if defined(ECHOCTL)
    asking.modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
#endif
    catchSessionSignals();
    catchCrashesWhileAsking(true);
    enterAsking();
    asking.active = true;
    return true;
}

std::size_t readAnswerBytes(char* buffer, std::size_t size)
{
    for (;;) {
        Asking& asking = session.asking;
        std::string read = std::move(asking.heldBack);
        const std::size_t kept = read.size();
        read.resize(size > kept ? size : kept);
        const ssize_t got =
            asking.inputEnded || !waitForAnswer()
                ? 0
                : retryInterrupted([&] {
                      return ::read(STDIN_FILENO, read.data() + kept,
                                    read.size() - kept);
                  });
        const bool more = got > 0;
        asking.inputEnded = !more;
        read.resize(kept + (more ? static_cast<std::size_t>(got) : 0));
        if (!more && read.empty())
            return 0;
        // A read that ends with a mark's start came from a line longer than
        // the buffer, whose rest is there to be read.
        const std::string given =
            answerBytesWithoutMarks(read, more, asking.heldBack);
        if (!given.empty()) {
            std::memcpy(buffer, given.data(), given.size());
            return given.size();
        }
    }
}

void noteQuestion(const std::string& question)
{
    session.asking.question = question;
}

namespace {

// The answers typed at the terminal the questions show on, where the
// terminal's echo stands beside them (not with the questions in a file).
bool askedOnTheScreen()
{
    return session.asking.active && session.screen == STDOUT_FILENO;
}

}  // namespace

bool inputEndLeavesLineOpenOnTerminal()
{
    return askedOnTheScreen();
}

bool answerLineWaitingOnTerminal()
{
    if (!askedOnTheScreen())
        return false;
    // Asked in lines: the terminal has something to read only once a line
    // end is in.
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(STDIN_FILENO, &waiting);
    timeval now{};
    return retryInterrupted([&] {
               return select(STDIN_FILENO + 1, &waiting, nullptr, nullptr,
                             &now);
           }) > 0;
}

void stopAskingOnTerminal(bool editingFollows)
{
    Asking& asking = session.asking;
    if (!asking.active)
        return;
    // A mark begun is the keys' to finish.
    takeOverFromQuestions(asking.heldBack);
    asking.heldBack.clear();
    asking.active = false;
    // The editing screen marks pastes too: the terminal goes on marking
    // them, and the signals stay noted, for the screen to act on, and the
    // crash handler until the screen's own takes its place. The keys go
    // unechoed from now on: the rest of a paste still coming (its end mark
    // among it) would stand on the screen.
    if (editingFollows) {
        setEditingModes();
        return;
    }
    leaveAsking();
    catchCrashesWhileAsking(false);
    releaseSessionSignals();
}
