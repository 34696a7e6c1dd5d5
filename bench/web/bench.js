// The web edition's figures for bench/run, one "KEY VALUE UNIT" line each:
//   web/title_visible_game ms    page load to the title in the canvas
//   web/title_visible_floor ms   the same for the floor program (floor.c,
//                                the game's flags, its title painted once)
//   web/title_visible_bare ms    the same for bare.html (no threads, no
//                                WebAssembly: for information)
//   web/fps_board frames/s       frames the page paints, idle on a board
//   web/cpu_title, web/cpu_board, web/cpu_hidden %core
//                                what the browser (every process) uses idle
//                                on the title, on a board, and with the
//                                tab hidden behind another on the title
//   web/cpu_floor, web/cpu_floor_hidden %core   the same for the floor
//   web/first_visit_bytes, web/first_visit_bytes_floor bytes
//                                what a first visit's server sends, the
//                                service worker's download included
//   web/slow_title_game, web/slow_title_floor ms
//                                a first visit to the title over one
//                                emulated 1.6 Mbit/s, 150 ms link
//
//   node bench.js SITE_FOLDER FLOOR_FOLDER LOADS ROUNDS
//
// Loads alternate between the game and the floor, each in a fresh browser
// profile of its own (no cache, no service worker), so both meet the same
// moments of a busy machine. "Visible" is seven rows of the canvas showing
// what they show once the page has settled.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve, slowLink } = require('../../tests/web/serve.js');

const [site, floorSite, loads, rounds] = [process.argv[2], process.argv[3],
  Number(process.argv[4]), Number(process.argv[5])];
// The window over which the processor time is summed.
const idleSeconds = Number(process.env.VESKARO_BENCH_WEB_IDLE_SECONDS || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rows = [60, 150, 240, 300, 360, 450, 540];
const flags = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0)
  flags.push('--no-sandbox');
const chromium = process.env.VESKARO_CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

function launch() {
  return puppeteer.launch({
    executablePath: chromium, headless: true, args: flags,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'veskaro-bench-chromium-')),
  });
}

function sampleRows(rowsWanted) {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  return rowsWanted.map((y) => Array.from(new Uint32Array(
      context.getImageData(0, y, canvas.width, 1).data.buffer)));
}

// In the page: the time since the navigation began at which the canvas
// first shows `expected` in its rows.
function watchFor(expected, rowsWanted) {
  function look() {
    const canvas = document.getElementById('screen');
    if (canvas && canvas.width === 800) {
      const context = canvas.getContext('2d');
      const shown = rowsWanted.every((y, k) => {
        const row = new Uint32Array(context.getImageData(0, y, canvas.width, 1).data.buffer);
        return row.every((p, i) => p === expected[k][i]);
      });
      if (shown) {
        window.veskaroVisibleAt = performance.now();
        return;
      }
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
}

async function settledRows(url) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.goto(url);
  let last = null;
  for (;;) {
    await new Promise((r) => setTimeout(r, 500));
    const now = JSON.stringify(await page.evaluate(sampleRows, rows).catch(() => null));
    if (now === last && now !== 'null' && !/^\[\[(4278190080,)*4278190080\]/.test(now))
      break;
    last = now;
  }
  await browser.close();
  return JSON.parse(last);
}

// A fresh browser with `url` loaded until `expected` shows in its canvas.
async function loadedUntilVisible(url, expected, polling) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.evaluateOnNewDocument(watchFor, expected, rows);
  await page.goto(url);
  await page.waitForFunction(() => window.veskaroVisibleAt !== undefined,
                             { timeout: 60000, polling });
  return { browser, page };
}

async function timeToVisible(url, expected) {
  const { browser, page } = await loadedUntilVisible(url, expected, 20);
  const ms = await page.evaluate(() => window.veskaroVisibleAt);
  await browser.close();
  return ms;
}

// A first visit from a fresh profile: the time to the title, and the bytes
// the server sent by the time it has been quiet for two seconds (the
// service worker's own download of the site comes after the title).
async function firstVisit(root, file, expected, link) {
  const server = await serve(root, { link });
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.evaluateOnNewDocument(watchFor, expected, rows);
  await page.goto(`http://127.0.0.1:${server.address().port}/${file}`);
  await page.waitForFunction(() => window.veskaroVisibleAt !== undefined,
                             { timeout: 120000, polling: 20 });
  const ms = await page.evaluate(() => window.veskaroVisibleAt);
  for (let last = -1; last !== server.bytesSent;) {
    last = server.bytesSent;
    await sleep(2000);
  }
  const bytes = server.bytesSent;
  await browser.close();
  server.close();
  return { ms, bytes };
}

// Processor time of a process and all its descendants, in seconds.
function treeCpuSeconds(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name))
      continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch (e) {
      // gone meanwhile
    }
  }
  const inTree = (pid) => pid === root || (parents.has(pid) && pid > 1 && inTree(parents.get(pid)));
  let total = 0;
  for (const [pid, t] of ticks)
    if (inTree(pid))
      total += t;
  const hertz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  return total / hertz;
}

