/*
 * Plays a cart's pattern music on mix channels 4-7 and keeps the fade level the mixer reads.
 * Starting a song clears this cart's music channels and gives each of the four console channels
 * its pattern's sfx and a tick count; vemo_music_step then moves each channel on by the pattern
 * flags once its ticks run out. The fade globals change only under the audio lock, and update_fade
 * stops every music channel and the tracker module in ps0 once the level reaches zero. The queries
 * take the lock too, since the audio thread changes the channels.
 */
#include "vemo_zorbel_song.h"

#include <cstdio>

#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_state.h"
#include "vemo_text.h"
#include "vemo_video.h"
#include "vemo_xm_play.h"
#include "vemo_zorbel_cart.h"

int32_t fade_vol, fade0, fade1, fade_len, fade_start_t;

void vemo_reset_song_state()
{
    fade_vol = fade0 = fade1 = fade_len = fade_start_t = 0;
}

// A pattern entry names an sfx only in 0-63; anything else leaves that channel silent.
static int pattern_channel_on(int v)
{
    return v >= 0 && v <= 63;
}

// True only when every one of the four entries of pattern p is above 63.
static int all_channels_off(const vemo_zorbel_cart *cart, int p)
{
    for (int c = 0; c < 4; c++)
        if (cart->patterns[p][c] <= 63)
            return 0;
    return 1;
}

int vemo_pattern_length(const vemo_zorbel_cart *cart, int p)
{
    // The first channel with an sfx that does not loop sets the length; with
    // only looping ones, the longest of them.
    int longest = 0;
    for (int c = 0; c < 4; c++) {
        int v = cart->patterns[p][c];
        if (!pattern_channel_on(v))
            continue;
        const vemo_sfx *sfx = &cart->sfx[v];
        // A speed below 1 counts as 1: speed 0 or 1 gives 32 ticks, speed 3 gives 96.
        int len = (sfx->speed < 1 ? 1 : sfx->speed) * 32;
        // An sfx whose loop end is not past its loop start does not loop.
        if (sfx->loop_end <= sfx->loop_start)
            return len;
        if (len > longest)
            longest = len;
    }
    // With no channel on, the length is 0.
    return longest;
}

// Stops the music channels, of one cart's song or of every song for null.
static void stop_music_channels(const vemo_zorbel_cart *cart)
{
    vemo_lock_audio();
    for (vemo_mix_channel &c : ms0)
        if (c.music && (!cart || c.cart == cart))
            vemo_stop_mix_channel(&c);
    vemo_unlock_audio();
}

static void stop_all_music()
{
    vemo_lock_audio();
    // Clearing this flag stops the tracker module as well as the pattern channels.
    ps0.playing = 0;
    stop_music_channels(nullptr);
    vemo_unlock_audio();
}

// The mixer scales music by fade_vol: it changes under the lock.
static void update_fade()
{
    // Already at the target: a finished fade-out stops the music again on each call.
    if (fade_vol == fade1) {
        if (fade1 == 0)
            stop_all_music();
        return;
    }
    // A zero length jumps straight to the target.
    if (fade_len == 0) {
        fade_vol = fade1;
    } else {
        int64_t t = (int64_t)vemo_get_time() - fade_start_t;
        if (t < fade_len) {
            // A linear blend by elapsed time: fading 0 to 65536 over 1000 ms, at t = 250 the level
            // is 16384.
            int64_t v = ((int64_t)fade0 * (fade_len - t) + (int64_t)fade1 * t) / fade_len;
            fade_vol = (int32_t)(v < 0 ? 0 : v > VEMO_FIX_ONE ? VEMO_FIX_ONE : v);
            return;
        }
        fade_vol = fade1;
    }
    if (fade_vol == 0)
        stop_all_music();
}

void vemo_update_music_fading()
{
    vemo_lock_audio();
    update_fade();
    vemo_unlock_audio();
}

void vemo_play_zorbel_song(vemo_zorbel_cart *cart, int n, int fade_ms)
{
    vemo_lock_audio();
    if (!cart) {
        stop_all_music();
        vemo_unlock_audio();
        return;
    }
    // This cart's previous song stops even when the new start is refused below.
    stop_music_channels(cart);
    if (n < 0 || n > 63 || all_channels_off(cart, n)) {
        vemo_unlock_audio();
        return;
    }
    vemo_state.music_patterns_played = 0;
    vemo_state.music_pattern = n;
    int length = vemo_pattern_length(cart, n);
    for (int c = 0; c < 4; c++) {
        int v = cart->patterns[n][c];
        // The entry is clamped into 0-63 so that every channel is set up; an entry above 63 then
        // has its sfx cleared, leaving a music channel that only counts ticks.
        vemo_play_sfx_ex(&cart->sfx[v < 0 ? 0 : v > 63 ? 63 : v], 0, 32, cart, 4 + c);
        vemo_mix_channel *ch = &ms0[4 + c];
        if (v > 63)
            ch->sfx = nullptr;
        ch->music = 1;
        ch->pattern = n;
        ch->cart = cart;
        ch->console_channel = c;
        // All four channels get the same length, so they reach their pattern's end on the same
        // tick.
        ch->ticks_left = length;
    }
    // A fade-in from silence beginning now; with fade_ms 0 the update below sets full level at
    // once.
    fade_len = fade_ms;
    fade0 = 0;
    fade1 = VEMO_FIX_ONE;
    fade_start_t = vemo_get_time();
    vemo_update_music_fading();
    vemo_unlock_audio();
}

