// The graphics operations of graphics/graphics.h on the screen's framebuffer,
// drawn only while something shows it (a batch run draws nothing).
#include <cstring>

#include "platform/framebuffer_text.h"
#include "platform/screen_internal.h"
#include "graphics/graphics.h"

namespace gfx {

void _setvideomode(coord mode) {
  // The window, if one may open, opens first: only then is it known whether
  // the switch is seen. Before it nothing was drawn (text mode), and the
  // switch resets every drawing state, so nothing skipped is missed.
  if (mode == mode_graphics) screen_graphics_started();
  if (screen_seen()) fb_set_video_mode(screen_fb(), mode);
}

void _clearscreen(coord area) {
  if (screen_seen()) fb_clear_screen(screen_fb(), area);
}
void _setviewport(coord x1, coord y1, coord x2, coord y2) {
  if (screen_seen()) fb_set_viewport(screen_fb(), x1, y1, x2, y2);
}
void _setbkcolor(long colour) {
  if (screen_seen()) fb_set_background(screen_fb(), colour);
}
void _setcolor(coord colour) {
  if (screen_seen()) fb_set_colour(screen_fb(), colour);
}
void _settextwindow(coord r1, coord c1, coord r2, coord c2) {
  if (screen_seen()) fb_set_text_window(screen_fb(), r1, c1, r2, c2);
}
void _settextposition(coord row, coord col) {
  if (screen_seen()) fb_set_text_position(screen_fb(), row, col);
}

void _outtext(const char* s) {
  framebuffer& fb = screen_fb();
  if (!fb.graphics || !screen_seen()) return;
  fb_outtext(fb, screen_font(), s, std::strlen(s));
}

void _setvieworg(coord x, coord y) {
  if (screen_seen()) fb_set_view_origin(screen_fb(), x, y);
}
void _moveto(coord x, coord y) {
  if (screen_seen()) fb_move_to(screen_fb(), x, y);
}
void _lineto(coord x, coord y) {
  if (screen_seen()) fb_line_to(screen_fb(), x, y);
}
void _setpixel(coord x, coord y) {
  if (screen_seen()) fb_set_pixel(screen_fb(), x, y);
}
void _rectangle(coord control, coord x1, coord y1, coord x2, coord y2) {
  if (screen_seen()) fb_rectangle(screen_fb(), control, x1, y1, x2, y2);
}

void begin_picture(picture what, int set) { screen_begin_picture(what, set); }
void end_picture() { screen_end_picture(); }

}  // namespace gfx
