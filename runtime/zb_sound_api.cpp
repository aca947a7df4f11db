// sfx and music: arguments checked here, the sound itself made by the audio
// engine through the runtime's hooks.
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zb_args.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_run.h"

static int clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

static void play_sfx(vemo_sfx *sfx, int offset, int length, int channel)
{
    zorbel_hook.sound.play_sfx_ex(sfx, offset, length, pstate->live_cart, channel);
}

static void stop_sfx(int n)
{
    // Without a live cart, nothing is stopped.
    if (pstate->live_cart)
        zorbel_hook.sound.stop_sfx(&pstate->live_cart->sfx[n]);
}

int zb_sfx(lua_State *L)
{
    int args = lua_gettop(L);
    if (args == 0)
        return 0;
    int n = zb_arg_int(L, 1);
    int channel = args >= 2 ? zb_arg_int(L, 2) : -1;
    // Only channels -2 to 3 are accepted; -1 is the default when no channel is given. Any other
    // channel makes the whole call do nothing.
    if (channel < -2 || channel > 3)
        return 0;
    int offset = zb_arg_int(L, 3), length = zb_arg_int(L, 4);
    // The special numbers -1 and -2 act on the channel alone. A channel of -2 stops sfx n, but
    // only for n from 0 to 63.
    if (n == -1) {
        play_sfx(nullptr, 0, 0, channel);
    } else if (n == -2) {
        zorbel_hook.sound.release_looping_channel(channel);
    } else if (channel == -2) {
        if (n >= 0 && n <= 63)
            stop_sfx(n);
    } else {
        // An out-of-range n is clamped, so 70 plays sfx 63. The same sfx is stopped before it is
        // played, and the offset is clamped to 0..31. The 16 extra cycles are charged only on this
        // path.
        n = clamp(n, 0, 63);
        stop_sfx(n);
        if (pstate->live_cart)
            play_sfx(&pstate->live_cart->sfx[n], clamp(offset, 0, 31), length, channel);
        spend_cpu(16);
    }
    return 0;
}

int zb_music(lua_State *L)
{
    int n = zb_arg_int(L, 1);
    int fade_ms = zb_arg_int(L, 2);
    if (n == -1) {
        zorbel_hook.sound.stop_music(fade_ms);
    } else {
        zorbel_hook.sound.play_song(pstate->live_cart, clamp(n, 0, 63), fade_ms);
        // The channel mask is stored only when a song starts.
        pstate->music_channel_mask = zb_arg_int(L, 3);
    }
    // Both stopping and starting charge 16 cycles.
    spend_cpu(16);
    return 0;
}
