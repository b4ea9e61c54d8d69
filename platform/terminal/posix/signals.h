// The signals the session answers: every signal whose default action ends
// the process gives the terminal back first; a resize redraws; Ctrl-Z
// suspends; going on after any stop takes the terminal back. A handler
// only notes its signal; the key wait finds it noted, and the console acts
// on it.
#pragma once

#include <signal.h>

#include <vector>

// What a noted signal asks of the session.
enum class SignalEvent { none, resize, suspend, goOn, end };

struct NotedSignal {
    SignalEvent event = SignalEvent::none;
    int number = 0;
};

// Where signals are noted, and those caught.
struct SignalPipe {
    int read = -1;
    int write = -1;
    // Set by every note, cleared before the pipe is read: a wait that
    // found the keyboard ready may have had a signal come with its keys
    // (Ctrl-Z and the keys typed after it, in one piece), whose handler
    // ran only as the wait returned, after it looked at the pipe.
    volatile sig_atomic_t noted = 0;
    std::vector<int> caught;
};

// A handler for the signal (SIG_DFL, SIG_IGN or a function), restarting
// the calls it interrupts unless told otherwise; async-signal-safe.
void setHandler(int signalNumber, void (*handler)(int),
                int flags = SA_RESTART);
bool ignoredByTheShell(int signalNumber);
// Lets the signal do what it does by default: end or stop the program.
void raiseWithDefaultAction(int signalNumber);

// Every signal whose default action ends the process, the crash signals
// among them, as the system numbers them.
std::vector<int> signalsThatEnd();
// Raised by a fault of the program itself (or sent as one): handled on the
// spot, where no more than async-signal-safe calls may be made.
bool isCrashSignal(int signalNumber);

// Makes ready where signals are noted: the one thing the session's signals
// need that can fail (no descriptors left).
bool openSignalPipe();
// Notes the session's signals from now on (those the shell did not set to
// be ignored), and lets them act by default again.
void catchSessionSignals();
void releaseSessionSignals();

// Stops the program as Ctrl-Z does by default; once it goes on, Ctrl-Z is
// noted again.
void stopAsCtrlZDoes();

// Where noted signals can be waited for; the next one noted, none when
// there is none.
int signalsNoted();
NotedSignal nextNotedSignal();

// What the part of the program that waits does with each kind of signal.
struct SignalActions {
    void (*resize)();
    // Gives the terminal back, stops as Ctrl-Z does, takes it back.
    void (*suspend)();
    // Stopped from outside and gone on: the terminal taken back.
    void (*goOn)();
    // The terminal given back, before the program ends by the signal.
    void (*end)();
};
// Acts on every signal noted, in order. The going on after Ctrl-Z's own
// stop finds the terminal taken back already; every other one is a stop
// from outside, even one that came while the terminal was being taken
// back. A signal that ends the program ends it, by the signal itself.
void actOnNotedSignals(const SignalActions& actions);
