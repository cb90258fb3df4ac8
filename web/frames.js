// Tells the page of every frame the game shows: Module.framesShown counts
// them and Module.onFrame(ms), where the page defines it, is called with the
// time (performance.now()) the frame went to the canvas. Page's main thread.
if (typeof ENVIRONMENT_IS_PTHREAD === 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  Module.framesShown = 0;
  (function () {
    var show = GL.blitOffscreenFramebuffer;
    GL.blitOffscreenFramebuffer = function (context) {
      show(context);
      Module.framesShown++;
      if (typeof Module.onFrame === 'function') Module.onFrame(performance.now());
    };
  })();
}
