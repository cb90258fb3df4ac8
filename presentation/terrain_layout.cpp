// The terrain's pieces on the screen. A cell the screen's edge cuts gets its
// own piece from a single picture pixel, so every piece maps cells to pixels
// exactly and no copy ever needs clipping by the driver, which could round
// the stretch differently.
#include "presentation/terrain_layout.h"

#include <algorithm>

#include "world/world.h"

namespace {

// One stretch along one axis: cells [cell, cell + cells) onto pixels [px, px +
// px_len), which show the world's pixels from world_px on.
struct AxisPiece {
  int32_t cell, cells;
  int32_t px, px_len;
  int32_t world_px;
};

// One axis of the layout: its pieces in screen order and the pixels they fill.
struct AxisLayout {
  int count;
  AxisPiece pieces[3];
  int32_t lo, hi;  // filled pixels [lo, hi)
};

}  // namespace

// Cells `span` of `axis` on a target clip_px long, split where the target's edges cut a cell.
static AxisLayout lay_out_axis(const CameraAxis& axis, CellSpan span, int64_t clip_px) {
  AxisLayout layout{};
  if (span.first >= span.end) return layout;
  const auto left_px = [&](int64_t k) { return axis.first_px + BLOCK_SIZE * k; };
  // The span keeps only cells that meet the target, so both bounds lie on it.
  const int64_t lo = std::max<int64_t>(0, left_px(span.first));
  const int64_t hi = std::min<int64_t>(clip_px, left_px(span.end));
  if (hi <= lo) return layout;  // a target with no pixels on this axis
  // Screen pixel p shows world pixel p - first_px + 10 first_cell.
  const int64_t to_world = BLOCK_SIZE * axis.first_cell - axis.first_px;
  const auto add = [&](int64_t k, int64_t cells, int64_t from, int64_t to) {
    layout.pieces[layout.count++] = {static_cast<int32_t>(axis.first_cell + k),
                                     static_cast<int32_t>(cells), static_cast<int32_t>(from),
                                     static_cast<int32_t>(to - from),
                                     static_cast<int32_t>(from + to_world)};
  };
  int64_t k = span.first;
  int64_t end = span.end;
  if (left_px(k) < lo || left_px(k) + BLOCK_SIZE > hi) {
    add(k, 1, lo, std::min(left_px(k) + BLOCK_SIZE, hi));
    ++k;
  }
  const bool last_cut = k < end && left_px(end) > hi;
  if (last_cut) --end;
  if (k < end) add(k, end - k, left_px(k), left_px(end));
  if (last_cut) add(end, 1, left_px(end), hi);
  layout.lo = static_cast<int32_t>(lo);
  layout.hi = static_cast<int32_t>(hi);
  return layout;
}

// Adds `rect` to the clears unless it is empty.
static void add_clear(TerrainLayout& layout, PixelRect rect) {
  if (rect.w > 0 && rect.h > 0) layout.clears[layout.clear_count++] = rect;
}

// The screen outside `covered`: full-width bands above and below it, and
// beside it the parts of its own rows.
static void lay_out_clears(TerrainLayout& layout, int32_t screen_w, int32_t screen_h) {
  const PixelRect& c = layout.covered;
  if (c.w <= 0 || c.h <= 0) {
    add_clear(layout, {0, 0, screen_w, screen_h});
    return;
  }
  add_clear(layout, {0, 0, screen_w, c.y});
  add_clear(layout, {0, c.y + c.h, screen_w, screen_h - c.y - c.h});
  add_clear(layout, {0, c.y, c.x, c.h});
  add_clear(layout, {c.x + c.w, c.y, screen_w - c.x - c.w, c.h});
}

TerrainLayout lay_out_terrain(const Camera& camera, int32_t screen_w, int32_t screen_h) {
  TerrainLayout layout{};
  screen_w = std::max(screen_w, 0);
  screen_h = std::max(screen_h, 0);
  const AxisLayout across = lay_out_axis(camera.x, visible_columns(camera, screen_w), screen_w);
  const AxisLayout down = lay_out_axis(camera.y, visible_rows(camera, screen_h), screen_h);
  if (across.count > 0 && down.count > 0) {
    layout.covered = {across.lo, down.lo, across.hi - across.lo, down.hi - down.lo};
    for (int i = 0; i < down.count; ++i) {
      for (int j = 0; j < across.count; ++j) {
        const AxisPiece& a = across.pieces[j];
        const AxisPiece& d = down.pieces[i];
        layout.pieces[layout.piece_count++] = {{a.cell, d.cell, a.cells, d.cells},
                                               {a.px, d.px, a.px_len, d.px_len},
                                               {a.world_px, d.world_px, a.px_len, d.px_len}};
      }
    }
  }
  lay_out_clears(layout, screen_w, screen_h);
  return layout;
}

PlacedImage place_on_target(int64_t x, int64_t y, int32_t w, int32_t h, int32_t target_w,
                            int32_t target_h) {
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + w, target_w);
  const int64_t bottom = std::min<int64_t>(y + h, target_h);
  if (right <= left || bottom <= top) return {};
  const auto rect = [](int64_t rx, int64_t ry, int64_t rw, int64_t rh) {
    return PixelRect{static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(rw),
                     static_cast<int32_t>(rh)};
  };
  return {rect(left - x, top - y, right - left, bottom - top),
          rect(left, top, right - left, bottom - top)};
}

int32_t rows_from_bottom(const PixelRect& rect, int32_t surface_h) {
  return surface_h - rect.y - rect.h;
}

TerrainLayout skip_picture_rows(const TerrainLayout& layout, int32_t first_row) {
  TerrainLayout kept = layout;
  kept.piece_count = 0;
  for (int i = 0; i < layout.piece_count; ++i) {
    TerrainPiece piece = layout.pieces[i];
    const int32_t skip = first_row - piece.from.y;
    if (skip >= piece.from.h) continue;
    // Only pieces of whole rows span more than one picture row, so what is
    // skipped is whole cells, 10 screen rows each.
    if (skip > 0) {
      piece.from.y += skip;
      piece.from.h -= skip;
      piece.to.y += skip * BLOCK_SIZE;
      piece.to.h -= skip * BLOCK_SIZE;
      piece.world.y += skip * BLOCK_SIZE;
      piece.world.h -= skip * BLOCK_SIZE;
    }
    kept.pieces[kept.piece_count++] = piece;
  }
  return kept;
}

PixelRect screen_above_row(const TerrainLayout& layout, int32_t first_row) {
  // The pieces share their rows across the screen, so the rows above
  // `first_row` end at the same screen row in every piece that shows them.
  int32_t bottom = layout.covered.y;
  for (int i = 0; i < layout.piece_count; ++i) {
    const TerrainPiece& piece = layout.pieces[i];
    const int32_t skip = std::min(first_row - piece.from.y, piece.from.h);
    if (skip <= 0) continue;
    const int32_t rows_px = skip == piece.from.h ? piece.to.h : skip * BLOCK_SIZE;
    bottom = std::max(bottom, piece.to.y + rows_px);
  }
  return {layout.covered.x, layout.covered.y, layout.covered.w, bottom - layout.covered.y};
}

int32_t rows_ending_above(const TerrainLayout& layout, int32_t rows, int64_t bottom_px) {
  for (; rows > 0; --rows) {
    const PixelRect above = screen_above_row(layout, rows);
    if (above.h <= 0 || int64_t{above.y} + above.h <= bottom_px) break;
  }
  return std::max(rows, 0);
}
