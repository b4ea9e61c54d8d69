// What reaches the terminal from the session: the renderer's output, in
// whole writes, and the terminal's size.
#pragma once

// Writes the renderer's pending output to the terminal.
void sendOutput();
// Reads the terminal's size into the renderer.
void readTerminalSize();
