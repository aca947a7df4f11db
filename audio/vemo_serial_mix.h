#ifndef VEMO_SERIAL_MIX_H
#define VEMO_SERIAL_MIX_H

// The serial audio channel's part of the post-mix: unsigned 8-bit samples a
// program queued, each lasting four output values (5512.5 a second at 22050
// Hz mono), added to the mix with 16-bit wrap and no clipping.

#include <cstdint>

// Adds up to count / 4 queued samples to the count 16-bit values of the mix
// and removes them from the front of the queue, which holds *queued bytes.
void vemo_mix_serial_queue(int16_t *samples, int count, uint8_t *queue, int32_t *queued);

// The post-mix hook over the runtime's serial audio queue; the shell installs
// it with vemo_set_post_mix_func at start-up.
void mix_serial_sound_buffer(int16_t *samples, int count);

#endif
