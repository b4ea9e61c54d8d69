// The system's random source is chosen when the program is built:
// getentropy, the BSDs' arc4random_buf, or /dev/urandom.

// getentropy is newer than the POSIX of 2008: asked for by name.
#if defined(GLISK_HAVE_GETENTROPY) && !defined(_DEFAULT_SOURCE)
#define _DEFAULT_SOURCE
#endif
#if defined(GLISK_HAVE_GETENTROPY) && defined(__APPLE__)
#include <sys/random.h>
#endif
#include "random_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t randomBytes = 8;

bool fillRandom(unsigned char* bytes, std::size_t count)
{
#if defined(GLISK_HAVE_GETENTROPY)
    return getentropy(bytes, count) == 0;
#elif defined(GLISK_HAVE_ARC4RANDOM_BUF)
    // Ends the program where the system has no random bytes to give:
    // getentropy, which says so instead, comes first.
    arc4random_buf(bytes, count);
    return true;
#else
    const int source = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    std::size_t got = 0;
    while (got < count) {
        const ssize_t read_ = read(source, bytes + got, count - got);
        if (read_ <= 0)
            break;
        got += static_cast<std::size_t>(read_);
    }
    close(source);
    return got == count;
#endif
}

}  // namespace

std::string randomName()
{
    unsigned char bytes[randomBytes] = {};
    if (!fillRandom(bytes, sizeof bytes)) {
        // No random source: a name from the stack's place is still hard to
        // guess, and the file is created exclusively all the same.
        const auto mixed = reinterpret_cast<std::uintptr_t>(&bytes) ^
                           static_cast<std::uintptr_t>(std::rand());
        for (std::size_t at = 0; at < sizeof bytes; ++at)
            bytes[at] = static_cast<unsigned char>(mixed >> (at * 8));
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (const unsigned char byte : bytes) {
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    return name;
}
