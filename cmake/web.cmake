# How the game is linked for the browser: brimdell.js and brimdell.wasm, not
# modularized, for a page that defines `Module` first (web/CONTRACT.md).
#  - main() runs on a worker (PROXY_TO_PTHREAD), free to block as it does on
#    the desktop; the browser's main thread only serves the page.
#  - The game display is made and drawn on by a worker the page's canvas is
#    handed to (OFFSCREENCANVAS_SUPPORT); no canvas goes to main()'s worker at
#    its start (OFFSCREENCANVASES_TO_PTHREAD=0: the menu draws through a
#    context on the browser's main thread, which any thread may make current,
#    OFFSCREEN_FRAMEBUFFER). FULL_ES2 lets Allegro draw from vertices in its
#    own memory.
#  - A fixed memory: growing it would slow every access from the workers.
#  - web/pre.js gives the game its working folder and font; web/frames.js
#    tells the page of every frame shown.
set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
target_link_options(brimdell PRIVATE
  -sPROXY_TO_PTHREAD=1
  -sOFFSCREEN_FRAMEBUFFER=1
  -sOFFSCREENCANVAS_SUPPORT=1
  -sOFFSCREENCANVASES_TO_PTHREAD=0
  -sFULL_ES2=1
  -sINITIAL_MEMORY=268435456
  -sPTHREAD_POOL_SIZE=4
  -sPTHREAD_POOL_SIZE_STRICT=0
  -sENVIRONMENT=web,worker
  -sFORCE_FILESYSTEM=1
  -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','ENV','addRunDependency','removeRunDependency','ccall','cwrap']"
  --pre-js ${web_dir}/pre.js
  --post-js ${web_dir}/frames.js)
set_property(TARGET brimdell APPEND PROPERTY LINK_DEPENDS ${web_dir}/pre.js ${web_dir}/frames.js)
