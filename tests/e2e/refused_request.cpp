// Preloaded into the game (LD_PRELOAD) by the display tests to stand in for a
// request the X server refuses without the game's windows being gone: each
// window the game maps is followed by two property changes on a window that
// does not exist, the same request twice.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

using MapCall = int (*)(Display*, Window);

constexpr Window NO_SUCH_WINDOW = 0x1fffff0;  // an id no client of a test server has used

}  // namespace

extern "C" int XMapWindow(Display* x, Window window) {
  static const MapCall real = reinterpret_cast<MapCall>(dlsym(RTLD_NEXT, "XMapWindow"));
  const int result = real(x, window);
  const unsigned char value = 1;
  for (int i = 0; i < 2; ++i)
    XChangeProperty(x, NO_SUCH_WINDOW, XA_WM_NAME, XA_STRING, 8, PropModeReplace, &value, 1);
  return result;
}
