// Tells the page of every frame the game shows: Module.framesShown counts
// them and Module.onFrame(ms), where the page defines it, is called with the
// time (performance.now()) the frame went to the screen. The game draws on
// an OffscreenCanvas and hands each finished frame to the page's canvas; the
// page shows the latest at its next paint, so a frame counts as shown at the
// first animation frame after it was handed over, and a frame replaced before
// a paint is never counted. In a browser without OffscreenCanvas the game
// draws on a framebuffer of its own that each swap copies onto the canvas,
// and a frame counts at that copy. Page's main thread.
if (typeof ENVIRONMENT_IS_PTHREAD === 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  Module.framesShown = 0;
  (function () {
    function shown(ms) {
      Module.framesShown++;
      if (typeof Module.onFrame === 'function') Module.onFrame(ms);
    }
    // The game display's own worker tells of each frame it drew on the
    // canvas it was handed, which the browser shows as that worker returns.
    Module.brimdellFrameDrawn = shown;
    var copy = GL.blitOffscreenFramebuffer;
    GL.blitOffscreenFramebuffer = function (context) {
      copy(context);
      shown(performance.now());
    };
    if (typeof ImageBitmapRenderingContext === 'undefined') return;
    var handed = false;
    var renderer = ImageBitmapRenderingContext.prototype;
    var hand = renderer.transferFromImageBitmap;
    renderer.transferFromImageBitmap = function (bitmap) {
      hand.call(this, bitmap);
      if (bitmap && this.canvas === Module.canvas) handed = true;
    };
    function paint() {
      if (handed) shown(performance.now());
      handed = false;
      requestAnimationFrame(paint);
    }
    requestAnimationFrame(paint);
  })();
}
