// The floor of the web edition's start-up: a page that paints an 800x600
// canvas the way the game's page does, from a 16-bit 5-6-5 screen in
// memory on every animation frame, here a grey one, with no game, library
// or WebAssembly behind it.
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  canvas.style.width = '800px';
  canvas.style.height = '600px';
  const width = canvas.width, height = canvas.height;
  const screen = new Uint16Array(width * height).fill((16 << 11) | (32 << 5) | 16);
  const table = new Uint32Array(65536);
  for (let p = 0; p < 65536; p++) {
    const r = Math.round((p >> 11) * 255 / 31);
    const g = Math.round(((p >> 5) & 63) * 255 / 63);
    const b = Math.round((p & 31) * 255 / 31);
    table[p] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
  }
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(width, height);
  const pixels = new Uint32Array(image.data.buffer);
  function paint() {
    for (let i = 0; i < screen.length; i++)
      pixels[i] = table[screen[i]];
    context.putImageData(image, 0, 0);
    requestAnimationFrame(paint);
  }
  requestAnimationFrame(paint);
})();
