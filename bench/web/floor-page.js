// The floor's page side (--pre-js): paints the program's 5-6-5 screen onto
// the canvas as the game's page does, once.
'use strict';
// eslint-disable-next-line no-unused-vars
function floorShow(address, width, height) {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(width, height);
  const pixels = new Uint32Array(image.data.buffer);
  const table = new Uint32Array(65536);
  for (let p = 0; p < 65536; p++) {
    const r = Math.round((p >> 11) * 255 / 31);
    const g = Math.round(((p >> 5) & 63) * 255 / 63);
    const b = Math.round((p & 31) * 255 / 31);
    table[p] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
  }
  requestAnimationFrame(() => {
    const from = address >> 1;
    for (let i = 0; i < width * height; i++)
      pixels[i] = table[HEAPU16[from + i]];
    context.putImageData(image, 0, 0);
  });
}
