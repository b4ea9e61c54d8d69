#include "crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "retry.h"
#include "signals.h"

namespace {

char restoreBytes[512];
std::size_t restoreLength = 0;
int restoreScreen = -1;
int restoreKeyboard = -1;
termios restoreModes{};
bool restoreModesKnown = false;
volatile sig_atomic_t terminalHeld = static_cast<int>(TerminalHeld::no);

// A stack of its own, so that a stack overflow can still be handled.
alignas(16) char crashStack[64 * 1024];

void restoreAndDie(int signalNumber)
{
    const auto held = static_cast<TerminalHeld>(terminalHeld);
    terminalHeld = static_cast<int>(TerminalHeld::no);
    if (held == TerminalHeld::modesAndScreen) {
        writeAll(restoreScreen, restoreBytes, restoreLength);
    }
    if (held != TerminalHeld::no && restoreModesKnown)
        tcsetattr(restoreKeyboard, TCSANOW, &restoreModes);
    // The handler was reset to the default on entry and the signal is not
    // held back in it: this ends the program with the crash's own status.
    raise(signalNumber);
}

}  // namespace

void prepareCrashRestore(const std::string& bytes, int screen, int keyboard,
                         const termios* shellModes)
{
    restoreScreen = screen;
    restoreKeyboard = keyboard;
    restoreLength = bytes.size() < sizeof restoreBytes ? bytes.size()
                                                       : sizeof restoreBytes;
    std::memcpy(restoreBytes, bytes.data(), restoreLength);
    restoreModesKnown = shellModes != nullptr;
    if (shellModes != nullptr)
        restoreModes = *shellModes;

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

void holdTerminalAtCrash(TerminalHeld held)
{
    terminalHeld = static_cast<int>(held);
}
