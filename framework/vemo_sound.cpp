/*
 * Creates and destroys raw PCM sounds. vemo_create_sound allocates the header and a zeroed sample
 * buffer, sets defaults and registers the pod destroy function. vemo_destroy_sound takes the sound
 * off its channel through the audio hook and then frees the samples and the header. Both keep
 * vemo_items_created in step.
 */
#include "vemo_sound.h"

#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"

static void destroy_sound_item(void *item)
{
    vemo_destroy_sound((vemo_sound *)item);
}

vemo_sound *vemo_create_sound(int length, int bits)
{
    if (length <= 0 || (bits != 8 && bits != 16))
        return nullptr;
    // Computed in 64 bits, so a large length cannot overflow before the VEMO_BLOCK_LIMIT check.
    uint64_t bytes = (uint64_t)length * (uint64_t)(bits / 8);
    if (bytes > VEMO_BLOCK_LIMIT)
        return nullptr;
    vemo_sound *s = (vemo_sound *)vemo_calloc(sizeof(vemo_sound));
    if (!s)
        return nullptr;
    s->samples = (uint8_t *)vemo_calloc((size_t)bytes);
    if (!s->samples) {
        vemo_free(s);
        return nullptr;
    }
    // Every sound a pod can hold was made here, so pods learn how to destroy
    // sounds before they first meet one.
    vemo_set_item_type_destroy(VEMO_ITEM_SOUND, destroy_sound_item);
    s->length = length;
    s->bits = bits;
    s->frequency = 22050;
    s->channels = 1;
    s->play_ptr = s->samples;
    s->volume = 256;
    s->mix_channel = -1;
    vemo_items_created++;
    return s;
}

void vemo_destroy_sound(vemo_sound *s)
{
    if (!s)
        return;
    vemo_sound_hook.stop_sound(s);
    vemo_free(s->samples);
    vemo_free(s);
    vemo_items_created--;
}
