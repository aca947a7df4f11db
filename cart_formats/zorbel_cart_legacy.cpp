#include "zorbel_cart_legacy.h"

#include <cstdio>
#include <cstring>

#include "vemo_log.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_console.h"
#include "zorbel_program.h"

#define CHANNEL_OFF  63 // channel values above this are off
#define EFFECT_SLIDE 1
#define NOISE        6
#define NOISE_VOLUME 5

static int is_on(int32_t channel)
{
    return channel >= 0 && channel <= CHANNEL_OFF;
}

static int loops(const vemo_sfx *s)
{
    return s->loop_start < s->loop_end;
}

static int sfx_length(const vemo_sfx *s)
{
    return (s->speed < 1 ? 1 : s->speed) * VEMO_CART_NOTE_COUNT;
}

// Old songs lasted as long as their first non-looping channel; songs now last
// as long as their longest. When a later channel holds a non-looping sfx of
// the full length, it moves to channel 0 so the song keeps its old timing.
static void swap_song_channels(vemo_zorbel_cart *cart)
{
    for (int p = 0; p < VEMO_CART_PATTERN_COUNT; p++) {
        int32_t *ch = cart->patterns[p];
        int longest = 0;
        for (int c = 0; c < 4; c++)
            if (is_on(ch[c]) && sfx_length(&cart->sfx[ch[c]]) > longest)
                longest = sfx_length(&cart->sfx[ch[c]]);
        int first = -1;
        for (int c = 0; c < 4 && first < 0; c++)
            if (is_on(ch[c]) && !loops(&cart->sfx[ch[c]]))
                first = c;
        if (first < 0 || sfx_length(&cart->sfx[ch[first]]) >= longest)
            continue;
        for (int c = 1; c < 4; c++) {
            const vemo_sfx *s = is_on(ch[c]) ? &cart->sfx[ch[c]] : nullptr;
            if (s && !loops(s) && sfx_length(s) == longest) {
                int32_t t = ch[0];
                ch[0] = ch[c];
                ch[c] = t;
                char text[64];
                snprintf(text, sizeof text, "legacy: pat %d swap chan: %d %d", p, 0, c);
                zorbel_print(text);
                break;
            }
        }
    }
}

static void quieten_noise(vemo_zorbel_cart *cart)
{
    for (vemo_sfx &s : cart->sfx)
        for (vemo_sfx_note &n : s.notes)
            if (n.waveform == NOISE && n.volume > NOISE_VOLUME)
                n.volume = NOISE_VOLUME;
}

static void inject_legacy_api(vemo_zorbel_cart *cart)
{
    if (!strstr(cart->code, LEGACY_API_CART_MARK))
        return;
    size_t api = strlen(zorbel_legacy_api), code = strlen(cart->code);
    if (api + code > ZORBEL_CODE_CHAR_LIMIT) {
        vemo_debug("legacy api not injected: the code would be too long\n");
        return;
    }
    memmove(cart->code + api, cart->code, code + 1);
    memcpy(cart->code, zorbel_legacy_api, api);
    zorbel_print("legacy: 0.1.1 api injected");
}

// Before version 11 a slide into a silent note did nothing; carts that use
// none of the later features keep that.
static void drop_silent_slides(vemo_zorbel_cart *cart)
{
    for (const vemo_sfx &s : cart->sfx) {
        if (s.loop_start >= 64 || s.loop_end >= 64 || s.mode > 1)
            return;
        for (const vemo_sfx_note &n : s.notes)
            if (n.custom)
                return;
    }
    for (vemo_sfx &s : cart->sfx)
        for (vemo_sfx_note &n : s.notes)
            if (n.effect == EFFECT_SLIDE && n.volume == 0)
                n.effect = 0;
}

void apply_legacy_changes(vemo_zorbel_cart *cart)
{
    if (!cart)
        return;
    cart->legacy_fixed = 1;
    int v = cart->version;
    const char *code = cart->code ? cart->code : "";
    if (v >= 19 && v <= 23 && strstr(code, "@@"))
        zorbel_cart_app_ref.show_message("warning: possible deprecated @@", LEGACY_MESSAGE_MS);
    if (v <= 4) {
        swap_song_channels(cart);
        quieten_noise(cart);
        if (cart->code)
            inject_legacy_api(cart);
    }
    if (v <= 10)
        drop_silent_slides(cart);
}
