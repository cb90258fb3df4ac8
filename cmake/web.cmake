# How the game is linked for the browser: brimdell.js and brimdell.wasm, not
# modularized, for a page that defines `Module` first (web/CONTRACT.md).
#  - main() runs on a worker (PROXY_TO_PTHREAD), free to block as it does on
#    the desktop; the browser's main thread only serves the page.
#  - The display's WebGL context lives on the browser's main thread and any
#    thread may make it current (OFFSCREEN_FRAMEBUFFER), so the render thread
#    draws into the display the main thread made; FULL_ES2 lets Allegro draw
#    from vertices in its own memory.
#  - A fixed memory: growing it would slow every access from the workers.
#  - web/pre.js gives the game its working folder and font; web/frames.js
#    tells the page of every frame shown.
set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
target_link_options(brimdell PRIVATE
  -sPROXY_TO_PTHREAD=1
  -sOFFSCREEN_FRAMEBUFFER=1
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
