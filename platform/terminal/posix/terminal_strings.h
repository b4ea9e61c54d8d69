// The terminal's strings as the renderer sends them: terminfo's strings
// with their padding cut out and their parameters filled in, and the bytes
// that change the pen's look.
#pragma once

#include <optional>
#include <string>

#include "renderer.h"

// A terminfo string with its parameters filled in; "" for none.
const std::string& formattedCapability(const char* sequence, int first,
                                       int second = 0);

// Whether going from one look to the other needs the plain look first
// (bold and reverse have no string of their own to leave them).
bool needsPlainFirst(const std::optional<Look>& from, const Look& to);
// The bytes that turn the pen from what it is into the wanted look.
std::string lookChange(const Capabilities& terminfo,
                       const std::optional<Look>& from, const Look& to);
