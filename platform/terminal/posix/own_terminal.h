// The terminal that is the editor's own: the controlling terminal of its
// session. A terminal that is not the session's (the editor started with
// setsid, standard input a terminal all the same) is the shell's too,
// which would read the same keys, and its Ctrl-C would not reach the
// editor: none is taken.
#pragma once

// The keys come only from the controlling terminal: through standard input
// where it is that very terminal, else opened anew; false where there is
// none (errno says why).
bool findKeyboard();
// The picture goes to standard output where it is the controlling
// terminal, else (the output sent to a file) to it, where the keys are.
bool findScreen();

// A terminal left non-blocking by an earlier program reads as empty at
// once; the editor, like the shell, waits on it.
void makeBlocking(int descriptor);
