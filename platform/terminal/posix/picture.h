// Drawing into the renderer's picture, which marks the cells it changes:
// only those are looked at by the next render.
#pragma once

#include <cstdint>
#include <string_view>

#include "renderer.h"

// Writes a text into the picture, going on at the start of the next row at
// a row's end; what falls outside the picture is dropped.
void drawIntoPicture(Renderer& renderer, std::string_view text, int column,
                     int row, std::uint16_t foreground,
                     std::uint16_t background);
void clearPicture(Renderer& renderer);
// After the terminal was used by others: it is cleared and drawn whole next.
void forgetTerminal(Renderer& renderer);
