// Room on the image sheet: every image placed lies on the sheet with its ring,
// no two rings overlap, and what does not fit is refused without using room.
#include "presentation/image_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Size {
  int32_t w, h;
};

PixelRect ringed(const PixelRect& r) { return {r.x - 1, r.y - 1, r.w + 2, r.h + 2}; }

bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(ImageSheet, PlacesImagesApartWithTheirRings) {
  // The game's own mix (figures, markers, a button) and shelves of mixed heights.
  const std::vector<Size> sizes = {{10, 20}, {10, 20}, {10, 10}, {40, 40}, {10, 20},
                                   {3, 1},   {1, 3},   {62, 5},  {10, 20}, {20, 10},
                                   {10, 10}, {40, 40}, {1, 1},   {30, 2},  {10, 20}};
  SheetSpace space = empty_sheet_space(64, 160);
  std::vector<PixelRect> placed;
  for (const Size& size : sizes) {
    PixelRect at{};
    ASSERT_TRUE(place_on_sheet(space, size.w, size.h, at)) << size.w << " x " << size.h;
    EXPECT_EQ(at.w, size.w);
    EXPECT_EQ(at.h, size.h);
    const PixelRect ring = ringed(at);
    EXPECT_GE(ring.x, 0);
    EXPECT_GE(ring.y, 0);
    EXPECT_LE(ring.x + ring.w, 64);
    EXPECT_LE(ring.y + ring.h, 160);
    for (const PixelRect& other : placed) {
      EXPECT_FALSE(overlap(ring, ringed(other)))
          << at.x << "," << at.y << " meets " << other.x << "," << other.y;
    }
    placed.push_back(at);
  }
}

TEST(ImageSheet, RefusesWhatDoesNotFitAndKeepsTheRoom) {
  SheetSpace space = empty_sheet_space(32, 24);
  const Size refused[] = {{0, 5}, {5, 0}, {-1, 5}, {31, 4}, {4, 23}};
  for (const Size& size : refused) {
    PixelRect at{};
    const SheetSpace before = space;
    EXPECT_FALSE(place_on_sheet(space, size.w, size.h, at)) << size.w << " x " << size.h;
    EXPECT_EQ(space.x, before.x);
    EXPECT_EQ(space.y, before.y);
    EXPECT_EQ(space.shelf_h, before.shelf_h);
  }
  PixelRect at{};
  ASSERT_TRUE(place_on_sheet(space, 30, 10, at));  // the whole width, ring included
  ASSERT_TRUE(place_on_sheet(space, 10, 10, at));  // the next shelf
  EXPECT_EQ(at.y, 13);
  EXPECT_FALSE(place_on_sheet(space, 10, 11, at));  // one row too many for what is left
  ASSERT_TRUE(place_on_sheet(space, 18, 10, at));   // still room beside the last
  EXPECT_EQ(at.x, 13);
  EXPECT_FALSE(place_on_sheet(space, 1, 1, at));  // the sheet is full
}

}  // namespace
