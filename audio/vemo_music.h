#ifndef VEMO_MUSIC_H
#define VEMO_MUSIC_H

// A music object: a tracker module that can be played through ps0.

#include <cstdint>

struct vemo_stream;
struct vemo_xm;

struct vemo_music {
    vemo_xm *module;
    int32_t spare;
};

// The music object ps0 plays, or null.
extern vemo_music *vemo_current_music;

vemo_music *vemo_create_music();
void vemo_destroy_music(vemo_music *m);
// Replaces the object's module with the one read; 1 on failure (the object is
// then left without a module), else 0.
int cmusic_load(vemo_music *m, const char *path);
int cmusic_load_from_file(vemo_music *m, vemo_stream *f);
// Plays the module from order position `order` (clamped to the song), fading
// in from the current level over fade_ms.
void cmusic_play(vemo_music *m, int fade_ms, int order);
// Stops the module when m is null or the object playing.
void disable_music(vemo_music *m);
vemo_music *vemo_get_current_music();

#endif