// The whole browser's processor use over the idle window, and the frames
// the page painted meanwhile (the game's page only).
async function idle(browser, page) {
  const frames = () => page.evaluate(
      () => (window.Module && Module.allegro ? Module.allegro.framesPainted() : 0));
  const pid = browser.process().pid;
  const frames0 = await frames();
  const cpu0 = treeCpuSeconds(pid);
  const start = Date.now();
  await sleep(idleSeconds * 1000);
  const cpu1 = treeCpuSeconds(pid);
  const seconds = (Date.now() - start) / 1000;
  const frames1 = await frames();
  return { fps: (frames1 - frames0) / seconds, cpu: 100 * (cpu1 - cpu0) / seconds };
}

// Idle on the title, hidden behind another tab, and (the game) on a board.
async function idleRound(url, expected, game) {
  const { browser, page } = await loadedUntilVisible(url, expected, 50);
  await sleep(1000);
  const title = await idle(browser, page);
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await idle(browser, page);
  await other.close();
  await page.bringToFront();
  let board = null;
  if (game) {
    await sleep(500);
    await page.keyboard.down('Digit3');
    await sleep(80);
    await page.keyboard.up('Digit3');
    await sleep(1000);
    board = await idle(browser, page);
  }
  await browser.close();
  return { title, hidden, board };
}

async function main() {
  const game = await serve(site);
  const floor = await serve(floorSite);
  const bare = await serve(__dirname);
  const gameUrl = `http://127.0.0.1:${game.address().port}/`;
  const floorUrl = `http://127.0.0.1:${floor.address().port}/floor.html`;
  const bareUrl = `http://127.0.0.1:${bare.address().port}/bare.html`;
  const title = await settledRows(gameUrl);
  const floorTitle = await settledRows(floorUrl);
  const grey = await settledRows(bareUrl);
  const pages = [['game', gameUrl, title], ['floor', floorUrl, floorTitle], ['bare', bareUrl, grey]];
  for (let n = 0; n < loads; n++) {
    const taken = {};
    for (let k = 0; k < pages.length; k++) {
      const [name, url, expected] = pages[(k + n) % pages.length];
      taken[name] = await timeToVisible(url, expected);
    }
    for (const [name] of pages)
      console.log(`web/title_visible_${name} ${taken[name].toFixed(1)} ms`);
  }
  for (let n = 0; n < rounds; n++) {
    const ours = await idleRound(gameUrl, title, true);
    const least = await idleRound(floorUrl, floorTitle, false);
    console.log(`web/fps_board ${ours.board.fps.toFixed(1)} frames/s`);
    console.log(`web/cpu_title ${ours.title.cpu.toFixed(2)} %core`);
    console.log(`web/cpu_board ${ours.board.cpu.toFixed(2)} %core`);
    console.log(`web/cpu_hidden ${ours.hidden.cpu.toFixed(2)} %core`);
    console.log(`web/cpu_floor ${least.title.cpu.toFixed(2)} %core`);
    console.log(`web/cpu_floor_hidden ${least.hidden.cpu.toFixed(2)} %core`);
    const visit = await firstVisit(site, '', title, null);
    const floorVisit = await firstVisit(floorSite, 'floor.html', floorTitle, null);
    console.log(`web/first_visit_bytes ${visit.bytes} bytes`);
    console.log(`web/first_visit_bytes_floor ${floorVisit.bytes} bytes`);
    const slow = await firstVisit(site, '', title, slowLink);
    const floorSlow = await firstVisit(floorSite, 'floor.html', floorTitle, slowLink);
    console.log(`web/slow_title_game ${slow.ms.toFixed(0)} ms`);
    console.log(`web/slow_title_floor ${floorSlow.ms.toFixed(0)} ms`);
  }
  game.close();
  floor.close();
  bare.close();
}

main().catch((e) => {
  process.stderr.write(`bench.js: ${e.stack}\n`);
  process.exit(1);
});
