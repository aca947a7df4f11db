#ifndef VEMO_ZORBEL_SONG_H
#define VEMO_ZORBEL_SONG_H

// Music: a chain of a cart's patterns played on mix channels 4-7, with the
// fade level that moves when a song starts or stops.

#include <cstdint>

struct vemo_mix_channel;
struct vemo_zorbel_cart;

// Fade level (16.16, 0 to 1.0), its start and target, the length in ms
// and the host time the fade began.
extern int32_t fade_vol, fade0, fade1, fade_len, fade_start_t;

// Puts the fade back to silence.
void vemo_reset_song_state();

// Plays the cart's song from pattern n, fading in over fade_ms; a null cart
// stops every music channel.
void vemo_play_zorbel_song(vemo_zorbel_cart *cart, int n, int fade_ms);
// Fades the music out over fade_ms (0: stops at once).
void cmusic_stop(int ignored, int fade_ms);
// Once a host frame: moves the fade and stops music that faded out.
void vemo_update_music_fading();
// Stops the cart's song (every song for null).
void vemo_stop_zorbel_song(vemo_zorbel_cart *cart);
int vemo_music_is_playing();
// The largest tick among music channels that play an sfx, or 0.
int vemo_get_zorbel_song_ticks();
// The pattern of the first music channel playing cart's song (any for null), or -1.
int vemo_zorbel_song_is_playing(vemo_zorbel_cart *cart);
// 1 fading in, 2 fading out, else 0 (pattern music, else a tracker module).
int vemo_music_get_fading_state();
int vemo_any_sound_is_playing();
// Draws a line a channel on the back page: playing, music, ticks left.
void debug_zorbel_channels();

// Ticks pattern p lasts.
int vemo_pattern_length(const vemo_zorbel_cart *cart, int p);
// The end of a music channel's tick: at its pattern's end, moves it on to
// the next pattern, a loop start, or the end of the song.
void vemo_music_step(vemo_mix_channel *channel);

#endif
