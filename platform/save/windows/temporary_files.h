// The save's temporary files on Windows, named as on every platform.
#pragma once

#include <string>

// Removes what saves of this file that were killed left behind.
void removeLeftovers(const std::wstring& target);
