/*
 * Writes the renderer's pending output to the screen terminal and reads the terminal's size.
 */
#include "terminal_output.h"

#include <sys/ioctl.h>

#include "retry.h"
#include "session.h"

void sendOutput()
{
    std::string& output = session.renderer.output;
    writeAll(session.screen, output.data(), output.size());
    output.clear();
    // Only output sent while the editing screen is taken counts as shown, so a crash undoes its
    // strings.
    if (session.state == SessionState::taken)
        session.editingShown = 1;
}

void readTerminalSize()
{
    winsize size{};
    // A failed query or a zero size keeps the size already held, 80 by 25 at first.
    if (ioctl(session.screen, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
        session.renderer.terminalRows = size.ws_row;
        session.renderer.terminalColumns = size.ws_col;
    }
}
