/*
 * Adds the runtime's queued unsigned 8-bit serial samples to the finished mix: a byte of 128 adds
 * 0, 0 adds -32768 and 255 adds 32512, each over four output values. The used bytes are then moved
 * out of the front of the queue.
 */
#include "vemo_serial_mix.h"

#include <cstring>

#include "zorbel_serial.h"

void vemo_mix_serial_queue(int16_t *samples, int count, uint8_t *queue, int32_t *queued)
{
    int q = *queued;
    int m = count / 4 < q ? count / 4 : q;
    if (m <= 0)
        return;
    for (int i = 0; i < 4 * m; i++)
        samples[i] = (int16_t)(uint16_t)((uint16_t)samples[i] + queue[i / 4] * 256 - 0x8000);
    memmove(queue, queue + m, (size_t)(q - m));
    *queued = q - m;
}

void mix_serial_sound_buffer(int16_t *samples, int count)
{
    vemo_mix_serial_queue(samples, count, serial_sound_buffer, &serial_sound_buffer_pos);
}
