// The framebuffer blit. Entry points are looked up at run time, so the game links
// no GL library of its own. Allegro keeps its bitmaps in GL's row order, bottom
// row first, like the backbuffer. The world at full size is kept top row
// first: Mesa stores a window's rows top first and a texture's in GL's order,
// so only a copy that GL is asked to turn upside down is, in memory, a
// straight copy, which the software driver does without a shader.
#include "presentation/gl_blit.h"

#include <cstring>
#include <string>
#include <vector>

#include "presentation/sys_gl.h"
#include "world/world.h"

namespace {

// OpenGL 3.0's framebuffer names, the same in EXT_framebuffer_blit and
// EXT_framebuffer_object; Allegro's stable header stops at OpenGL 1.x.
constexpr GLenum READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum DRAW_FRAMEBUFFER = 0x8CA9;
constexpr GLenum READ_FRAMEBUFFER_BINDING = 0x8CAA;
constexpr GLenum DRAW_FRAMEBUFFER_BINDING = 0x8CA6;
constexpr GLenum COLOR_ATTACHMENT0 = 0x8CE0;
constexpr GLenum FRAMEBUFFER_COMPLETE = 0x8CD5;
// OpenGL 1.2's BGRA pixel order; Windows' own GL header stops at 1.1.
constexpr GLenum BGRA = 0x80E1;
// The unpacked row length, which OpenGL ES 2 has not.
constexpr GLenum UNPACK_ROW_LENGTH = 0x0CF2;

using BindFramebuffer = void(GL_ENTRY*)(GLenum, GLuint);
using BlitFramebuffer = void(GL_ENTRY*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                        GLbitfield, GLenum);
using GetIntegerv = void(GL_ENTRY*)(GLenum, GLint*);
using Finish = void(GL_ENTRY*)();
using GetError = GLenum(GL_ENTRY*)();
using GenNames = void(GL_ENTRY*)(GLsizei, GLuint*);
using DeleteNames = void(GL_ENTRY*)(GLsizei, const GLuint*);
using BindTexture = void(GL_ENTRY*)(GLenum, GLuint);
using TexParameteri = void(GL_ENTRY*)(GLenum, GLenum, GLint);
using PixelStorei = void(GL_ENTRY*)(GLenum, GLint);
using TexImage2D = void(GL_ENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                   const void*);
using FramebufferTexture2D = void(GL_ENTRY*)(GLenum, GLenum, GLenum, GLuint, GLint);
using CheckFramebufferStatus = GLenum(GL_ENTRY*)(GLenum);

// The world at full size, 10 pixels a cell.
constexpr int32_t WORLD_W_PX = WORLD_COLS * BLOCK_SIZE;
constexpr int32_t WORLD_H_PX = WORLD_ROWS * BLOCK_SIZE;

// The framebuffers bound for reading and drawing, to be put back after a copy.
struct Bindings {
  GLint read, draw;
};

}  // namespace

// Whether the calling thread's display is desktop OpenGL.
static bool on_desktop_gl() {
  ALLEGRO_DISPLAY* display = al_get_current_display();
  return display && (al_get_display_flags(display) & ALLEGRO_OPENGL) &&
         al_get_opengl_variant() == ALLEGRO_DESKTOP_OPENGL;
}

// Whether OpenGL 3.0 or ARB_framebuffer_object gives the core entry points.
static bool core_framebuffers() {
  return al_get_opengl_version() >= 0x03000000 ||
         al_have_opengl_extension("GL_ARB_framebuffer_object");
}

// A core entry point, or its EXT twin where only the extensions are there.
static void* framebuffer_entry(const char* core) {
  if (core_framebuffers()) return find_gl_entry(core);
  const std::string ext = std::string(core) + "EXT";
  return find_gl_entry(ext.c_str());
}

