// System calls that a signal can interrupt, called again until they are
// not: the program's signal handlers only note the signal, to be acted on
// where it waits (a crash's alone acts in its handler, and ends it).
#pragma once

#include <cerrno>

#include <unistd.h>

#include <cstddef>

template <typename Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

// Writes the bytes whole, as far as the descriptor takes them;
// async-signal-safe, for the handlers that give the terminal back.
inline void writeAll(int descriptor, const char* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = retryInterrupted(
            [&] { return write(descriptor, bytes + done, length - done); });
        if (written <= 0)
            return;  // the terminal is gone
        done += static_cast<std::size_t>(written);
    }
}
