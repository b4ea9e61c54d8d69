// How the terminal is sent each byte character the editor draws.
#pragma once

#include "renderer.h"

// Works out each byte character's bytes for the renderer's terminal and
// locale, and whether they are of the line-drawing set.
void prepareGlyphs(Renderer& renderer);
