// The terminfo strings and flags the renderer draws with, read from the
// terminal's entry once terminfo has loaded it.
#include <curses.h>
#include <term.h>

#include <string>

#include "renderer.h"

namespace {

const char* capability(const char* name)
{
    char* value = tigetstr(const_cast<char*>(name));
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr
                                                                    : value;
}

}  // namespace

Capabilities readCapabilities()
{
    Capabilities found;
    found.clear = capability("clear");
    found.cursorAddress = capability("cup");
    found.columnAddress = capability("hpa");
    found.rowAddress = capability("vpa");
    found.left = capability("cub1");
    found.leftBy = capability("cub");
    found.rightBy = capability("cuf");
    found.upBy = capability("cuu");
    found.downBy = capability("cud");
    found.foreground = capability("setaf");
    found.background = capability("setab");
    found.plain = capability("sgr0");
    found.originalColours = capability("op");
    found.bold = capability("bold");
    found.reverse = capability("rev");
    found.lineDrawingOn = capability("smacs");
    found.lineDrawingOff = capability("rmacs");
    found.enableLineDrawing = capability("enacs");
    found.hideCursor = capability("civis");
    found.showCursor = capability("cnorm");
    found.enterFullScreen = capability("smcup");
    found.leaveFullScreen = capability("rmcup");
    found.keypadOn = capability("smkx");
    found.keypadOff = capability("rmkx");
    // acsc pairs a line-drawing name with the character that draws it;
    // '`' names the diamond. Only a printable character is drawn by every
    // terminal: a control byte (as ansi's 0x04) shows only on a PC console.
    if (const char* pairs = capability("acsc"))
        for (; pairs[0] != '\0' && pairs[1] != '\0'; pairs += 2)
            if (pairs[0] == '`' && pairs[1] > ' ' && pairs[1] < 0x7F)
                found.lineDrawingDiamond = pairs[1];
    found.plainLeavesLineDrawing =
        found.plain != nullptr && found.lineDrawingOff != nullptr &&
        capabilityBytes(found.plain).find(capabilityBytes(found.lineDrawingOff)) !=
            std::string::npos;
    const int colours = tigetnum(const_cast<char*>("colors"));
    found.colours =
        found.foreground != nullptr && found.background != nullptr ? colours
                                                                   : 0;
    found.backgroundErase = tigetflag(const_cast<char*>("bce")) > 0;
    found.lastCellScrolls = tigetflag(const_cast<char*>("am")) > 0 &&
                            tigetflag(const_cast<char*>("xenl")) <= 0;
    return found;
}

