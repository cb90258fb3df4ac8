// The framebuffer blit. Entry points come through Allegro, so the game links
// no GL library of its own. Allegro keeps its bitmaps in GL's row order, bottom
// row first, like the backbuffer, so both sides of a copy count rows upward.
#include "presentation/gl_blit.h"

#include <allegro5/allegro_opengl.h>

namespace {

// OpenGL 3.0's framebuffer names, the same in EXT_framebuffer_blit; Allegro's
// stable header stops at OpenGL 1.x.
constexpr GLenum READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum DRAW_FRAMEBUFFER = 0x8CA9;
constexpr GLenum READ_FRAMEBUFFER_BINDING = 0x8CAA;
constexpr GLenum DRAW_FRAMEBUFFER_BINDING = 0x8CA6;

using BindFramebuffer = void(APIENTRY*)(GLenum, GLuint);
using BlitFramebuffer = void(APIENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                        GLbitfield, GLenum);
using GetIntegerv = void(APIENTRY*)(GLenum, GLint*);
using Finish = void(APIENTRY*)();

}  // namespace

// Whether the calling thread's display is desktop OpenGL.
static bool on_desktop_gl() {
  ALLEGRO_DISPLAY* display = al_get_current_display();
  return display && (al_get_display_flags(display) & ALLEGRO_OPENGL) &&
         al_get_opengl_variant() == ALLEGRO_DESKTOP_OPENGL;
}

// The core entry point when OpenGL 3.0 or ARB_framebuffer_object is there,
// the EXT one when only EXT_framebuffer_blit is.
static void* find_entry(const char* core, const char* ext, bool core_ok, bool ext_ok) {
  if (core_ok) return al_get_opengl_proc_address(core);
  if (ext_ok) return al_get_opengl_proc_address(ext);
  return nullptr;
}

bool find_gl_blit(GlBlit& blit, ALLEGRO_BITMAP* picture, const char*& missing) {
  blit = GlBlit{};
  if (!on_desktop_gl()) {
    missing = "the display is not desktop OpenGL";
    return false;
  }
  const bool core = al_get_opengl_version() >= 0x03000000 ||
                    al_have_opengl_extension("GL_ARB_framebuffer_object");
  const bool ext = al_have_opengl_extension("GL_EXT_framebuffer_blit") &&
                   al_have_opengl_extension("GL_EXT_framebuffer_object");
  blit.bind_framebuffer = find_entry("glBindFramebuffer", "glBindFramebufferEXT", core, ext);
  blit.blit_framebuffer = find_entry("glBlitFramebuffer", "glBlitFramebufferEXT", core, ext);
  blit.get_integer = al_get_opengl_proc_address("glGetIntegerv");
  if (!blit.bind_framebuffer || !blit.blit_framebuffer || !blit.get_integer) {
    missing = "OpenGL has no framebuffer blit";
    return false;
  }
  // A texture padded past the picture's size would move its rows.
  int texture_w = 0, texture_h = 0;
  if (!picture || !al_get_opengl_texture_size(picture, &texture_w, &texture_h) ||
      texture_w != al_get_bitmap_width(picture) || texture_h != al_get_bitmap_height(picture)) {
    missing = "the terrain picture is not a plain OpenGL texture";
    return false;
  }
  blit.picture_fbo = al_get_opengl_fbo(picture);
  blit.picture_h = al_get_bitmap_height(picture);
  if (blit.picture_fbo == 0) {
    missing = "the terrain picture has no framebuffer";
    return false;
  }
  return true;
}

void blit_terrain(const GlBlit& blit, const TerrainLayout& layout, int32_t backbuffer_h) {
  const auto bind = reinterpret_cast<BindFramebuffer>(blit.bind_framebuffer);
  const auto copy = reinterpret_cast<BlitFramebuffer>(blit.blit_framebuffer);
  const auto get = reinterpret_cast<GetIntegerv>(blit.get_integer);
  GLint read_before = 0, draw_before = 0;
  get(READ_FRAMEBUFFER_BINDING, &read_before);
  get(DRAW_FRAMEBUFFER_BINDING, &draw_before);
  bind(READ_FRAMEBUFFER, blit.picture_fbo);
  bind(DRAW_FRAMEBUFFER, 0);  // the backbuffer
  for (int i = 0; i < layout.piece_count; ++i) {
    const PixelRect& from = layout.pieces[i].from;
    const PixelRect& to = layout.pieces[i].to;
    const GLint from_y = rows_from_bottom(from, blit.picture_h);
    const GLint to_y = rows_from_bottom(to, backbuffer_h);
    copy(from.x, from_y, from.x + from.w, from_y + from.h, to.x, to_y, to.x + to.w, to_y + to.h,
         GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  bind(READ_FRAMEBUFFER, static_cast<GLuint>(read_before));
  bind(DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_before));
}

void* find_gl_finish() {
  return on_desktop_gl() ? al_get_opengl_proc_address("glFinish") : nullptr;
}

void finish_gl_drawing(void* finish) { reinterpret_cast<Finish>(finish)(); }
