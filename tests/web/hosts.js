// The web edition on the hosts and screens players meet, in Debian's
// Chromium, headless: each case serves the site the way it needs (serve.js:
// caching habits, files missing or cut, a slow link, two copies, a frame on
// another origin) and looks at the page as a player sees it.
//
//   node hosts.js SITE_FOLDER CASE
//   node hosts.js SITE_FOLDER --list
//
// SITE_FOLDER-b, when a case needs it, is another build of the same site
// (prepare-web-tests makes it). VESKARO_WEB_SHOTS=FOLDER keeps screenshots.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('assert');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const site = path.resolve(process.argv[2]);
const otherBuild = `${site}-b`;
const shots = process.env.VESKARO_WEB_SHOTS;
const startMs = 60000;

function chromium() {
  return process.env.VESKARO_CHROMIUM ||
         execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

const cleanUps = [];
const consoleLines = [];

// A browser of its own, with a fresh profile; `blockSiteData` as a player
// who blocks cookies and site data.
async function browser({ blockSiteData = false, hostName = null } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'veskaro-hosts-'));
  if (blockSiteData) {
    fs.mkdirSync(path.join(profile, 'Default'));
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
      profile: { default_content_setting_values: { cookies: 2 } },
    }));
  }
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0)
    flags.push('--no-sandbox');
  if (hostName)
    flags.push(`--host-resolver-rules=MAP ${hostName} 127.0.0.1`);
  const b = await puppeteer.launch({
    executablePath: chromium(), headless: true, userDataDir: profile, args: flags,
  });
  cleanUps.push(async () => {
    await b.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  return b;
}

async function host(root, options) {
  const server = await serve(root, options);
  cleanUps.push(() => new Promise((resolve) => server.close(resolve)));
  server.url = (folder = '') => `http://127.0.0.1:${server.address().port}/${folder}`;
  return server;
}

async function newPage(b, { width = 1000, height = 760, touch = false } = {}) {
  const page = (await b.pages())[0] || await b.newPage();
  await page.setViewport({ width, height, hasTouch: touch, isMobile: touch, deviceScaleFactor: touch ? 3 : 1 });
  page.on('console', (m) => { if (!m.text().startsWith('Canvas2D')) consoleLines.push(m.text()); });
  page.on('pageerror', (e) => consoleLines.push(`page error: ${e.message}`));
  return page;
}

// What the player sees once the page has settled: the game playing (its
// screen painted, nothing over it), or a failure in words.
function look() {
  const body = document.body;
  const notice = document.getElementById('notice');
  const canvas = document.getElementById('screen');
  // The page paints only a screen that changed: a picture with colour in
  // it, painted at least once, is the game's.
  let digest = 0;
  let coloured = false;
  if (!body.classList.contains('waiting')) {
    const pixels = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    for (let i = 0; i < pixels.length; i += 97) {
      digest = (Math.imul(digest, 31) + pixels[i]) | 0;
      coloured = coloured || (pixels[i] & 0xffffff) !== 0;
    }
  }
  const lit = coloured && window.Module && Module.allegro && Module.allegro.framesPainted() >= 1;
  return {
    version: document.documentElement.dataset.version,
    isolated: self.crossOriginIsolated,
    plays: Boolean(lit && notice.hidden && !body.classList.contains('stopped')),
    failed: body.dataset.failed === '1',
    notice: notice.hidden ? null : document.getElementById('notice-text').textContent,
    retry: !document.getElementById('retry').hidden,
    digest,
  };
}

async function settled(page, timeout = startMs) {
  const until = Date.now() + timeout;
  let state = null;
  while (Date.now() < until) {
    state = await page.evaluate(look).catch(() => null);
    // The title's first frames: wait for the picture to stay.
    if (state && state.plays) {
      await new Promise((r) => setTimeout(r, 300));
      const again = await page.evaluate(look).catch(() => null);
      if (again && again.plays && again.digest === state.digest)
        return again;
    }
    if (state && state.failed)
      return state;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the page never settled: ${JSON.stringify(state)}`);
}

async function shoot(page, name) {
  if (shots)
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

function plays(state, what) {
  assert(state.plays, `${what}: the game does not play: ${JSON.stringify(state)}`);
  assert(state.isolated, `${what}: not isolated`);
}

function failsInWords(state, words, what) {
  assert(state.failed && !state.plays, `${what}: no failure shown: ${JSON.stringify(state)}`);
  assert(state.retry, `${what}: no Retry`);
  for (const word of words)
    assert(state.notice.includes(word), `${what}: "${word}" not in "${state.notice}"`);
}

async function reload(page) {
  await page.reload({ waitUntil: 'domcontentloaded' }).catch(() => {});
}

const siteFiles = () => fs.readdirSync(site).sort();
const needed = new Set(['index.html', 'page.js', 'sw.js', 'veskaro.js.gz', 'veskaro.wasm.gz',
                        'veskaro.data.gz', 'veskaro.worker.js', 'game-thread.js']);

// From build A to build B through a host's caching habits: within three
// reloads B plays, and every page plays one build whole (its version with
// that build's title picture), never a mixed or black page.
async function update(caching, isolation, timedReloads) {
  const server = await host(site, { caching, isolation });
  const page = await newPage(await browser());
  await page.goto(server.url());
  const first = await settled(page);
  plays(first, 'build A');
  await page.evaluate(() => navigator.serviceWorker.ready);
  const pictures = { [first.version]: first.digest };
  server.site = otherBuild;
  const seen = [];
  for (let n = 1; n <= 3 && (!seen.length || seen[seen.length - 1].version === first.version); ++n) {
    await reload(page);
    // Reloads that cut into the load, at the moments the new worker
    // installs, takes over and the game starts.
    for (const ms of timedReloads) {
      await new Promise((r) => setTimeout(r, ms));
      await reload(page);
    }
    const state = await settled(page);
    plays(state, `reload ${n}`);
    pictures[state.version] = pictures[state.version] || state.digest;
    assert.strictEqual(state.digest, pictures[state.version], `reload ${n}: build ${state.version} with another build's picture`);
    seen.push(state);
  }
  const last = seen[seen.length - 1];
  assert.notStrictEqual(last.version, first.version, `still build A after ${seen.length} reloads`);
  assert.notStrictEqual(last.digest, first.digest, 'build B shows build A\'s title');
  return `build B after ${seen.length} reload(s)`;
}

const phoneScreens = {
  landscape: { width: 844, height: 390, gem: 38 },
  portrait: { width: 390, height: 844, gem: 29 },
};

async function phone(name) {
  const screen = phoneScreens[name];
  const server = await host(site, {});
  const page = await newPage(await browser(), { ...screen, touch: true });
  await page.goto(server.url());
  plays(await settled(page), name);
  await shoot(page, `phone-${name}`);
  const boxes = await page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect().toJSON();
    return { game: box(document.getElementById('screen')),
             buttons: [...document.querySelectorAll('#keys button[data-key]')].map(box) };
  });
  const gem = boxes.game.width / 800 * 60;
  assert(gem >= screen.gem, `a gem is ${gem.toFixed(1)} CSS px, under ${screen.gem}`);
  assert(boxes.game.right <= screen.width + 0.5 && boxes.game.bottom <= screen.height + 0.5, 'the game overflows');
  for (const b of boxes.buttons) {
    assert(b.left >= 0 && b.top >= 0 && b.right <= screen.width && b.bottom <= screen.height,
           `a button outside the screen: ${JSON.stringify(b)}`);
    assert(b.width >= 44 && b.height >= 44, `a button smaller than a finger: ${JSON.stringify(b)}`);
  }
  return `a gem ${gem.toFixed(1)} CSS px, game ${boxes.game.width.toFixed(0)}x${boxes.game.height.toFixed(0)}`;
}

