#ifndef VEMO_SOUND_H
#define VEMO_SOUND_H

#include <cstdint>

// A raw PCM sound that a mix channel can play. Pods carry them (item type 9)
// and destroy them with vemo_destroy_sound.
struct vemo_sound {
    int32_t length; // samples
    int32_t bits;   // 8 or 16
    int32_t frequency;
    int32_t channels;
    uint8_t *samples; // owned, length * bits / 8 bytes
    uint8_t *play_ptr;
    int32_t spare;
    int32_t loop;
    int32_t volume;
    int32_t mix_channel; // the mix channel it plays on, -1 for none
};

// Null unless bits is 8 or 16 and length is positive and its samples fit in
// one memory block.
vemo_sound *vemo_create_sound(int length, int bits);
void vemo_destroy_sound(vemo_sound *s);

#endif
