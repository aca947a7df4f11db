#ifndef ZORBEL_INSTALLERS_H
#define ZORBEL_INSTALLERS_H

// The install_demos and install_games commands: carts that travel inside
// data.pod, as a pod in one slot, written out as cart files in the user's
// cart folder (and, for games, the forum cart cache).

#define ZORBEL_DEMO_SLOT  3
#define ZORBEL_GAMES_SLOT 6
#define ZORBEL_DEMO_COUNT 12
#define ZORBEL_GAME_COUNT 8 // entry 0 is a placeholder

extern const char *const zorbel_demo_cart_names[ZORBEL_DEMO_COUNT + 1];
extern const char *const zorbel_game_cart_ids[ZORBEL_GAME_COUNT + 1];
extern const char *const zorbel_game_cart_titles[ZORBEL_GAME_COUNT];
extern const char *const zorbel_game_cart_files[ZORBEL_GAME_COUNT];

// Item k of the demo pod becomes demos/<name k> under the root path.
void install_demo_carts();
// Item i (1..7) of the games pod becomes the forum cache file of game i's
// id (where the cart browser looks for it; none without the browser) and
// games/<file i> under the root path.
void install_preloaded_bbs_carts();
// The install_games command: the games installed with the favourites saved
// before and read back after (the list the cart browser keeps).
void install_games();

#endif
