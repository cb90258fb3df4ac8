// The terrain picture. The world's guard is held only while the cells' image
// handles are copied out; reading colours and uploading happen after.
#include "presentation/terrain_picture.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

// The colour a cell shows on the frame's black: its image's top-left pixel
// drawn over black, which with premultiplied alpha is the pixel's own colour,
// made opaque; a missing image leaves the black. So the picture has no
// transparency, and copying it needs no blending.
static PicturePixel image_colour(ALLEGRO_BITMAP* image) {
  if (!image) return {0, 0, 0, 255};
  PicturePixel pixel;
  al_unmap_rgba(al_get_pixel(image, 0, 0), &pixel.r, &pixel.g, &pixel.b, &pixel.a);
  pixel.a = 255;
  return pixel;
}

// Nearest filtering keeps each cell a crisp 10 x 10 square when scaled.
static ALLEGRO_BITMAP* create_picture_bitmap() {
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
  al_set_new_bitmap_flags(al_get_new_bitmap_flags() &
                          ~(ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR | ALLEGRO_MIPMAP));
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(WORLD_COLS, WORLD_ROWS);
  al_restore_state(&state);
  return bitmap;
}

// The smallest box holding every cell of `cells` whose image differs from the
// one in `shown`.
static CellBox differing_cells(const std::vector<ALLEGRO_BITMAP*>& cells,
                               const std::vector<ALLEGRO_BITMAP*>& shown) {
  CellBox box = NO_CELLS;
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      const int i = cell_index(column, row);
      if (cells[i] != shown[i]) widen_box(box, column, row);
    }
  }
  return box;
}

// Brings `shown` up to the world's cells and returns the box of cells to
// repaint and, in `version`, the world's version they belong to. A few writes
// behind, only the cells the world logged are read; otherwise every cell's
// image handle is copied out and compared, and all of them the first time.
static CellBox take_changed_cells(TerrainPicture& picture, const World& world, uint32_t& version) {
  CellBox box;
  {
    std::shared_lock lock(world.guard);
    version = world.version.load();
    const bool whole = world.cells.size() == static_cast<size_t>(WORLD_CELLS);
    if (picture.painted && whole && find_changes_since(world, picture.version, box)) {
      for (int column = box.left; column < box.right; ++column) {
        for (int row = box.top; row < box.bottom; ++row) {
          const int i = cell_index(column, row);
          picture.shown[i] = world.cells[i].image;
        }
      }
      return box;
    }
    picture.colours = ImageColours{};
    picture.cells.assign(WORLD_CELLS, nullptr);
    if (whole) {
      for (int i = 0; i < WORLD_CELLS; ++i) picture.cells[i] = world.cells[i].image;
    }
  }
  box = picture.painted ? differing_cells(picture.cells, picture.shown)
                        : CellBox{0, 0, WORLD_COLS, WORLD_ROWS};
  std::swap(picture.shown, picture.cells);
  return box;
}

// The colour of `image`, read on first sight; past 16 images the oldest is forgotten.
static PicturePixel cached_colour(ImageColours& cache, ALLEGRO_BITMAP* image) {
  const int known = cache.used < 16 ? cache.used : 16;
  for (int i = 0; i < known; ++i) {
    if (cache.images[i] == image) return cache.colours[i];
  }
  const int slot = cache.used++ % 16;
  cache.images[slot] = image;
  cache.colours[slot] = image_colour(image);
  return cache.colours[slot];
}

// Writes one pixel per cell of `box` into the region locked over it, turning
// the column-major cells into picture rows.
static void paint_box(TerrainPicture& picture, CellBox box, ALLEGRO_LOCKED_REGION* region) {
  for (int column = box.left; column < box.right; ++column) {
    for (int row = box.top; row < box.bottom; ++row) {
      const PicturePixel colour =
          cached_colour(picture.colours, picture.shown[cell_index(column, row)]);
      char* line = static_cast<char*>(region->data) + (row - box.top) * region->pitch;
      std::memcpy(line + (column - box.left) * sizeof(PicturePixel), &colour, sizeof colour);
    }
  }
}

// Counts the rows from the top whose every cell shows the image of the
// top-left one: the open sky, which a frame can fill with one clear. That is
// the shortest run of sky down from the top of any column. Each column's run
// is kept, and read again only where `changed` cells lie (every column when
// the top-left cell's image itself changed), so a dig reads one column.
static void find_sky_rows(TerrainPicture& picture, CellBox changed) {
  ALLEGRO_BITMAP* const sky = picture.shown[cell_index(0, 0)];
  if (sky != picture.sky_image || picture.sky_runs.size() != static_cast<size_t>(WORLD_COLS)) {
    picture.sky_image = sky;
    picture.sky_runs.assign(WORLD_COLS, 0);
    changed = CellBox{0, 0, WORLD_COLS, WORLD_ROWS};
  }
  for (int column = changed.left; column < changed.right; ++column) {
    const ALLEGRO_BITMAP* const* cells = &picture.shown[cell_index(column, 0)];
    int32_t run = 0;
    while (run < WORLD_ROWS && cells[run] == sky) ++run;
    picture.sky_runs[column] = run;
  }
  picture.sky_rows = *std::min_element(picture.sky_runs.begin(), picture.sky_runs.end());
  const PicturePixel colour = cached_colour(picture.colours, sky);
  picture.sky_colour = al_map_rgba(colour.r, colour.g, colour.b, colour.a);
}

