#include "glyphs.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "code_page_437.h"
#include "terminal_strings.h"

namespace {

void addUtf8(std::string& output, char16_t code)
{
    if (code < 0x80) {
        output += static_cast<char>(code);
    } else if (code < 0x800) {
        output += static_cast<char>(0xC0 | (code >> 6));
        output += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        output += static_cast<char>(0xE0 | (code >> 12));
        output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// How each byte character is sent: code page 437's glyph in UTF-8 where the
// terminal takes UTF-8; else a drawn glyph from the line-drawing set, or
// its plain stand-in; else the character where it is printable ASCII.
void prepareGlyphs(Renderer& renderer)
{
    const Capabilities& terminfo = renderer.terminfo;
    for (int byte = 0; byte < 256; ++byte) {
        std::string bytes;
        bool lineDrawing = false;
        if (byte == 0)
            bytes = " ";
        else if (renderer.unicodeGlyphs)
            addUtf8(bytes, codePage437[static_cast<std::size_t>(byte)]);
        else
            bytes = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
        for (std::size_t glyph = 0; glyph < std::size(drawnGlyphs); ++glyph) {
            if (renderer.unicodeGlyphs ||
                static_cast<unsigned char>(drawnGlyphs[glyph].byte) != byte)
                continue;
            lineDrawing = terminfo.lineDrawingGlyph[glyph] != 0 &&
                          terminfo.lineDrawingOn != nullptr;
            bytes = lineDrawing ? terminfo.lineDrawingGlyph[glyph]
                                : drawnGlyphs[glyph].plain;
        }
        renderer.glyphs[static_cast<std::size_t>(byte)] =
            keepString(renderer.strings, bytes);
        renderer.glyphInLineDrawing[static_cast<std::size_t>(byte)] = lineDrawing;
    }
}

