// framebuffer_text: text in the framebuffer's 8 x 16 cells, opaque (glyph in
// the text colour on pixel value 0), at the framebuffer's shared text position.
//
// Both writers behave as a console: "\n" goes to the first column of the next
// row, "\r" to the first column, "\t" to the next multiple of 8 columns (at
// most the last column), "\b" one column back; other control characters are
// ignored. A character past the last column first wraps to the next row; a
// row past the last scrolls the region up by one row (the top row is lost,
// the bottom row cleared). Bytes are read as UTF-8; a byte that is not part
// of a valid sequence is taken as a Latin-1 character. A character the font
// has no glyph for shows as '?' when the font has that, else blank; without
// a font (null, or empty) every cell is blank.
//
// In text mode neither writer changes the framebuffer or the text position.
#pragma once

#include <cstddef>

#include "platform/font.h"
#include "platform/framebuffer.h"

// Text of a graphics operation: within the text window, which also scrolls.
void fb_outtext(framebuffer& fb, const font* f, const char* s, std::size_t n);

// Console text: rows 1..30, columns 1..80 of the whole screen.
void fb_console_text(framebuffer& fb, const font* f, const char* s, std::size_t n);
