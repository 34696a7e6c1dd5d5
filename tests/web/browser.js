// The web edition's remote: serves the site on 127.0.0.1, opens it in
// Debian's Chromium, headless, and plays it on command, one command a line
// on stdin, one answer a line on stdout (the tests' WebGame, web_game.h).
//
//   node browser.js SITE_FOLDER [--no-isolation] [--leave-out FILE]... [--touch]
//                   [--insecure]
//
// --insecure opens the site under a host name of its own over plain http,
// where a browser allows neither isolation nor service workers.
//
// Commands:
//   open                    loads the page; "ok"
//   shot FILE               the canvas as a binary PPM in FILE; "ok" or "none"
//   key CODE down|up        a key by its KeyboardEvent.code
//   move X Y                the mouse pointer to the game's pixel (X, Y)
//   button down|up          the left mouse button
//   tap X Y MS              a finger on the game's pixel (X, Y) for MS ms
//   press-button CODE MS    a finger on the page's button of key CODE for MS ms
//   close                   the page's close request (the window's button)
//   offline                 cuts the page off the network and loads it again
//   state                   the page's state as one line of JSON
//   sound                   samples heard since the last `sound`, as JSON
//   record                  starts keeping every frame painted
//   frames PREFIX           stops; PREFIX-N.ppm for each different frame,
//                           answers the frames' repeat counts in order
//   quit                    closes the browser and the server
// Chromium is found on PATH or at VESKARO_CHROMIUM; nothing is downloaded.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const args = process.argv.slice(2);
const site = args[0];
const options = {
  // VESKARO_WEB_NO_ISOLATION=1 plays every case on a host without the
  // headers, through the service worker.
  isolation: !args.includes('--no-isolation') && process.env.VESKARO_WEB_NO_ISOLATION !== '1',
  leftOut: args.flatMap((a, i) => (a === '--leave-out' ? [args[i + 1]] : [])),
  touch: args.includes('--touch'),
  insecure: args.includes('--insecure'),
};
const insecureHost = 'veskaro.test';

function chromium() {
  if (process.env.VESKARO_CHROMIUM)
    return process.env.VESKARO_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Every sample the page sends to its speakers also goes through a meter:
// how many were not silence, and the loudest.
function meterTheSound() {
  const heard = { loud: 0, peak: 0 };
  window.veskaroTestSound = heard;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && !this.veskaroMeter) {
      const meter = this.context.createScriptProcessor(1024, 2, 1);
      meter.veskaroMeter = true;
      meter.onaudioprocess = (event) => {
        for (let c = 0; c < event.inputBuffer.numberOfChannels; c++) {
          for (const sample of event.inputBuffer.getChannelData(c)) {
            const level = Math.abs(sample);
            if (level > 1 / 256)
              heard.loud++;
            heard.peak = Math.max(heard.peak, level);
          }
        }
      };
      connect.call(this, meter);
      connect.call(meter, target);
    }
    return connect.call(this, target, ...rest);
  };
}

// A picture of RGBA pixels as base64 RGB, to hand over to node.
function definePictures() {
  window.veskaroTestPicture = (rgba, width, height) => {
    const rgb = new Uint8Array(width * height * 3);
    for (let i = 0, o = 0; i < rgba.length; i += 4) {
      rgb[o++] = rgba[i];
      rgb[o++] = rgba[i + 1];
      rgb[o++] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000)
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return { width, height, rgb: btoa(text) };
  };
}

function writePpm(file, picture) {
  const header = Buffer.from(`P6\n${picture.width} ${picture.height}\n255\n`);
  fs.writeFileSync(file, Buffer.concat([header, Buffer.from(picture.rgb, 'base64')]));
}

