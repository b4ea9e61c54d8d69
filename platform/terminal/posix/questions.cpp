#include "questions.h"

#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <utility>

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

void show(const std::string& shown)
{
    writeAll(session.screen, shown.data(), shown.size());
}

// What was typed while the terminal had other modes than the questions'
// (the shell's, before the questions or during a stop), read as those
// modes took it: in lines, a line was edited, and Linux keeps a Ctrl-D as
// a NUL, which is taken for it here (a NUL typed then, with Ctrl-Space,
// ends the input too, rather than leave it waiting for an end that came);
// echoed, its whole lines are not shown again. A line begun is the
// answer's start, shown after the question. Typed neither in lines nor
// echoed, it is read as typed at the question.
void takeTypedBefore(const termios& meanwhile)
{
    const bool inLines = (meanwhile.c_lflag & ICANON) != 0;
    const bool echoed = (meanwhile.c_lflag & ECHO) != 0;
    if (!inLines && !echoed)
        return;
    std::string typed = readWhatIsWaiting(STDIN_FILENO);
    Asking& asking = session.asking;
    std::string lineEnds = "\r\n";
    if (inLines && asking.keys.end >= 0) {
        const auto end = static_cast<char>(asking.keys.end);
        std::replace(typed.begin(), typed.end(), '\0', end);
        lineEnds += end;
    }
    const std::size_t lineBegun = typed.find_last_of(lineEnds) + 1;
    // The lines end in their line ends: no mark is cut there.
    std::string noneCut;
    const std::string shown = editAnswerLine(
        asking.line,
        answerBytesWithoutMarks(typed.substr(0, lineBegun), true, noneCut),
        asking.keys);
    if (!echoed)
        show(shown);
    asking.typedBefore += typed.substr(lineBegun);
}

// Asking again after a stop: meanwhile the terminal had the modes it has
// now, the shell's after Ctrl-Z, whatever a shell set after a stop from
// outside.
void askAgain()
{
    termios meanwhile{};
    const bool known = retryInterrupted([&] {
        return tcgetattr(session.keyboard, &meanwhile);
    }) == 0;
    enterAsking();
    if (known)
        takeTypedBefore(meanwhile);
}

// The signals noted while asking, acted on where the answers are waited
// for. Ctrl-Z: the shell gets its terminal as it was, and at fg the
// question is asked again, on the line the shell left, with what was typed
// of the answer. A stop from outside: the questions' modes again, what was
// typed kept. A signal that ends the program: the terminal as it was
// first.
void suspendAsking()
{
    leaveAsking();
    stopAsCtrlZDoes();
    askAgain();
    const Asking& asking = session.asking;
    if (session.screen == STDOUT_FILENO)
        show("\r" + asking.question +
             (asking.keys.echo ? shownAs(asking.line.typed) : ""));
}

void keepSize() {}

constexpr SignalActions askingSignals{keepSize, suspendAsking, askAgain,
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

// The shell's modes, but that the answers come byte by byte, unechoed:
// the signal keys stay the terminal's.
termios answerModes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

LineKeys lineKeys(const termios& modes)
{
    const auto key = [&](int index) {
        const cc_t set = modes.c_cc[index];
        return set == static_cast<cc_t>(_POSIX_VDISABLE) ? -1 : int{set};
    };
    LineKeys keys;
    keys.erase = key(VERASE);
    keys.kill = key(VKILL);
#if defined(VWERASE)
    keys.wordErase = key(VWERASE);
#endif
    keys.end = key(VEOF);
    keys.echo = (modes.c_lflag & ECHO) != 0;
    keys.lineFeedEndsLine = (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
    return keys;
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
    asking.modes = answerModes(*session.shellModes);
    asking.keys = lineKeys(*session.shellModes);
    catchSessionSignals();
    catchCrashesWhileAsking(true);
    enterAsking();
    takeTypedBefore(*session.shellModes);
    asking.active = true;
    return true;
}

std::size_t readAnswerBytes(char* buffer, std::size_t size)
{
    Asking& asking = session.asking;
    std::deque<std::string>& ready = asking.line.ready;
    while (ready.empty()) {
        // The line begun before the question first, then the terminal.
        const bool begunBefore = !asking.typedBefore.empty();
        std::string read = std::move(asking.heldBack);
        read += std::exchange(asking.typedBefore, "");
        bool ended = false;
        if (!begunBefore) {
            const std::size_t kept = read.size();
            read.resize(kept + size);
            const ssize_t got = !waitForAnswer() ? -1 : retryInterrupted([&] {
                return ::read(STDIN_FILENO, read.data() + kept, size);
            });
            ended = got <= 0;
            read.resize(kept + (ended ? 0 : static_cast<std::size_t>(got)));
        }
        // A read that ends with a mark's start came from input longer than
        // the buffer, whose rest is there to be read.
        const std::string given =
            answerBytesWithoutMarks(read, !ended, asking.heldBack);
        show(editAnswerLine(asking.line, given, asking.keys));
        if (ended) {
            // The end of the input, once read, stays the end, as it does for
            // stdio: a terminal gives it once, and would be waited on again.
            if (!asking.line.typed.empty())
                ready.push_back(std::exchange(asking.line.typed, ""));
            ready.emplace_back();
        }
    }
    std::string& first = ready.front();
    const std::size_t given = std::min(size, first.size());
    std::memcpy(buffer, first.data(), given);
    first.erase(0, given);
    if (given > 0 && first.empty())
        ready.pop_front();
    return given;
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
    // Shown already, before the question: typed ahead, or read with the
    // answer before.
    return askedOnTheScreen() && !session.asking.line.ready.empty();
}

void stopAskingOnTerminal(bool editingFollows)
{
    Asking& asking = session.asking;
    if (!asking.active)
        return;
    // A mark begun is the keys' to finish; what was typed past the answers
    // goes, as the keys typed before the editing screen do.
    takeOverFromQuestions(asking.heldBack);
    asking.heldBack.clear();
    asking.line = {};
    asking.typedBefore.clear();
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
