// Names no one else can guess, from the system's source of random bytes.
#pragma once

#include <string>

// Sixteen hexadecimal digits.
std::string randomName();
