// What the terminal is, decided from what its entry says it does.
#include "terminal_kind.h"

#include <cstring>

#include "terminfo.h"

bool speaksControlSequences()
{
    constexpr unsigned char eightBitIntroducer = 0x9B;
    const char* address = terminfoString("cup");
    return address != nullptr &&
           (std::strncmp(address, "\033[", 2) == 0 ||
            static_cast<unsigned char>(address[0]) == eightBitIntroducer);
}
