// The page around the game: the console log under the canvas, the keyboard
// focus on the canvas, and a plain sentence instead of the game when the
// browser cannot run it or the game fails to load. Loaded after saves.js and
// before the game's brimdell.js, which it starts itself once the browser is
// known to be able to run it.
'use strict';

(function () {
  let canvas = document.getElementById('canvas');
  const log = document.getElementById('log');
  const status = document.getElementById('status');

  // The console keeps this many lines; older ones scroll away for good.
  const LOG_LINES = 5000;

  function appendLine(text, isError) {
    // Stay at the bottom unless the player has scrolled up to read.
    const atBottom = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    const line = document.createElement('span');
    if (isError) line.className = 'err';
    line.textContent = text + '\n';
    log.appendChild(line);
    while (log.childElementCount > LOG_LINES) log.firstElementChild.remove();
    if (atBottom) log.scrollTop = log.scrollHeight;
  }

  // Says why the game is not there, in place of the canvas.
  function showProblem(sentence) {
    status.textContent = sentence;
    status.hidden = false;
    canvas.hidden = true;
    for (const button of document.querySelectorAll('#saves button')) button.disabled = true;
  }

  // Why this browser cannot run the game, or '' when it can.
  function whyNot() {
    if (typeof WebAssembly !== 'object') {
      return 'Brimdell cannot run in this browser: it has no WebAssembly.';
    }
    if (!self.crossOriginIsolated || typeof SharedArrayBuffer !== 'function') {
      return 'Brimdell cannot run here: the page was served without the ' +
        'Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy headers, so the ' +
        'browser gives it no shared memory for its threads. Serve it with those ' +
        'headers (see README.txt).';
    }
    const probe = document.createElement('canvas');
    let gl = null;
    try {
      gl = probe.getContext('webgl2') || probe.getContext('webgl');
    } catch (e) {
      gl = null;
    }
    if (!gl) {
      return 'Brimdell cannot run in this browser: it gives the page no WebGL, ' +
        'which the game draws with (it may be switched off or the graphics driver refused).';
    }
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return '';
  }

  // Times of the frames the game has presented (performance.now()), for the
  // benchmark; only the latest ones are kept.
  const FRAME_TIMES = 4096;
  const frames = { count: 0, times: [] };
  window.brimdellFrames = frames;

  let started = false;
  Object.assign(Module, {
    print(text) {
      appendLine(text, false);
    },
    printErr(text) {
      appendLine(text, true);
    },
    onFrame(ms) {
      frames.count += 1;
      frames.times.push(typeof ms === 'number' ? ms : performance.now());
      if (frames.times.length > FRAME_TIMES) frames.times.splice(0, frames.times.length - FRAME_TIMES);
    },
    onRuntimeInitialized() {
      started = true;
    },
    onAbort(what) {
      showProblem('The game stopped: ' + (what === undefined ? 'it aborted.' : String(what)) +
        ' Reloading the page starts it again; the last save is kept.');
    },
  });

  // Errors thrown by the game's script before it is running mean it failed to load.
  window.addEventListener('error', (event) => {
    if (started || !event.filename || !/brimdell\.js/.test(event.filename)) return;
    showProblem('The game failed to load: ' + event.message);
  });

  // The canvas takes the keyboard while it has focus; arrow keys and space
  // then move the player rather than scroll the page.
  const GAME_KEYS = new Set([' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);
  window.addEventListener('keydown', (event) => {
    if (document.activeElement === canvas && GAME_KEYS.has(event.key)) event.preventDefault();
  }, true);
  // A game as large as the view (the menu's Fullscreen) sits at the view's
  // top-left corner: no margin, no title, the save buttons and the log below.
  const viewAtStart = [window.innerWidth, window.innerHeight];
  function fitToView() {
    const full = canvas.width >= viewAtStart[0] && canvas.height >= viewAtStart[1];
    document.body.classList.toggle('full-view', full);
    if (full) window.scrollTo(0, 0);
  }
  const sizes = new MutationObserver(fitToView);

  function adopt(element) {
    canvas = element;
    canvas.addEventListener('mousedown', () => canvas.focus());
    // The right button places blocks, so it brings up no menu.
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    sizes.disconnect();
    sizes.observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
  }
  adopt(canvas);
  // The game display is drawn by a worker the game hands a fresh canvas to,
  // put in the menu's place, already the game's size.
  document.addEventListener('brimdell-canvas', (event) => {
    adopt(event.detail.canvas);
    fitToView();
  });

  const problem = whyNot();
  if (problem) {
    showProblem(problem);
    return;
  }
  const script = document.createElement('script');
  script.src = 'brimdell.js';
  script.onerror = () => showProblem('The game failed to load: brimdell.js could not be fetched from the site.');
  document.body.appendChild(script);
  canvas.focus();
})();