void cmusic_stop(int, int fade_ms)
{
    vemo_lock_audio();
    fade1 = 0;
    // The fade-out starts from the current level, so stopping during a fade-in does not jump.
    fade0 = fade_vol;
    fade_start_t = vemo_get_time();
    fade_len = fade_ms;
    update_fade();
    vemo_unlock_audio();
}

void vemo_stop_zorbel_song(vemo_zorbel_cart *cart)
{
    // The fade level and the tracker module are left as they are.
    stop_music_channels(cart);
}

// A tracker module plays while it is loaded and flagged, unless it faded out.
static int xm_is_playing()
{
    return ps0.module && ps0.playing && !(fade1 == 0 && fade_vol == 0);
}

int vemo_music_is_playing()
{
    int playing = 0;
    vemo_lock_audio();
    // A music channel with a cart counts even when its sfx was cleared.
    for (const vemo_mix_channel &c : ms0)
        if (c.music && c.cart)
            playing = 1;
    playing = playing || xm_is_playing();
    vemo_unlock_audio();
    return playing;
}

// The queries below read what the audio thread moves on, so they hold the
// lock too.
int vemo_get_zorbel_song_ticks()
{
    int ticks = 0;
    vemo_lock_audio();
    for (const vemo_mix_channel &c : ms0)
        if (c.music && c.sfx && c.tick > ticks)
            ticks = c.tick;
    vemo_unlock_audio();
    return ticks;
}

// The lowest-indexed music channel with a cart; callers hold the audio lock.
static const vemo_mix_channel *first_song_channel()
{
    for (const vemo_mix_channel &c : ms0)
        if (c.music && c.cart)
            return &c;
    return nullptr;
}

int vemo_zorbel_song_is_playing(vemo_zorbel_cart *cart)
{
    vemo_lock_audio();
    const vemo_mix_channel *c = first_song_channel();
    // A null cart matches any song; a channel of another cart gives -1.
    int pattern = !c || (cart && c->cart != cart) ? -1 : c->pattern;
    vemo_unlock_audio();
    return pattern;
}

static int fading_state()
{
    const vemo_mix_channel *c = first_song_channel();
    // Pattern music answers first; without it, a tracker module that plays.
    int playing = c ? c->pattern != -1 : xm_is_playing();
    if (!playing)
        return 0;
    // 1 while rising toward a non-zero target, 2 while falling toward zero.
    if (fade1 > 0 && fade_vol < fade1)
        return 1;
    if (fade1 == 0 && fade_vol > 0)
        return 2;
    return 0;
}

int vemo_music_get_fading_state()
{
    vemo_lock_audio();
    int state = fading_state();
    vemo_unlock_audio();
    return state;
}

int vemo_any_sound_is_playing()
{
    int playing = 0;
    vemo_lock_audio();
    for (const vemo_mix_channel &c : ms0)
        if (c.sfx || c.raw)
            playing = 1;
    vemo_unlock_audio();
    return playing;
}

void debug_zorbel_channels()
{
    if (!vemo_back_page)
        return;
    // The lines are formatted under the lock and drawn after it is released, so the lock is held
    // only while reading the channels.
    char lines[VEMO_MIX_CHANNELS][64];
    vemo_lock_audio();
    for (int i = 0; i < VEMO_MIX_CHANNELS; i++) {
        const vemo_mix_channel *c = &ms0[i];
        snprintf(lines[i], sizeof lines[i], "chan %d %c %c %d", i,
                 c->raw || c->sfx || c->music ? 'P' : '-', c->music ? 'S' : '-', c->ticks_left);
    }
    vemo_unlock_audio();
    for (int i = 0; i < VEMO_MIX_CHANNELS; i++)
        vemo_draw_text(vemo_back_page, lines[i], vemo_font2, 0, 8 * i);
}

void vemo_music_step(vemo_mix_channel *ch)
{
    // Only a music channel whose pattern has just run out of ticks moves on.
    if (!ch->cart || !ch->music || ch->ticks_left != 0 || ch->pattern < 0 || ch->pattern > 63)
        return;
    const vemo_zorbel_cart *cart = ch->cart;
    int p = ch->pattern;
    // Flag bit 4 ends the song, bit 2 loops back, bit 1 marks a loop start.
    int f = cart->pattern_flags[p];
    advanced_pattern = 1;
    if (f & 4) {
        ch->pattern = vemo_state.music_pattern = -1;
        vemo_stop_mix_channel(ch);
        return;
    }
    if (f & 2) {
        // Back to the nearest loop start, or to pattern 0.
        if (p != 0 && !(f & 1)) {
            p--;
            while (p > 0 && !(cart->pattern_flags[p] & 1))
                p--;
        }
    } else {
        p++;
    }
    // Each of the four channels runs this step on its own and reaches the same pattern, since the
    // flags are the same.
    ch->pattern = vemo_state.music_pattern = p;
    // Going past pattern 63, or into a pattern with every entry off, ends the song on this
    // channel.
    if (p > 63 || all_channels_off(cart, p)) {
        vemo_stop_mix_channel(ch);
        return;
    }
    // The channel's console number picks its own entry of the new pattern.
    int v = cart->patterns[p][ch->console_channel & 3];
    ch->sfx = pattern_channel_on(v) ? &ch->cart->sfx[v] : nullptr;
    ch->tick = 0;
    ch->ticks_left = vemo_pattern_length(cart, p);
}