bool find_gl_blit(GlBlit& blit, ALLEGRO_BITMAP* picture, const char*& missing) {
  blit = GlBlit{};
  if (!on_desktop_gl()) {
    missing = "the display is not desktop OpenGL";
    return false;
  }
  const bool ext = al_have_opengl_extension("GL_EXT_framebuffer_blit") &&
                   al_have_opengl_extension("GL_EXT_framebuffer_object");
  if (core_framebuffers() || ext) {
    blit.bind_framebuffer = framebuffer_entry("glBindFramebuffer");
    blit.blit_framebuffer = framebuffer_entry("glBlitFramebuffer");
  }
  blit.get_integer = find_gl_entry("glGetIntegerv");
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

// Binds read_fbo for reading and draw_fbo for drawing, returning what was bound.
static Bindings bind_for_copy(const GlBlit& blit, GLuint read_fbo, GLuint draw_fbo) {
  const auto bind = reinterpret_cast<BindFramebuffer>(blit.bind_framebuffer);
  const auto get = reinterpret_cast<GetIntegerv>(blit.get_integer);
  Bindings before{};
  get(READ_FRAMEBUFFER_BINDING, &before.read);
  get(DRAW_FRAMEBUFFER_BINDING, &before.draw);
  bind(READ_FRAMEBUFFER, read_fbo);
  bind(DRAW_FRAMEBUFFER, draw_fbo);
  return before;
}

static void restore_bindings(const GlBlit& blit, const Bindings& before) {
  const auto bind = reinterpret_cast<BindFramebuffer>(blit.bind_framebuffer);
  bind(READ_FRAMEBUFFER, static_cast<GLuint>(before.read));
  bind(DRAW_FRAMEBUFFER, static_cast<GLuint>(before.draw));
}

// A rectangle of a surface as GL numbers its rows: the GL row of its bottom
// edge and of its top edge. A surface of `height` rows keeps its bottom row
// first; a height of TOP_ROW_FIRST marks the world at full size.
struct GlRows {
  GLint bottom, top;
};
constexpr int32_t TOP_ROW_FIRST = -1;

static GlRows gl_rows(const PixelRect& rect, int32_t height) {
  if (height == TOP_ROW_FIRST) return {rect.y + rect.h, rect.y};
  const GLint bottom = rows_from_bottom(rect, height);
  return {bottom, bottom + rect.h};
}

// Copies `from` of the bound read framebuffer, a surface from_h pixels high,
// onto `to` of the bound draw framebuffer, to_h pixels high, nearest filtered,
// each surface's top row to the other's.
static void copy_rect(const GlBlit& blit, const PixelRect& from, int32_t from_h,
                      const PixelRect& to, int32_t to_h) {
  const auto copy = reinterpret_cast<BlitFramebuffer>(blit.blit_framebuffer);
  const GlRows from_rows = gl_rows(from, from_h);
  const GlRows to_rows = gl_rows(to, to_h);
  copy(from.x, from_rows.bottom, from.x + from.w, from_rows.top, to.x, to_rows.bottom, to.x + to.w,
       to_rows.top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Takes every error OpenGL holds, so that the next one read is new; the
// number taken is bounded in case a lost context keeps reporting.
static void clear_gl_errors(GetError get_error) {
  for (int i = 0; i < 32 && get_error() != GL_NO_ERROR; ++i) {
  }
}

// A texture of w x h, filled from `pixels` (BGRA bytes, top row first) or
// left undefined when null. Asked for as plain RGBA filled from BGRA bytes,
// Mesa's software driver keeps it in the backbuffer's own byte order, so a
// copy onto the backbuffer is a plain memory copy. 0 when OpenGL cannot hold it.
static GLuint make_row_order_texture(int32_t w, int32_t h, const void* pixels) {
  const auto get = reinterpret_cast<GetIntegerv>(find_gl_entry("glGetIntegerv"));
  const auto get_error = reinterpret_cast<GetError>(find_gl_entry("glGetError"));
  const auto gen = reinterpret_cast<GenNames>(find_gl_entry("glGenTextures"));
  const auto drop = reinterpret_cast<DeleteNames>(find_gl_entry("glDeleteTextures"));
  const auto bind = reinterpret_cast<BindTexture>(find_gl_entry("glBindTexture"));
  const auto param = reinterpret_cast<TexParameteri>(find_gl_entry("glTexParameteri"));
  const auto image = reinterpret_cast<TexImage2D>(find_gl_entry("glTexImage2D"));
  const auto store = reinterpret_cast<PixelStorei>(find_gl_entry("glPixelStorei"));
  if (!get || !get_error || !gen || !drop || !bind || !param || !image || !store) return 0;
  GLint largest = 0, bound = 0, alignment = 4, row_length = 0;
  get(GL_MAX_TEXTURE_SIZE, &largest);
  if (w <= 0 || h <= 0 || largest < w || largest < h) return 0;
  clear_gl_errors(get_error);
  get(GL_TEXTURE_BINDING_2D, &bound);
  get(GL_UNPACK_ALIGNMENT, &alignment);
  get(UNPACK_ROW_LENGTH, &row_length);
  GLuint texture = 0;
  gen(1, &texture);
  bind(GL_TEXTURE_2D, texture);
  param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The rows are packed, 4 bytes a pixel.
  store(GL_UNPACK_ALIGNMENT, 4);
  store(UNPACK_ROW_LENGTH, 0);
  image(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, BGRA, GL_UNSIGNED_BYTE, pixels);
  const bool made = get_error() == GL_NO_ERROR;
  store(GL_UNPACK_ALIGNMENT, alignment);
  store(UNPACK_ROW_LENGTH, row_length);
  bind(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (made) return texture;
  drop(1, &texture);
  return 0;
}

// Deletes the surface's framebuffer and texture, if made, and marks it unmade.
static void release_surface(RowOrderSurface& surface) {
  if (surface.fbo != 0) {
    const auto drop = reinterpret_cast<DeleteNames>(framebuffer_entry("glDeleteFramebuffers"));
    if (drop) drop(1, &surface.fbo);
  }
  if (surface.texture != 0) {
    const auto drop = reinterpret_cast<DeleteNames>(find_gl_entry("glDeleteTextures"));
    if (drop) drop(1, &surface.texture);
  }
  surface = RowOrderSurface{};
}

// A surface of w x h with its own framebuffer, filled from `pixels` as
// make_row_order_texture fills it. Unmade, with `missing` saying why, when
// OpenGL cannot hold it or draw into it.
static RowOrderSurface make_surface(const GlBlit& blit, int32_t w, int32_t h, const void* pixels,
                                    const char*& missing) {
  const auto gen = reinterpret_cast<GenNames>(framebuffer_entry("glGenFramebuffers"));
  const auto attach =
      reinterpret_cast<FramebufferTexture2D>(framebuffer_entry("glFramebufferTexture2D"));
  const auto check =
      reinterpret_cast<CheckFramebufferStatus>(framebuffer_entry("glCheckFramebufferStatus"));
  if (!gen || !attach || !check) {
    missing = "OpenGL has no framebuffer objects";
    return {};
  }
  RowOrderSurface surface{make_row_order_texture(w, h, pixels), 0, w, h};
  if (surface.texture == 0) {
    missing = "OpenGL cannot hold a texture that large";
    return {};
  }
  gen(1, &surface.fbo);
  const Bindings before = bind_for_copy(blit, blit.picture_fbo, surface.fbo);
  attach(DRAW_FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.texture, 0);
  const bool complete = check(DRAW_FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
  restore_bindings(blit, before);
  if (!complete) {
    release_surface(surface);
    missing = "OpenGL cannot draw into a texture that large";
  }
  return surface;
}

bool make_full_size_world(GlBlit& blit, const char*& missing) {
  blit.world = make_surface(blit, WORLD_W_PX, WORLD_H_PX, nullptr, missing);
  return blit.world.texture != 0;
}

// The image's pixels in BGRA bytes, top row first; empty when it cannot be
// read or any pixel is less than opaque.
static std::vector<uint32_t> opaque_pixels(ALLEGRO_BITMAP* image) {
  const int w = al_get_bitmap_width(image), h = al_get_bitmap_height(image);
  // ARGB_8888 is one 32-bit word a pixel, stored B, G, R, A on this machine's byte order.
  ALLEGRO_LOCKED_REGION* locked =
      al_lock_bitmap(image, ALLEGRO_PIXEL_FORMAT_ARGB_8888, ALLEGRO_LOCK_READONLY);
  if (!locked) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool opaque = true;
  for (int y = 0; y < h && opaque; ++y) {
    const auto* row = static_cast<const uint8_t*>(locked->data) + y * locked->pitch;
    memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(w)], row, w * sizeof(uint32_t));
    for (int x = 0; x < w && opaque; ++x) opaque = (pixels[y * w + x] >> 24) == 0xFF;
  }
  al_unlock_bitmap(image);
  if (!opaque) return {};
  return pixels;
}

RowOrderSurface make_black_surface(const GlBlit& blit, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return {};
  const std::vector<uint32_t> black(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
  const char* missing = "";
  return make_surface(blit, w, h, black.data(), missing);
}

RowOrderSurface copy_opaque_image(const GlBlit& blit, ALLEGRO_BITMAP* image) {
  if (!image) return {};
  const std::vector<uint32_t> pixels = opaque_pixels(image);
  if (pixels.empty()) return {};
  const char* missing = "";
  return make_surface(blit, al_get_bitmap_width(image), al_get_bitmap_height(image), pixels.data(),
                      missing);
}

void enlarge_cells(const GlBlit& blit, const PixelRect& cells) {
  const Bindings before = bind_for_copy(blit, blit.picture_fbo, blit.world.fbo);
  const PixelRect to = {cells.x * BLOCK_SIZE, cells.y * BLOCK_SIZE, cells.w * BLOCK_SIZE,
                        cells.h * BLOCK_SIZE};
  copy_rect(blit, cells, blit.picture_h, to, TOP_ROW_FIRST);
  restore_bindings(blit, before);
}

void blit_terrain(const GlBlit& blit, const TerrainLayout& layout, int32_t backbuffer_h) {
  const bool full_size = blit.world.fbo != 0;
  const Bindings before =
      bind_for_copy(blit, full_size ? blit.world.fbo : blit.picture_fbo, 0 /* the backbuffer */);
  for (int i = 0; i < layout.piece_count; ++i) {
    const TerrainPiece& piece = layout.pieces[i];
    if (full_size) {
      copy_rect(blit, piece.world, TOP_ROW_FIRST, piece.to, backbuffer_h);
    } else {
      copy_rect(blit, piece.from, blit.picture_h, piece.to, backbuffer_h);
    }
  }
  restore_bindings(blit, before);
}

void copy_surface(const GlBlit& blit, const RowOrderSurface& surface, const PixelRect& from,
                  const PixelRect& to, int32_t backbuffer_h) {
  const Bindings before = bind_for_copy(blit, surface.fbo, 0 /* the backbuffer */);
  copy_rect(blit, from, TOP_ROW_FIRST, to, backbuffer_h);
  restore_bindings(blit, before);
}

void release_gl_blit(GlBlit& blit) {
  release_surface(blit.world);
  release_surface(blit.black);
  release_surface(blit.bar);
}

void* find_gl_finish() { return on_desktop_gl() ? find_gl_entry("glFinish") : nullptr; }

void finish_gl_drawing(void* finish) { reinterpret_cast<Finish>(finish)(); }