// The smallest rectangle holding both `a` and `b`; an empty one holds nothing.
static PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int32_t right = std::max(a.x + a.w, b.x + b.w);
  const int32_t bottom = std::max(a.y + a.h, b.y + b.h);
  return {left, top, right - left, bottom - top};
}

void refresh_terrain_picture(TerrainPicture& picture, const World& world) {
  if (picture.painted && picture.version == world.version.load()) return;
  if (!picture.bitmap) picture.bitmap = create_picture_bitmap();
  if (!picture.bitmap) return;
  uint32_t version = 0;
  const CellBox box = take_changed_cells(picture, world, version);
  if (box.left < box.right) {
    // A write-only lock leaves the pixels it covers undefined, so it covers
    // exactly the box and the box is painted whole.
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap_region(
        picture.bitmap, box.left, box.top, box.right - box.left, box.bottom - box.top,
        ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (!region) {
      picture.painted = false;  // `shown` is ahead of the bitmap: paint it all next time
      return;
    }
    paint_box(picture, box, region);
    al_unlock_bitmap(picture.bitmap);
    picture.repainted =
        unite(picture.repainted, {box.left, box.top, box.right - box.left, box.bottom - box.top});
  }
  picture.version = version;
  picture.painted = true;
  find_sky_rows(picture, box);
}

void clear_outside_terrain(const TerrainLayout& layout) {
  for (int i = 0; i < layout.clear_count; ++i) {
    const PixelRect& r = layout.clears[i];
    al_set_clipping_rectangle(r.x, r.y, r.w, r.h);
    al_clear_to_color(al_map_rgb(0, 0, 0));
  }
  al_reset_clipping_rectangle();
}

// The pixel shader that only samples: the picture is opaque and drawn untinted.
constexpr const char* PICTURE_PIXEL_SOURCE =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "#endif\n"
    "uniform sampler2D " ALLEGRO_SHADER_VAR_TEX ";\n"
    "varying vec2 varying_texcoord;\n"
    "void main() { gl_FragColor = texture2D(" ALLEGRO_SHADER_VAR_TEX ", varying_texcoord); }\n";

// The shader that draws the picture by sampling alone, with the library's own
// vertex shader; null where the display has no shaders (a fixed pipeline) or
// the shader cannot be built.
static ALLEGRO_SHADER* make_copy_shader() {
  ALLEGRO_DISPLAY* display = al_get_current_display();
  if (!display || !(al_get_display_flags(display) & ALLEGRO_PROGRAMMABLE_PIPELINE)) return nullptr;
  ALLEGRO_SHADER* shader = al_create_shader(ALLEGRO_SHADER_GLSL);
  if (!shader) return nullptr;
  const char* vertex = al_get_default_shader_source(ALLEGRO_SHADER_GLSL, ALLEGRO_VERTEX_SHADER);
  if (vertex && al_attach_shader_source(shader, ALLEGRO_VERTEX_SHADER, vertex) &&
      al_attach_shader_source(shader, ALLEGRO_PIXEL_SHADER, PICTURE_PIXEL_SOURCE) &&
      al_build_shader(shader)) {
    return shader;
  }
  al_destroy_shader(shader);
  return nullptr;
}

void draw_terrain(TerrainPicture& picture, const TerrainLayout& layout) {
  if (!picture.bitmap) return;
  if (!picture.shader_tried) {
    picture.copy_shader = make_copy_shader();
    picture.shader_tried = true;
  }
  const bool sampling = picture.copy_shader && al_use_shader(picture.copy_shader);
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_BLENDER);
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);  // the picture is opaque
  for (int i = 0; i < layout.piece_count; ++i) {
    const PixelRect& from = layout.pieces[i].from;
    const PixelRect& to = layout.pieces[i].to;
    al_draw_scaled_bitmap(picture.bitmap, static_cast<float>(from.x), static_cast<float>(from.y),
                          static_cast<float>(from.w), static_cast<float>(from.h),
                          static_cast<float>(to.x), static_cast<float>(to.y),
                          static_cast<float>(to.w), static_cast<float>(to.h), 0);
  }
  al_restore_state(&state);
  if (sampling) al_use_shader(nullptr);  // back to the display's own
}

void release_terrain_picture(TerrainPicture& picture) {
  if (picture.bitmap) al_destroy_bitmap(picture.bitmap);
  picture.bitmap = nullptr;
  if (picture.copy_shader) al_destroy_shader(picture.copy_shader);
  picture.copy_shader = nullptr;
  picture.shader_tried = false;
  picture.painted = false;
  picture.repainted = PixelRect{};
  picture.sky_image = nullptr;
  picture.sky_runs.clear();
  picture.shown.clear();
  picture.cells.clear();
}
