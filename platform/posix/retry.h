// System calls that a signal can interrupt, called again until they are
// not: the program's signal handlers only note the signal.
#pragma once

#include <cerrno>

template <typename Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}
