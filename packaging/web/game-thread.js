// Starts one of the game's threads from the game's script, which the page
// holds in memory: the page gives its blob: address after the '#'. A thread
// made straight from that address would need the host's policy to allow
// workers from blob:; this file comes from the site itself.
'use strict';
// In a function: the game's script shares this global scope.
(() => {
  const script = decodeURIComponent(self.location.hash.slice(1));
  // Only the page's own copy: a blob of this site.
  if (!script.startsWith(`blob:${self.location.origin}/`))
    throw new Error(`game-thread.js starts only the game's own script, not ${script}`);
  importScripts(script);
})();
