// Mixer cost: 16 channels each playing a looping sfx (every waveform, with
// slides, vibrato, arpeggios and custom instruments), rendered through the
// device callback in 1024-sample buffers, with and without the channel
// effects (echo, distortion, low-pass, half speed). Prints nanoseconds per
// output sample and per channel sample. Prints figures only.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"

namespace
{

const int kBuffer = 1024;
const int kCallbacks = 400; // about 18.6 s of sound
const int kTrials = 7;

void make_sfx(vemo_zorbel_cart *cart)
{
    // Sfx 0-7 serve as instruments: short looping phrases.
    for (int s = 0; s < 8; s++) {
        vemo_sfx *sfx = &cart->sfx[s];
        sfx->speed = 2 + s;
        sfx->loop_start = 0;
        sfx->loop_end = 4;
        for (int n = 0; n < 4; n++)
            sfx->notes[n] = vemo_sfx_note{24 + n * 3, s, 5, n == 2 ? 2 : 0, 0};
    }
    // Sfx 16-31: the played ones, looping over all 32 notes.
    for (int s = 16; s < 32; s++) {
        vemo_sfx *sfx = &cart->sfx[s];
        sfx->speed = 1 + s % 9;
        sfx->loop_start = 0;
        sfx->loop_end = 32;
        for (int n = 0; n < 32; n++) {
            int custom = (s + n) % 5 == 0 ? 128 : 0;
            sfx->notes[n] = vemo_sfx_note{(s * 7 + n * 5) % 64, (s + n) % 8, 1 + (n + s) % 7,
                                          (s + n) % 8, custom};
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of the trials, in seconds per callback; sum collects the output.
double run(vemo_zorbel_cart *cart, int effects, uint32_t *sum)
{
    static int16_t buffer[kBuffer];
    double best = 1e30;
    for (int t = 0; t < kTrials; t++) {
        vemo_fake_reset();
        vemo_sound_init(22050, 1);
        pstate->audio_echo_mask = effects ? 0x1 : 0;
        pstate->audio_distort_mask = effects ? 0x2 : 0;
        pstate->audio_lowpass_mask = effects ? 0x4 : 0;
        pstate->audio_slow_mask = effects ? 0x8 : 0;
        for (int c = 0; c < VEMO_MIX_CHANNELS; c++)
            vemo_play_sfx_ex(&cart->sfx[16 + c], 0, 0, cart, c);
        uint32_t h = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCallbacks; i++) {
            vemo_fake_run_audio((uint8_t *)buffer, (int)sizeof buffer);
            h = h * 31 + (uint16_t)buffer[i % kBuffer];
        }
        double s = seconds_since(start) / kCallbacks;
        if (s < best)
            best = s;
        *sum = h;
    }
    return best;
}

} // namespace

int main()
{
    vemo_platform_set(vemo_platform_fake());
    cconfig.mix_buffer_size = kBuffer;
    cconfig.sound_volume = 256;
    cconfig.music_volume = 256;
    cconfig.console_sound = 0; // no music channel silenced: all 16 are heard
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    make_sfx(cart);
    printf("mixer: 16 busy channels, %d-sample buffers at 22050 Hz, best of %d\n", kBuffer,
           kTrials);
    for (int effects = 0; effects < 2; effects++) {
        uint32_t sum = 0;
        double s = run(cart, effects, &sum);
        double ns = s * 1e9 / kBuffer;
        printf("  %-28s %8.1f ns/sample %7.2f ns/channel-sample  %5.2f%% of real time  "
               "(check %08x)\n",
               effects ? "echo, distort, low-pass, slow" : "plain", ns, ns / VEMO_MIX_CHANNELS,
               100.0 * s * 22050 / kBuffer, sum);
    }
    vemo_destroy_zorbel_cart(cart);
    return 0;
}
