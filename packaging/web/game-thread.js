// Starts one of the game's threads from the game's script, which the page
// holds in memory: the page gives its blob: address after the '#'. A thread
// made straight from that address would need the host's policy to allow
// workers from blob:; this file comes from the site itself.
'use strict';
importScripts(decodeURIComponent(self.location.hash.slice(1)));