async function main() {
  const server = await serve(site, options);
  const host = options.insecure ? insecureHost : '127.0.0.1';
  const url = `http://${host}:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'veskaro-chromium-'));
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync'];
  // Chromium will not start as root inside its sandbox.
  if (process.getuid && process.getuid() === 0)
    flags.push('--no-sandbox');
  if (options.insecure)
    flags.push(`--host-resolver-rules=MAP ${insecureHost} 127.0.0.1`);
  const browser = await puppeteer.launch({
    executablePath: chromium(), headless: true, userDataDir: profile, args: flags,
  });
  const page = (await browser.pages())[0] || await browser.newPage();
  await page.setViewport({ width: 1000, height: 760, hasTouch: options.touch });
  await page.evaluateOnNewDocument(meterTheSound);
  await page.evaluateOnNewDocument(definePictures);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));

  // Where the game's pixel (x, y) is on the page.
  async function onPage(x, y) {
    const box = await page.$eval('#screen', (c) => {
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, w: c.width, h: c.height };
    });
    return [box.left + (Number(x) + 0.5) * box.width / box.w,
            box.top + (Number(y) + 0.5) * box.height / box.h];
  }

  const commands = {
    async open() {
      await page.goto(url);
      return 'ok';
    },
    async shot(file) {
      const picture = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return veskaroTestPicture(rgba, canvas.width, canvas.height);
      }).catch(() => null);
      if (!picture)
        return 'none';
      writePpm(file, picture);
      return 'ok';
    },
    async key(code, how) {
      await (how === 'down' ? page.keyboard.down(code) : page.keyboard.up(code));
      return 'ok';
    },
    async move(x, y) {
      const [px, py] = await onPage(x, y);
      await page.mouse.move(px, py);
      return 'ok';
    },
    async button(how) {
      await (how === 'down' ? page.mouse.down() : page.mouse.up());
      return 'ok';
    },
    async tap(x, y, ms) {
      // A finger rests on the glass for a while, as a held mouse button does:
      // an instant tap can fall between two looks of the game at its input.
      const [px, py] = await onPage(x, y);
      await page.touchscreen.touchStart(px, py);
      await new Promise((resolve) => setTimeout(resolve, Number(ms)));
      await page.touchscreen.touchEnd();
      return 'ok';
    },
    async 'press-button'(code, ms) {
      const box = await page.$eval(`#keys button[data-key=${code}]`, (b) => b.getBoundingClientRect().toJSON());
      await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
      await new Promise((resolve) => setTimeout(resolve, Number(ms)));
      await page.touchscreen.touchEnd();
      return 'ok';
    },
    async offline() {
      await page.setOfflineMode(true);
      await page.reload();
      return 'ok';
    },
    async close() {
      await page.evaluate(() => Module.allegro.close());
      return 'ok';
    },
    async state() {
      const state = await page.evaluate(async () => ({
        title: document.title,
        kept_offline: Boolean(navigator.serviceWorker &&
                              (await navigator.serviceWorker.getRegistration().catch(() => null) || {}).active),
        isolated: self.crossOriginIsolated,
        served_by_worker: Boolean(navigator.serviceWorker && navigator.serviceWorker.controller),
        frames_painted: window.Module && Module.allegro ? Module.allegro.framesPainted() : 0,
        ended: document.body.dataset.ended === undefined ? null : Number(document.body.dataset.ended),
        unsupported: document.body.dataset.unsupported !== undefined,
        notice: document.getElementById('notice').hidden ? null
                                                          : document.getElementById('notice-text').textContent,
        icon: document.querySelector('link[rel=icon]').href,
      })).catch((e) => ({ error: e.message }));
      state.log = log.slice(-20).join(' | ');
      return JSON.stringify(state);
    },
    async sound() {
      return JSON.stringify(await page.evaluate(() => {
        const heard = Object.assign({}, window.veskaroTestSound);
        window.veskaroTestSound.loud = 0;
        window.veskaroTestSound.peak = 0;
        return heard;
      }));
    },
    async record() {
      await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const context = canvas.getContext('2d');
        const kept = [];
        let previous = null;
        window.veskaroTestFrames = kept;
        function take() {
          const now = new Uint32Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
          if (previous && now.every((p, i) => p === previous[i]))
            kept[kept.length - 1].count++;
          else
            kept.push({ pixels: now, count: 1 });
          previous = now;
          window.veskaroTestRecorder = requestAnimationFrame(take);
        }
        take();
      });
      return 'ok';
    },
    async frames(prefix) {
      const count = await page.evaluate(() => {
        cancelAnimationFrame(window.veskaroTestRecorder);
        return window.veskaroTestFrames.length;
      });
      const counts = [];
      for (let n = 0; n < count; n++) {
        const picture = await page.evaluate((n) => {
          const canvas = document.getElementById('screen');
          const frame = window.veskaroTestFrames[n];
          const picture = veskaroTestPicture(new Uint8Array(frame.pixels.buffer),
                                             canvas.width, canvas.height);
          picture.count = frame.count;
          return picture;
        }, n);
        writePpm(`${prefix}-${n}.ppm`, picture);
        counts.push(picture.count);
      }
      return counts.join(' ');
    },
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const [name, ...rest] = line.trim().split(/\s+/);
    if (name === 'quit')
      break;
    let answer;
    try {
      answer = commands[name] ? await commands[name](...rest) : `error unknown command ${name}`;
    } catch (e) {
      answer = `error ${String(e.message).replace(/\s+/g, ' ')}`;
    }
    process.stdout.write(`${answer}\n`);
  }
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

main().catch((e) => {
  process.stderr.write(`browser.js: ${e.stack}\n`);
  process.exit(1);
});
