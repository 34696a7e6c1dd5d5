// The web edition's figures for bench/run, one "KEY VALUE UNIT" line each:
//   web/title_visible_game ms   page load to the title in the canvas
//   web/title_visible_bare ms   the same for bare.html, the floor
//   web/fps_board frames/s      frames the page paints, idle on a board
//   web/cpu_board %core         what the browser (every process) uses then
//
//   node bench.js SITE_FOLDER LOADS ROUNDS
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
const { serve } = require('../../tests/web/serve.js');

const [site, loads, rounds] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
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

async function timeToVisible(url, expected) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.evaluateOnNewDocument(watchFor, expected, rows);
  await page.goto(url);
  await page.waitForFunction(() => window.veskaroVisibleAt !== undefined,
                             { timeout: 60000, polling: 20 });
  const ms = await page.evaluate(() => window.veskaroVisibleAt);
  await browser.close();
  return ms;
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

async function idleOnTheBoard(url) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.allegro && Module.allegro.framesPainted() > 0,
                             { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 1000));
  await page.keyboard.down('Digit3');
  await new Promise((r) => setTimeout(r, 80));
  await page.keyboard.up('Digit3');
  await new Promise((r) => setTimeout(r, 1000));
  const pid = browser.process().pid;
  const frames0 = await page.evaluate(() => Module.allegro.framesPainted());
  const cpu0 = treeCpuSeconds(pid);
  const start = Date.now();
  await new Promise((r) => setTimeout(r, 3000));
  const frames1 = await page.evaluate(() => Module.allegro.framesPainted());
  const cpu1 = treeCpuSeconds(pid);
  const seconds = (Date.now() - start) / 1000;
  await browser.close();
  return { fps: (frames1 - frames0) / seconds, cpu: 100 * (cpu1 - cpu0) / seconds };
}

async function main() {
  const game = await serve(site);
  const bare = await serve(__dirname);
  const gameUrl = `http://127.0.0.1:${game.address().port}/`;
  const bareUrl = `http://127.0.0.1:${bare.address().port}/bare.html`;
  const title = await settledRows(gameUrl);
  const grey = await settledRows(bareUrl);
  for (let n = 0; n < loads; n++) {
    const order = n % 2 ? [['bare', bareUrl, grey], ['game', gameUrl, title]]
                        : [['game', gameUrl, title], ['bare', bareUrl, grey]];
    const taken = {};
    for (const [name, url, expected] of order)
      taken[name] = await timeToVisible(url, expected);
    console.log(`web/title_visible_game ${taken.game.toFixed(1)} ms`);
    console.log(`web/title_visible_bare ${taken.bare.toFixed(1)} ms`);
  }
  for (let n = 0; n < rounds; n++) {
    const idle = await idleOnTheBoard(gameUrl);
    console.log(`web/fps_board ${idle.fps.toFixed(1)} frames/s`);
    console.log(`web/cpu_board ${idle.cpu.toFixed(1)} %core`);
  }
  game.close();
  bare.close();
}

main().catch((e) => {
  process.stderr.write(`bench.js: ${e.stack}\n`);
  process.exit(1);
});
