// Makes the README's pictures with the end-to-end harness: the start menu and
// a moment of play, written as PNG files into the directory given as argument.
#include <X11/keysym.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// Appends one PNG chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<unsigned char>& out, const char* type,
               const std::vector<unsigned char>& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Writes an 8-bit RGB PNG.
bool write_png(const Image& image, const std::string& path) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < image.h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.w; ++x) {
      const Pixel p = image.at(x, y);
      raw.insert(raw.end(), {p.r, p.g, p.b});
    }
  }
  uLongf packed_size = compressBound(raw.size());
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), 9) != Z_OK) return false;
  packed.resize(packed_size);
  std::vector<unsigned char> header;
  put_u32(header, static_cast<uint32_t>(image.w));
  put_u32(header, static_cast<uint32_t>(image.h));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out_dir = argc > 1 ? argv[1] : ".";
  GameRun run;
  if (!start_game(run)) return 1;
  const Window menu = wait_for_window(run, 640, 240);
  pump(run, 0.5);
  const bool menu_ok = menu && write_png(grab(run, menu), out_dir + "/menu.png");
  const Window game = start_new_world(run);
  bool play_ok = false;
  if (game) {
    // Walk right a little while the enemies close in.
    send_key(run, game, XK_Right, true);
    pump(run, 3.0);
    send_key(run, game, XK_Right, false);
    pump(run, 2.0);
    play_ok = write_png(grab(run, game), out_dir + "/play.png");
    close_window(run, game);
    wait_exit(run);
  }
  finish_game(run);
  printf("menu: %s, play: %s\n", menu_ok ? "written" : "failed", play_ok ? "written" : "failed");
  return menu_ok && play_ok ? 0 : 1;
}
