#include "crash.h"

#include <signal.h>
#include <unistd.h>

#include "retry.h"
#include "session.h"
#include "signals.h"

namespace {

// A stack of its own, so that a stack overflow can still be handled.
alignas(16) char crashStack[64 * 1024];

void restoreAndDie(int signalNumber)
{
    // Only read here: the handler was reset to the default on entry, so
    // that a second crash ends the program outright.
    if (session.state == SessionState::taken) {
        const TerminalModes& modes = session.modes;
        const std::string& bytes = modes.crashBytes[static_cast<std::size_t>(
            modes.crashBytesReady.load(std::memory_order_acquire))];
        if (session.editingShown != 0)
            writeAll(session.screen, bytes.data(), bytes.size());
        if (session.shellModes)
            tcsetattr(session.keyboard, TCSANOW, &*session.shellModes);
    }
    // The handler was reset to the default on entry and the signal is not
    // held back in it: this ends the program with the crash's own status.
    raise(signalNumber);
}

}  // namespace

void prepareCrashRestore()
{
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = restoreAndDie;
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : signalsThatEnd())
        if (isCrashSignal(signalNumber))
            sigaction(signalNumber, &action, nullptr);
}
