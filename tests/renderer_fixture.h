// The renderer set up with fixed terminal strings, as its tests use it.
#pragma once

#include <string>
#include <utility>

#include "renderer.h"

// An ANSI terminal as xterm-256color describes it, with and without 16
// colours.
inline Capabilities ansiTerminal(int colours)
{
    Capabilities terminal;
    terminal.clear = "\033[H\033[2J";
    terminal.cursorAddress = "\033[%i%p1%d;%p2%dH";
    terminal.columnAddress = "\033[%i%p1%dG";
    terminal.rowAddress = "\033[%i%p1%dd";
    terminal.left = "\010";
    terminal.leftBy = "\033[%p1%dD";
    terminal.rightBy = "\033[%p1%dC";
    terminal.upBy = "\033[%p1%dA";
    terminal.downBy = "\033[%p1%dB";
    terminal.foreground = colours >= 16
                              ? "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"
                              : "\033[3%p1%dm";
    terminal.background = colours >= 16
                              ? "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"
                              : "\033[4%p1%dm";
    terminal.plain = "\033[m";
    terminal.bold = "\033[1m";
    terminal.colours = colours;
    terminal.backgroundErase = true;
    return terminal;
}

inline Renderer rendererFor(const Capabilities& terminal)
{
    Renderer renderer;
    renderer.terminfo = terminal;
    renderer.unicodeGlyphs = true;
    return renderer;
}

// Draws, renders, and hands over the bytes a render wrote.
inline std::string render(Renderer& renderer)
{
    renderPicture(renderer);
    return std::exchange(renderer.output, {});
}

