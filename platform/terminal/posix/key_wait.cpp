#include "key_wait.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "retry.h"
#include "session.h"

namespace {

// Long enough to tell a lone Escape from the start of a key's sequence sent
// in one piece, short enough that Escape answers at once.
constexpr timeval escapeWait{0, 20 * 1000};

// Once Escape and '[' are in, a control sequence has begun: no key is an
// Escape followed so soon by '[', and the sequence may be a paste's start
// mark, whose bytes a slow link may space out. It is awaited whole;
// rxvt puts one more Escape before it for Alt.
const timeval* waitForRestOf(std::string_view started)
{
    if (started.substr(0, 2) == "\033\033")
        started.remove_prefix(1);
    return started.substr(0, 2) == "\033[" ? nullptr : &escapeWait;
}

// A keyboard that reports bytes to read and then has none this many times in
// a row is taken as gone, rather than waited on for ever.
constexpr int emptyReadsAtMost = 50;

enum class Wait { input, timedOut, signalled, gone };

// Waits for bytes from the keyboard, or for signals to be noted, at most
// the time given; with none, for as long as it takes. select, not poll:
// macOS's poll does not take terminal devices.
Wait waitForInput(const timeval* limit)
{
    int emptyReads = 0;
    const int keyboard = session.keyboard;
    for (;;) {
        const int signals = signalsNoted();
        fd_set watched;
        FD_ZERO(&watched);
        FD_SET(keyboard, &watched);
        FD_SET(signals, &watched);
        timeval wait = limit ? *limit : timeval{};  // select may change it
        const int ready = retryInterrupted([&] {
            return select(std::max(keyboard, signals) + 1, &watched, nullptr,
                          nullptr, limit ? &wait : nullptr);
        });
        if (ready < 0)
            return Wait::gone;
        if (ready == 0)
            return Wait::timedOut;
        // A signal that came with the keys is acted on before them.
        if (FD_ISSET(signals, &watched) || session.signals.noted)
            return Wait::signalled;
        if (FD_ISSET(keyboard, &watched)) {
            char buffer[256];
            const ssize_t got = read(keyboard, buffer, sizeof buffer);
            if (got > 0) {
                session.keyBytes.append(buffer, static_cast<std::size_t>(got));
                return Wait::input;
            }
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                return Wait::gone;
            // Nothing to read: the terminal may drop what was typed when
            // Ctrl-C comes, and a hung-up one reads as empty for ever.
            if (++emptyReads > emptyReadsAtMost)
                return Wait::gone;
        }
    }
}

}  // namespace

Input nextInput()
{
    for (;;) {
        if (!session.keyBytes.empty())
            session.keyBytes.erase(
                0, skipPaste(session.keyBytes, session.inPaste));
        if (!session.keyBytes.empty() && !session.inPaste) {
            const DecodedKey key =
                decodeKey(session.keyBytes, true, session.keyStrings);
            if (key.length > 0) {
                session.keyBytes.erase(0, key.length);
                return {Input::Kind::key, key.code};
            }
            // The start of a key: the rest comes at once, or this is all.
            const Wait more = waitForInput(waitForRestOf(session.keyBytes));
            if (more == Wait::input)
                continue;
            if (more == Wait::signalled)
                return {Input::Kind::signalled};
            const DecodedKey whole =
                decodeKey(session.keyBytes, false, session.keyStrings);
            session.keyBytes.erase(0, whole.length);
            return {Input::Kind::key, whole.code};
        }
        const Wait wait = waitForInput(nullptr);
        if (wait == Wait::signalled)
            return {Input::Kind::signalled};
        if (wait == Wait::gone)
            return {};
    }
}

void dropKeyInput()
{
    session.keyBytes.clear();
    session.inPaste = false;
}

std::string answerBytesWithoutMarks(std::string_view read, bool moreMayCome,
                                    std::string& heldBack)
{
    return withoutPasteMarks(read, session.inPaste, moreMayCome, heldBack);
}

void takeOverFromQuestions(const std::string& heldBack)
{
    session.keyBytes.insert(0, heldBack);
}

std::string readWhatIsWaiting(int keyboard)
{
    std::string waiting;
    char buffer[256];
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(keyboard, &readable);
        timeval now{};
        if (retryInterrupted([&] {
                return select(keyboard + 1, &readable, nullptr, nullptr, &now);
            }) <= 0)
            break;
        const ssize_t got = retryInterrupted(
            [&] { return read(keyboard, buffer, sizeof buffer); });
        if (got <= 0)
            break;
        waiting.append(buffer, static_cast<std::size_t>(got));
    }
    return waiting;
}

void dropTypedAhead()
{
    if (!session.shellModes)
        return;
    std::string typed = std::move(session.keyBytes);
    typed += readWhatIsWaiting(session.keyboard);
    // Only what a paste still to come needs is kept: whether one is open,
    // and a mark that has begun to arrive.
    withoutPasteMarks(typed, session.inPaste, true, session.keyBytes);
}
