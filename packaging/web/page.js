// VESKARO's page: checks that the browser can run the game, lays the
// game out, starts it and tells the player what happens to it.
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const playAgain = document.getElementById('play-again');
  const screenSize = { width: canvas.width, height: canvas.height };
  let gameMessage = '';

  function tell(text, offerPlayAgain) {
    noticeText.textContent = text;
    playAgain.hidden = !offerPlayAgain;
    notice.hidden = false;
    if (offerPlayAgain)
      playAgain.focus();
  }
  playAgain.addEventListener('click', () => location.reload());

  // The largest size that fits the window, in the game's own shape.
  function layOut() {
    const scale = Math.min(stage.clientWidth / screenSize.width,
                           stage.clientHeight / screenSize.height);
    canvas.style.width = `${Math.floor(screenSize.width * scale)}px`;
    canvas.style.height = `${Math.floor(screenSize.height * scale)}px`;
  }
  window.addEventListener('resize', layOut);

  // The game's keys as buttons, once a finger has touched the page.
  function showTouchKeys() {
    if (!document.body.classList.contains('touch')) {
      document.body.classList.add('touch');
      layOut();
    }
  }
  if (matchMedia('(any-pointer: coarse)').matches)
    showTouchKeys();
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch')
      showTouchKeys();
  });
  for (const button of document.querySelectorAll('#keys button')) {
    const press = (down) => (event) => {
      event.preventDefault();
      if (window.Module && Module.allegro)
        Module.allegro.key(button.dataset.key, down);
    };
    button.addEventListener('pointerdown', press(true));
    for (const type of ['pointerup', 'pointercancel', 'pointerleave'])
      button.addEventListener(type, press(false));
  }
  document.addEventListener('contextmenu', (event) => event.preventDefault());

  // The game's threads share memory, which a browser allows only to a page
  // served cross-origin isolated: by the host's headers, or by our service
  // worker, which adds them (and keeps the game for playing offline).
  function registerWorker() {
    return navigator.serviceWorker.register('sw.js').catch(() => null);
  }

  async function isolated() {
    if (!('serviceWorker' in navigator))
      return self.crossOriginIsolated;
    if (self.crossOriginIsolated) {
      sessionStorage.removeItem('veskaro-isolating');
      return true;
    }
    const registered = registerWorker();
    if (!(await registered) || sessionStorage.getItem('veskaro-isolating'))
      return false;
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((resolve) =>
        navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    // Loaded again through the worker, with the headers.
    sessionStorage.setItem('veskaro-isolating', '1');
    location.reload();
    return new Promise(() => {});
  }

  // A page isolated by its host registers the worker once the title shows:
  // its download of the whole site then takes nothing from the game's.
  let workerRegistered = false;
  function registerWorkerOnce() {
    if (!workerRegistered && 'serviceWorker' in navigator) {
      workerRegistered = true;
      registerWorker();
    }
  }

  // The game's script, code and data travel gzipped, whatever the host
  // does (pack-site.py): a file that arrives gzipped is unpacked here, one
  // a host unpacked on the way (Content-Encoding) is taken as it is.
  async function siteFile(name) {
    const response = await fetch(`${name}.gz`);
    if (!response.ok)
      throw new Error(`${name}: ${response.status} ${response.statusText}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b)
      return bytes.buffer;
    const unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(unpacked).arrayBuffer();
  }

  // All three at once, as early as the page knows it can run the game; the
  // code compiles while the data still comes.
  function downloadGame() {
    return Promise.all([siteFile('veskaro.js'),
                        siteFile('veskaro.wasm').then((code) => WebAssembly.compile(code)),
                        siteFile('veskaro.data')]);
  }

  function ended(status) {
    document.body.dataset.ended = String(status);
    const end = 'VESKARO has ended.';
    tell(gameMessage ? `${gameMessage}\n\n${end}` : end, true);
  }

  function start([script, code, data]) {
    // The game's threads load the same script, from memory.
    const scriptUrl = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
    let packedFiles = data;
    window.Module = {
      canvas,
      instantiateWasm(imports, instantiated) {
        WebAssembly.instantiate(code, imports).then((instance) => instantiated(instance, code));
        return {};
      },
      mainScriptUrlOrBlob: scriptUrl,
      getPreloadedPackage() {
        const files = packedFiles;
        packedFiles = null;
        return files;
      },
      // Next to the page, not to the script's memory address.
      locateFile: (name) => new URL(name, location.href).href,
      onAllegroPainted: registerWorkerOnce,
      onAllegroScreen(width, height) {
        screenSize.width = width;
        screenSize.height = height;
        layOut();
      },
      onAllegroMessage(text) {
        gameMessage = text;
        tell(text, false);
      },
      onExit: ended,
      onAbort(what) {
        gameMessage = `VESKARO stopped: ${what}`;
        ended(-1);
      },
    };
    const game = document.createElement('script');
    game.src = scriptUrl;
    document.body.appendChild(game);
    // Keys go to the game at once, with no click on it first.
    window.focus();
    canvas.focus();
  }

  layOut();
  const downloads = self.crossOriginIsolated && self.DecompressionStream ? downloadGame() : null;
  isolated().then((ok) => {
    if (ok && typeof SharedArrayBuffer === 'function' && typeof WebAssembly === 'object' &&
        self.DecompressionStream) {
      (downloads || downloadGame()).then(start, (error) => {
        tell(`VESKARO could not be loaded: ${error.message}`, true);
      });
      return;
    }
    document.body.dataset.unsupported = '1';
    tell('This browser cannot run VESKARO. The game needs WebAssembly threads ' +
         '(SharedArrayBuffer), which a browser gives only to a page that is ' +
         'cross-origin isolated and served over https (or from this computer). ' +
         'An up-to-date Chrome, Edge, Firefox or Safari runs it.', false);
  });
})();
