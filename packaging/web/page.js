// VESKARO's page: checks that the browser can run the game, downloads it
// with its progress in view, lays it out for the screen at hand, starts it
// and tells the player what happens to it, in words.
'use strict';
(() => {
  const root = document.documentElement;
  const canvas = document.getElementById('screen');
  const view = document.getElementById('view');
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const retry = document.getElementById('retry');
  const playAgain = document.getElementById('play-again');
  const bar = document.querySelector('#bar div');
  const loadingText = document.getElementById('loading-text');
  const screenSize = { width: canvas.width, height: canvas.height };
  // This build's version and the size and hash of each of its game files.
  const version = root.dataset.version;
  const gameFiles = JSON.parse(root.dataset.gameFiles);
  let gameMessage = '';

  // What the player reads: a message, and what they can do about it.
  function tell(text, { offerRetry = false, offerPlayAgain = false } = {}) {
    noticeText.textContent = text;
    retry.hidden = !offerRetry;
    playAgain.hidden = !offerPlayAgain;
    notice.hidden = false;
    if (offerRetry)
      retry.focus();
    else if (offerPlayAgain)
      playAgain.focus();
  }
  // The game could not start: the page says why, and never stays black.
  function failed(text) {
    document.body.dataset.failed = '1';
    document.body.classList.remove('waiting');
    document.body.classList.add('stopped');
    tell(text, { offerRetry: true });
  }
  retry.addEventListener('click', () => location.reload());
  playAgain.addEventListener('click', () => location.reload());

  // ---------------------------------------------------------------- layout

  // The largest size that fits, in the game's own shape, every game pixel
  // drawn the same size. Where a whole number of screen pixels per game
  // pixel fits (and keeps most of that size), every game pixel is that
  // sharp square. Else the game's picture is drawn again in `view` the
  // next whole number of times larger, each game pixel a square, and the
  // browser scales that down smoothly: no game pixel is one screen pixel
  // wide and its neighbour two, so the lettering's strokes stay even.
  // `screen` stays the game's own picture under it, and takes the pointer.
  // A screen smaller than the game shows the game's own picture scaled down.
  let viewScale = 0;
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.min(stage.clientWidth / screenSize.width,
                         stage.clientHeight / screenSize.height);
    const whole = Math.floor(fit * ratio);
    const sharp = whole >= 1 && whole / (fit * ratio) >= 0.8;
    const scale = sharp ? whole / ratio : fit;
    viewScale = sharp || fit * ratio < 1 ? 0 : Math.ceil(fit * ratio);
    canvas.classList.toggle('sharp', sharp);
    canvas.classList.toggle('under', viewScale > 0);
    view.hidden = viewScale === 0;
    const [width, height] = [viewScale * screenSize.width, viewScale * screenSize.height];
    if (viewScale && (view.width !== width || view.height !== height)) {
      view.width = width;
      view.height = height;
    }
    for (const shown of [canvas, view]) {
      shown.style.width = `${screenSize.width * scale}px`;
      shown.style.height = `${screenSize.height * scale}px`;
    }
    paintView();
  }
  // After each paint of the game's screen (only of one that changed), and
  // after a new layout.
  function paintView() {
    if (!viewScale)
      return;
    const context = view.getContext('2d', { alpha: false });
    context.imageSmoothingEnabled = false;
    context.drawImage(canvas, 0, 0, view.width, view.height);
  }
  window.addEventListener('resize', layOut);

  // ----------------------------------------------------------------- touch

  // The game's keys as buttons, once a finger has touched the page.
  function showTouchKeys() {
    if (!document.body.classList.contains('touch')) {
      document.body.classList.add('touch');
      layOut();
    }
  }

  // Which keys the screen in view takes: the title 3, 9 and ESC; a game
  // and its game-over picture SPACE and ESC. Followed from the keys the
  // game is sent, as the game itself goes from screen to screen.
  const keysOf = { title: ['Digit3', 'Digit9', 'Escape'], game: ['Space', 'Escape'] };
  let screenInView = 'title';
  function followKey(code) {
    if (screenInView === 'title' && (code === 'Digit3' || code === 'Digit9'))
      screenInView = 'game';
    else if (screenInView === 'game' && code === 'Escape')
      screenInView = 'title';
    for (const button of document.querySelectorAll('#keys button[data-key]'))
      button.classList.toggle('idle', !keysOf[screenInView].includes(button.dataset.key));
    // ESC ends the game on the title, and goes back to it from a game.
    document.querySelector('#keys [data-key=Escape] small').textContent =
        screenInView === 'title' ? 'Quit' : 'Back';
  }
  window.addEventListener('keydown', (event) => {
    if (!event.repeat)
      followKey(event.code);
  });

  // A button's press is a quick key tap of one length, however long the
  // finger stays: a long press of ESC never quits the game, nor does one of
  // SPACE deal twice. A press while its tap lasts is the same press.
  const tapMs = 60;
  function tapKey(button) {
    if (button.classList.contains('pressed') || !(window.Module && Module.allegro))
      return;
    button.classList.add('pressed');
    followKey(button.dataset.key);
    Module.allegro.key(button.dataset.key, true);
    setTimeout(() => {
      Module.allegro.key(button.dataset.key, false);
      button.classList.remove('pressed');
    }, tapMs);
  }

  function setUpTouch() {
    if (matchMedia('(any-pointer: coarse)').matches)
      showTouchKeys();
    window.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch')
        showTouchKeys();
    });
    for (const button of document.querySelectorAll('#keys button[data-key]')) {
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        tapKey(button);
      });
    }
    followKey('');
    const fill = document.getElementById('full-screen');
    if (document.fullscreenEnabled) {
      document.body.classList.add('can-fill');
      fill.addEventListener('click', () => {
        if (document.fullscreenElement)
          document.exitFullscreen().catch(() => {});
        else
          root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
      });
    }
    document.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // ------------------------------------------------------------- isolation

  function sessionFlag(name, value) {
    try {
      if (value === undefined)
        return sessionStorage.getItem(name);
      if (value === null)
        sessionStorage.removeItem(name);
      else
        sessionStorage.setItem(name, value);
    } catch (error) {
      // Site data blocked: nothing is kept.
    }
    return null;
  }

  function siteDataBlocked() {
    try {
      return !navigator.cookieEnabled || sessionStorage === null;
    } catch (error) {
      return true;
    }
  }

  // The site's service worker, registered, or why not.
  async function siteWorker() {
    if (!('serviceWorker' in navigator))
      return { why: 'no-worker' };
    try {
      const registration = await navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' });
      // A new build on the host is cached (whole and checked) while this
      // one plays, for the next load.
      if (navigator.serviceWorker.controller)
        registration.update().catch(() => {});
      return { registration };
    } catch (error) {
      return { why: error.name === 'SecurityError' ? 'site-data' : 'worker-missing', error };
    }
  }

  // A build that the worker has cached whole and checked takes over before
  // the game starts, never while it runs: the page loads again with it.
  async function newBuildTakesOver(registration) {
    const waiting = registration && registration.waiting;
    if (!waiting || !navigator.serviceWorker.controller)
      return false;
    const changed = new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
      setTimeout(resolve, 3000);
    });
    waiting.postMessage('veskaro-take-over');
    await changed;
    location.replace(location.href);
    return true;
  }

  // The worker's install failed: which file, said by the worker.
  let installFailure = null;
  function hearTheWorker() {
    try {
      navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data && event.data.veskaroInstallFailed)
          installFailure = event.data.veskaroInstallFailed;
        if (event.data && event.data.veskaroInstalling)
          showProgress(...event.data.veskaroInstalling);
      });
      navigator.serviceWorker.startMessages();
    } catch (error) {
      // No worker here (or site data blocked): nothing to hear.
    }
  }

  function installed(registration) {
    return new Promise((resolve) => {
      const worker = registration.installing || registration.waiting || registration.active;
      if (!worker)
        return resolve(false);
      const settle = () => {
        if (worker.state === 'activated')
          resolve(true);
        else if (worker.state === 'redundant')
          resolve(false);
      };
      worker.addEventListener('statechange', settle);
      settle();
    });
  }

  // The game's threads share memory, which a browser allows only to a page
  // served cross-origin isolated: by the host's headers, or by our service
  // worker, which adds them (and keeps the game for playing offline).
  // Resolves to null when the game can start, else to what is wrong.
  async function isolation() {
    if (!window.isSecureContext)
      return 'insecure';
    hearTheWorker();
    const worker = await siteWorker();
    if (await newBuildTakesOver(worker.registration))
      return new Promise(() => {});
    if (self.crossOriginIsolated) {
      sessionFlag('veskaro-isolating', null);
      return null;
    }
    if (worker.why === 'site-data' || siteDataBlocked())
      return 'site-data';
    if (worker.why === 'worker-missing')
      return 'worker-missing';
    if (!worker.registration || sessionFlag('veskaro-isolating'))
      return 'no-threads';
    if (!(await installed(worker.registration))) {
      // The worker's word on what failed may come just after.
      for (let wait = 0; !installFailure && wait < 20; ++wait)
        await new Promise((resolve) => setTimeout(resolve, 50));
      return 'install';
    }
    // Loaded again through the worker, with the headers. Not a reload: a
    // reload would let the browser bring this page back from its
    // back/forward cache, unisolated, on the player's next reload.
    sessionFlag('veskaro-isolating', '1');
    location.replace(location.href);
    return new Promise(() => {});
  }

  // A page the browser brings back from its back/forward cache, as it was
  // before the worker served it, is loaded again to be isolated.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted && !self.crossOriginIsolated)
      location.reload();
  });

  function why(problem) {
    const where = `${location.host}${location.pathname}`;
    switch (problem) {
    case 'insecure':
      return `This page came over plain http, and browsers run the game's threads only on a page ` +
             `served over https (or from this computer). Open https://${where} instead.`;
    case 'site-data':
      return 'This browser blocks site data (cookies and site data) for this site, and on this ' +
             'host the game needs it to start its threads. Allow site data for this site, then Retry.';
    case 'worker-missing':
      return 'The site\'s service worker (sw.js) could not be loaded from the host, and on this host ' +
             'the game needs it to start its threads. Check the connection and Retry; if it keeps ' +
             'failing, the site on this host is incomplete.';
    case 'install':
      return `VESKARO could not be downloaded whole: ${installFailure || 'a file of the site is missing'}. ` +
             'Check the connection and Retry; if it keeps failing, the site on this host is incomplete.';
    default:
      return 'This browser cannot run VESKARO: the game needs WebAssembly threads ' +
             '(SharedArrayBuffer). An up-to-date Chrome, Edge, Firefox or Safari runs it.';
    }
  }

  // -------------------------------------------------------------- download

  // 1,234: by hand, since the browser's number formatting takes a while to
  // start, and the first bar is drawn before the downloads begin.
  function kilobytes(bytes) {
    return String(Math.round(bytes / 1024)).replace(/\B(?=(\d{3})+$)/g, ',');
  }

  async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return btoa(String.fromCharCode(...digest));
  }

  // One file of this build, whole and checked, its bytes counted as they
  // arrive. A file that is cut short or of another build is asked for once
  // more past every cache; a second bad one is an error that says what.
  async function fetchSiteFile(name, onBytes) {
    const [size, hash, unpackedOnTheWay] = gameFiles[name];
    let problem = '';
    for (const cache of ['default', 'reload']) {
      let received = 0;
      let response;
      try {
        response = await fetch(`${name}?v=${version}`, { cache });
      } catch (error) {
        problem = `${name} could not be downloaded (no connection to the host)`;
        continue;
      }
      if (!response.ok) {
        problem = `${name} is missing on the host (it answered ${response.status})`;
        continue;
      }
      const parts = [];
      try {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done)
            break;
          parts.push(value);
          received += value.length;
          onBytes(Math.min(received, size));
        }
      } catch (error) {
        problem = `the download of ${name} was cut off (${kilobytes(received)} of ${kilobytes(size)} KB)`;
        continue;
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
      }
      // A host may send a gzipped file with Content-Encoding: the browser
      // then hands it over unpacked.
      const [wanted, wantedHash] = unpackedOnTheWay && !isGzip(bytes) ? unpackedOnTheWay : [size, hash];
      if (received !== wanted)
        problem = `${name} arrived cut short or from another version (${kilobytes(received)} of ${kilobytes(wanted)} KB)`;
      else if ((await sha256(bytes)) !== wantedHash)
        problem = `${name} is from another version of the game`;
      else
        return bytes.buffer;
    }
    throw new Error(problem);
  }

  // The game's script, code and data travel gzipped, whatever the host
  // does (pack-site.py): a file that arrives gzipped is unpacked here, one
  // a host unpacked on the way (Content-Encoding) is taken as it is.
  function isGzip(bytes) {
    return bytes[0] === 0x1f && bytes[1] === 0x8b;
  }

  function unpacked(buffer) {
    const bytes = new Uint8Array(buffer);
    if (!isGzip(bytes))
      return buffer;
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  function showProgress(loaded, total) {
    bar.style.width = `${(100 * loaded / total).toFixed(1)}%`;
    loadingText.textContent = `Loading the game: ${kilobytes(loaded)} of ${kilobytes(total)} KB`;
  }

  // The game's files, all at once with one bar for all their bytes; the
  // code compiles while the data still comes.
  async function downloadGame() {
    const names = ['veskaro.js.gz', 'veskaro.wasm.gz', 'veskaro.data.gz'];
    const total = names.reduce((sum, name) => sum + gameFiles[name][0], 0);
    const loaded = {};
    const progress = () => showProgress(Object.values(loaded).reduce((a, b) => a + b, 0), total);
    progress();
    const [script, code, data] = await Promise.all(names.map((name) => {
      const file = fetchSiteFile(name, (bytes) => {
        loaded[name] = bytes;
        progress();
      }).then(unpacked);
      return name === 'veskaro.wasm.gz' ? file.then(compiled) : file;
    }));
    return { script, code, data };
  }

  async function compiled(wasm) {
    try {
      return await WebAssembly.compile(wasm);
    } catch (error) {
      error.message = `The game's code (veskaro.wasm) could not be started: ${error}. Retry; if it ` +
                      'keeps failing, the site on this host is damaged.';
      error.compile = true;
      throw error;
    }
  }

  // --------------------------------------------------------------- the game

  function ended(status) {
    document.body.dataset.ended = String(status);
    document.body.classList.add('stopped');
    const end = 'VESKARO has ended.';
    tell(gameMessage ? `${gameMessage}\n\n${end}` : end, { offerPlayAgain: true });
  }

  function start(files) {
    const script = URL.createObjectURL(new Blob([files.script], { type: 'text/javascript' }));
    let packedFiles = files.data;
    window.Module = {
      canvas,
      instantiateWasm(imports, instantiated) {
        WebAssembly.instantiate(files.code, imports)
            .then((instance) => instantiated(instance, files.code));
        return {};
      },
      // Handed over once: the game's file system keeps its own copy.
      getPreloadedPackage() {
        const data = packedFiles;
        packedFiles = null;
        return data;
      },
      // Next to the page, not to the script's blob address.
      locateFile: (name) => new URL(`${name}?v=${version}`, location.href).href,
      // The game's threads run the same script as the page, from memory,
      // through the site's starter where the build has one.
      mainScriptUrlOrBlob: gameFiles['game-thread.js'] ?
          new URL(`game-thread.js?v=${version}#${encodeURIComponent(script)}`, location.href).href :
          script,
      onAllegroPainted() {
        paintView();
        registerWorkerLater();
      },
      onAllegroScreen(width, height) {
        screenSize.width = width;
        screenSize.height = height;
        document.body.classList.remove('waiting');
        layOut();
      },
      onAllegroMessage(text) {
        gameMessage = text;
        tell(text);
      },
      onExit: ended,
      onAbort(what) {
        if (!document.body.classList.contains('waiting')) {
          gameMessage = `VESKARO stopped: ${what}`;
          ended(-1);
        } else if (/CompileError|LinkError/.test(String(what))) {
          failed(`The game's code (veskaro.wasm) could not be started: ${what}. Retry; if it keeps ` +
                 'failing, the site on this host is damaged.');
        } else {
          failed(`VESKARO could not start: ${what}. Retry.`);
        }
      },
    };
    const game = document.createElement('script');
    game.src = script;
    game.onerror = () => failed('The game\'s script (veskaro.js) could not be started. Retry.');
    document.body.appendChild(game);
    // Keys go to the game at once, with no click on it first.
    window.focus();
    canvas.focus();
  }

  // A page its host isolates, on a first visit, downloads the game at once
  // and registers the worker once the title shows: the worker's download of
  // the whole site then takes nothing from the game's.
  const isolatedByTheHost = self.crossOriginIsolated &&
      !(navigator.serviceWorker && navigator.serviceWorker.controller);
  let workerLater = isolatedByTheHost;
  function registerWorkerLater() {
    if (workerLater) {
      workerLater = false;
      siteWorker();
    }
  }

  function canRun() {
    return typeof SharedArrayBuffer === 'function' && typeof WebAssembly === 'object' &&
           typeof DecompressionStream === 'function';
  }

  async function run() {
    // The downloads first: laying the page out takes a while.
    const early = isolatedByTheHost && canRun() ? downloadGame() : null;
    document.body.classList.add('scripted');
    layOut();
    setUpTouch();
    const problem = early ? null : await isolation();
    if (!problem && canRun()) {
      let files;
      try {
        files = await (early || downloadGame());
      } catch (error) {
        failed(error.compile ? error.message :
                   `VESKARO could not be loaded: ${error.message}. Check the connection and Retry.`);
        return;
      }
      start(files);
      return;
    }
    document.body.dataset.unsupported = problem || 'no-threads';
    failed(why(problem));
  }

  run();
})();