// How evenly the page shows the game's picture: the screenshot's device
// pixels that lie wholly inside one game pixel at an edge of the picture
// (where a neighbour's colour differs) should show that game pixel's own
// colour, so that each game pixel covers the same screen pixels and only
// those on its border mix. The browser puts the picture within a device
// pixel of its box: the placement that fits best is taken. Answers the
// share of those device pixels that show another colour.
function unevenPixels(shot, rows) {
  return (async () => {
    const canvas = document.getElementById('screen');
    const [w, h] = [canvas.width, canvas.height];
    const game = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, w, h).data.buffer);
    const image = new Image();
    image.src = `data:image/png;base64,${shot}`;
    await image.decode();
    const seen = new OffscreenCanvas(image.width, image.height).getContext('2d');
    seen.drawImage(image, 0, 0);
    const screen = new Uint32Array(seen.getImageData(0, 0, image.width, image.height).data.buffer);
    const apart = (a, b) => Math.max(...[0, 8, 16].map((s) => Math.abs(((a >> s) & 255) - ((b >> s) & 255))));
    const edge = new Uint8Array(w * h);
    for (let y = rows[0]; y < rows[1]; y++) {
      for (let x = 0; x < w; x++) {
        edge[y * w + x] = [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]].some(
            ([u, v]) => u >= 0 && v >= 0 && u < w && v < h && apart(game[v * w + u], game[y * w + x]) > 64);
      }
    }
    // The game pixel of each device pixel of a span of `count` game pixels
    // from `start` to `end`, or -1 where it crosses a game pixel's border.
    const span = ([start, end], count, size) => Int32Array.from({ length: size }, (_, i) => {
      const at = (i + 0.5 - start) * count / (end - start);
      const whole = Math.floor(at);
      const margin = Math.min(at - whole, whole + 1 - at) * (end - start) / count;
      return whole >= 0 && whole < count && margin >= 0.5 ? whole : -1;
    });
    const uneven = (across, down) => {
      let checked = 0;
      let wrong = 0;
      for (let j = 0; j < image.height; j++) {
        const y = down[j];
        if (y < rows[0] || y >= rows[1])
          continue;
        for (let i = 0; i < image.width; i++) {
          const x = across[i];
          if (x >= 0 && edge[y * w + x]) {
            checked++;
            wrong += apart(screen[j * image.width + i], game[y * w + x]) > 8;
          }
        }
      }
      return checked > 1000 ? wrong / checked : 1;
    };
    const box = canvas.getBoundingClientRect();
    const ratio = devicePixelRatio;
    const places = (from, length, count, size) => [-1, -0.5, 0, 0.5, 1]
        .flatMap((d) => [from + d, Math.round(from) + d])
        .flatMap((start) => [length, Math.floor(length), Math.ceil(length), Math.ceil(length) + 1]
        .map((l) => span([start, start + l], count, size)));
    const across = places(box.left * ratio, box.width * ratio, w, image.width);
    const down = places(box.top * ratio, box.height * ratio, h, image.height);
    // Across with the box's own rows, then down, then across again.
    const fit = (choices, score) => choices.reduce((a, b) => (score(b) < score(a) ? b : a));
    let x = fit(across, (a) => uneven(a, down[0]));
    const y = fit(down, (d) => uneven(x, d));
    x = fit(across, (a) => uneven(a, y));
    return uneven(x, y);
  })();
}

