// The terminal that is the editor's own: the controlling terminal of its
// session, where the keys come from and the picture goes.
#include "own_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "retry.h"
#include "session.h"

void makeBlocking(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) != 0)
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

namespace {

int openControllingTerminal()
{
    const int terminal = retryInterrupted(
        [] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
    if (terminal >= 0 && !isatty(terminal)) {
        close(terminal);
        return -1;
    }
    return terminal;
}

// Whether a descriptor is the controlling terminal of the editor's
// session: the system tells a terminal's foreground only to a process it
// is the controlling terminal of, and answers ENOTTY to any other.
bool isOwnTerminal(int descriptor)
{
    return isatty(descriptor) && tcgetpgrp(descriptor) != -1;
}

}  // namespace

bool findKeyboard()
{
    if (session.keyboard >= 0)
        return true;
    if (isOwnTerminal(STDIN_FILENO)) {
        session.keyboard = STDIN_FILENO;
    } else {
        session.keyboard = openControllingTerminal();
        if (session.keyboard < 0)
            return false;
        session.keyboardOpened = true;
    }
    makeBlocking(session.keyboard);
    return true;
}

bool findScreen()
{
    if (session.screen >= 0)
        return true;
    if (isOwnTerminal(STDOUT_FILENO)) {
        session.screen = STDOUT_FILENO;
    } else if (session.keyboardOpened) {
        session.screen = session.keyboard;
    } else {
        session.screen = openControllingTerminal();
        if (session.screen < 0)
            return false;
        session.screenOpened = true;
    }
    return true;
}
