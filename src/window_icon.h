// The game's own icon for its window on X, made at build time from the gem
// tiles (tools/make_window_icon.cpp).
#ifndef VESKARO_WINDOW_ICON_H
#define VESKARO_WINDOW_ICON_H

// The rows of an X pixmap (XPM), as the library's allegro_icon takes them.
char **window_icon_xpm();

#endif