const cases = {
  'update-last-modified': () => update('last-modified', false, []),
  'update-max-age': () => update('max-age', true, []),
  'update-js-for-a-year': () => update('js-for-a-year', false, []),
  'update-timed-reloads': () => update('max-age', false, [0, 40, 90, 150, 220, 300, 400, 550]),

  // Cut short once, then mended on the host: the next load plays.
  async 'truncated-wasm'() {
    const results = [];
    for (const isolation of [true, false]) {
      const server = await host(site, { isolation, truncateOnce: ['veskaro.wasm.gz'] });
      const page = await newPage(await browser());
      await page.goto(server.url());
      let state = await settled(page);
      if (!state.plays) {
        failsInWords(state, ['veskaro.wasm'], 'the cut file');
        await page.click('#retry');
        await new Promise((r) => setTimeout(r, 200));
        state = await settled(page);
      }
      plays(state, 'the load after');
      await reload(page);
      plays(await settled(page), 'and the one after that');
      results.push(isolation ? 'with headers' : 'through the worker');
    }
    return results.join(', ');
  },

  // Every file of the site missing in turn, on a host without the headers
  // (where the worker must keep the site): the game's own files stop the
  // game in words with Retry; the others never do.
  async 'each-file-missing'() {
    const told = [];
    for (const file of siteFiles()) {
      if (file === 'index.html')
        continue;
      const server = await host(site, { isolation: false, missing: [file] });
      const page = await newPage(await browser());
      await page.goto(server.url());
      if (file === 'page.js') {
        // No script to say it: the page's own words, after a while.
        await page.waitForSelector('#stuck', { visible: true, timeout: 20000 });
        told.push(file);
        continue;
      }
      const state = await settled(page).catch((e) => {
        throw new Error(`without ${file}: ${e.message}`);
      });
      if (needed.has(file)) {
        failsInWords(state, [file.replace('sw.js', 'service worker')], file);
        await shoot(page, `missing-${file}`);
        told.push(file);
      } else {
        plays(state, `without ${file}`);
      }
    }
    return `stopped in words by ${told.join(' ')}`;
  },

  async 'download-cut-off'() {
    const server = await host(site, { cutOff: ['veskaro.data.gz'] });
    const page = await newPage(await browser());
    await page.goto(server.url());
    const state = await settled(page);
    failsInWords(state, ['veskaro.data'], 'cut off');
    return state.notice;
  },

  async 'first-reload-without-headers'() {
    const server = await host(site, { isolation: false });
    const page = await newPage(await browser());
    await page.goto(server.url());
    plays(await settled(page), 'first visit');
    await reload(page);
    plays(await settled(page), 'first reload');
    return 'plays';
  },

  async 'two-copies-offline'() {
    const server = await host(site, { isolation: false, folders: { veskaro: site, 'veskaro-beta': otherBuild } });
    const page = await newPage(await browser());
    for (const copy of ['veskaro/', 'veskaro-beta/']) {
      await page.goto(server.url(copy));
      plays(await settled(page), copy);
      await page.evaluate(() => navigator.serviceWorker.ready);
    }
    await page.setOfflineMode(true);
    for (const copy of ['veskaro/', 'veskaro-beta/', 'veskaro/']) {
      await page.goto(server.url(copy)).catch(() => {});
      plays(await settled(page), `${copy} offline`);
    }
    return 'both play offline';
  },

  async 'site-data-blocked'() {
    const told = [];
    for (const isolation of [true, false]) {
      const server = await host(site, { isolation });
      const page = await newPage(await browser({ blockSiteData: true }));
      await page.goto(server.url());
      const state = await settled(page);
      if (isolation) {
        plays(state, 'a host with the headers');
      } else {
        failsInWords(state, ['site data'], 'a host without the headers');
        told.push(state.notice);
      }
    }
    return told.join(' ');
  },

  async 'not-a-secure-context'() {
    const name = 'veskaro.test';
    const server = await host(site, {});
    const page = await newPage(await browser({ hostName: name }));
    await page.goto(`http://${name}:${server.address().port}/`);
    const state = await settled(page);
    failsInWords(state, ['https://'], 'plain http');
    return state.notice;
  },

  // A host that sends the gzipped files with Content-Encoding: the browser
  // unpacks them on the way, and the game plays from what arrives.
  async 'gzip-as-content-encoding'() {
    const results = [];
    for (const isolation of [true, false]) {
      const server = await host(site, { isolation, gzipAsEncoding: true });
      const page = await newPage(await browser());
      await page.goto(server.url());
      plays(await settled(page), 'first visit');
      await reload(page);
      plays(await settled(page), 'the reload');
      results.push(isolation ? 'with headers' : 'through the worker');
    }
    return `plays ${results.join(', ')}`;
  },

  // The strict policy a host may send: the game plays, nothing refused.
  async 'strict-content-security-policy'() {
    const style = /<style>([\s\S]*?)<\/style>/.exec(fs.readFileSync(path.join(site, 'index.html'), 'utf8'))[1];
    const hash = require('crypto').createHash('sha256').update(style).digest('base64');
    const policy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval' blob:; " +
                   `style-src 'sha256-${hash}'; img-src 'self'; connect-src 'self'; ` +
                   "worker-src 'self'; manifest-src 'self'";
    const results = [];
    for (const isolation of [true, false]) {
      const server = await host(site, { isolation, policy });
      const page = await newPage(await browser());
      await page.evaluateOnNewDocument(() => {
        window.veskaroRefused = [];
        document.addEventListener('securitypolicyviolation', (e) => window.veskaroRefused.push(e.violatedDirective));
      });
      await page.goto(server.url());
      plays(await settled(page), 'under the policy');
      const refused = await page.evaluate(() => window.veskaroRefused);
      assert.deepStrictEqual(refused, [], `the policy refused ${refused}`);
      results.push(isolation ? 'with headers' : 'through the worker');
    }
    return `plays ${results.join(', ')}`;
  },

  'phone-landscape': () => phone('landscape'),
  'phone-portrait': () => phone('portrait'),

  // Every game pixel the same size, on screens where a whole number of
  // screen pixels per game pixel fits and where none does: the title's
  // lettering (its first 400 rows) as even as the picture's own.
  async 'even-pixels'() {
    const server = await host(site, {});
    const b = await browser();
    const results = [];
    for (const [width, height, scale, touch] of [[1366, 768, 1, false], [1000, 760, 1, false], [900, 700, 1.5, false],
                                                 [844, 390, 3, true], [390, 844, 3, true]]) {
      const page = await b.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: scale, hasTouch: touch, isMobile: touch });
      const name = `${width}x${height}@${scale}`;
      await page.goto(server.url());
      plays(await settled(page), name);
      await shoot(page, `even-pixels-${name}`);
      const uneven = await page.evaluate(unevenPixels, await page.screenshot({ encoding: 'base64' }), [0, 400]);
      // A finger on the picture lands on the game's own canvas.
      assert(await page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return document.elementFromPoint(box.x + box.width / 3, box.y + box.height / 3).id === 'screen';
      }), `${name}: the game's canvas is not under the finger`);
      assert(uneven < 0.01, `${name}: ${(100 * uneven).toFixed(1)} % of the game pixels' inner screen pixels ` +
                            'show another colour');
      results.push(`${name} ${(100 * uneven).toFixed(2)} %`);
      await page.close();
    }
    return `other colours inside game pixels: ${results.join(', ')}`;
  },

  // A game portal on another origin frames the site.
  async 'cross-origin-frame'() {
    const server = await host(site, { crossOriginFrames: true });
    const portal = fs.mkdtempSync(path.join(os.tmpdir(), 'veskaro-portal-'));
    cleanUps.push(() => fs.rmSync(portal, { recursive: true, force: true }));
    fs.writeFileSync(path.join(portal, 'index.html'),
                     `<!DOCTYPE html><title>Portal</title><iframe src="${server.url()}" ` +
                     'allow="cross-origin-isolated; fullscreen" width="820" height="640"></iframe>');
    const portalServer = await host(portal, {});
    const page = await newPage(await browser());
    await page.goto(`http://localhost:${portalServer.address().port}/`);
    const frame = await (await page.waitForSelector('iframe')).contentFrame();
    const state = await settled(frame);
    plays(state, 'in the frame');
    return 'plays in the frame';
  },

  // A first visit over a slow link: from the first paint the game's name
  // and the bytes loaded.
  async 'slow-first-visit'() {
    const results = [];
    for (const isolation of [true, false]) {
      const server = await host(site, { isolation, rate: 400 * 1024 });
      const page = await newPage(await browser(), { width: 844, height: 390, touch: true });
      const started = Date.now();
      await page.goto(server.url(), { waitUntil: 'domcontentloaded' });
      await page.waitForFunction(() => /KB/.test(document.getElementById('loading-text').textContent) &&
                                       parseFloat(document.querySelector('#bar div').style.width) > 10);
      const early = await page.evaluate(() => ({
        name: document.querySelector('#loading h1').textContent,
        text: document.getElementById('loading-text').textContent,
      }));
      await shoot(page, `slow-first-visit-${isolation ? 'headers' : 'worker'}`);
      assert.strictEqual(early.name, 'VESKARO');
      plays(await settled(page), 'over a slow link');
      results.push(`${isolation ? 'with headers' : 'through the worker'}: "${early.text}" early, plays after ` +
                   `${((Date.now() - started) / 1000).toFixed(1)} s`);
    }
    return results.join('; ');
  },
};

async function main() {
  if (process.argv[3] === '--list') {
    process.stdout.write(`${Object.keys(cases).join('\n')}\n`);
    return;
  }
  const name = process.argv[3];
  assert(cases[name], `no case ${name}`);
  try {
    const said = await cases[name]();
    process.stdout.write(`${name}: ok: ${said}\n`);
  } finally {
    for (const clean of cleanUps.reverse())
      await Promise.resolve().then(clean).catch(() => {});
  }
}

main().catch((e) => {
  process.stderr.write(`${process.argv[3]}: FAILED: ${e.stack}\nthe page said:\n${consoleLines.slice(-15).join('\n')}\n`);
  process.exit(1);
});
