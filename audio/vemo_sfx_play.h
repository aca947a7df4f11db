#ifndef VEMO_SFX_PLAY_H
#define VEMO_SFX_PLAY_H

// Starting, stopping and releasing sfx on the mix channels, the choice of a
// channel, the queries about what plays where, and raw PCM sounds. Main
// thread only; every change holds the audio lock.

struct vemo_sfx;
struct vemo_sound;
struct vemo_zorbel_cart;

// Plays notes notes (0: to the sfx's own end) from start_note on channel, or
// on a channel the engine picks for -1. A null sfx stops channel (-1: the
// console's channels, or all without console sound). The channel used, or -1.
int vemo_play_sfx_ex(vemo_sfx *sfx, int start_note, int notes, vemo_zorbel_cart *cart, int channel);
// Restarts sfx wherever the engine picks, stopping it where it played; a
// null sfx stops everything but music.
int vemo_play_sfx(vemo_sfx *sfx);
int vemo_play_sfx_cart(vemo_sfx *sfx, vemo_zorbel_cart *cart);
void vemo_stop_sfx(vemo_sfx *sfx);
// Lets the sfx on channel play past its loop end.
void vemo_release_looping_zorbel_channel(int channel);
vemo_sfx *vemo_get_zorbel_channel_sfx(int channel);
// The note the first channel playing sfx is on, or -1.
int vemo_get_sfx_playing_note(vemo_sfx *sfx);
int vemo_sfx_is_playing(vemo_sfx *sfx);
// The channel the engine picks for a new sfx, or -1 (call under the lock).
int vemo_choose_sfx_channel();

// Raw sounds.
void vemo_play_sound(vemo_sound *s);
void vemo_stop_sound(vemo_sound *s);
int vemo_sound_is_playing(vemo_sound *s);
void *vemo_sound_lock(vemo_sound *s);
void vemo_sound_release(vemo_sound *s);
void csound_set_frequency(vemo_sound *s, int f);
void csound_set_volume(vemo_sound *s, int v);
int vemo_get_sound_position(vemo_sound *s);
void vemo_set_sound_position(vemo_sound *s, int position);
int vemo_sound_status(vemo_sound *s);

#endif
