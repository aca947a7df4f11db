#ifndef VEMO_ANIM_H
#define VEMO_ANIM_H

#include <cstdint>

// Keyframe animation: actors with channels of timed states.

// States in ascending time; each has value_size bytes of value and a command
// (1 on a bone state: hold it until the next).
struct vemo_anim_channel {
    int32_t state_count, state_capacity;
    int32_t value_size;
    uint8_t *values;
    int32_t *times;
    int32_t *commands;
};

#define VEMO_ANIM_NAME_SIZE     32
#define VEMO_ANIM_TRANSFORM     3
#define VEMO_ANIM_TRANSFORM_VAL 12 // three floats
#define VEMO_ANIM_BONE_VAL      16 // a pose entry: four floats
#define VEMO_ANIM_ROOT_VAL      24 // kind, bone index, a word, then x, y, z
#define VEMO_ANIM_ROOT_KIND     2
#define VEMO_ANIM_HOLD          1

struct vemo_anim_actor {
    char name[VEMO_ANIM_NAME_SIZE];
    char second_name[VEMO_ANIM_NAME_SIZE];
    int32_t fields[4]; // -1 when made; the last three are stored
    vemo_anim_channel *transform[VEMO_ANIM_TRANSFORM];
    vemo_anim_channel **bones; // extra_channel_count channels
    vemo_anim_channel *root;
    int32_t stored_a;
    int32_t extra_channel_count;
    int32_t stored_b;
};

struct vemo_anim {
    int32_t actor_count;
    vemo_anim_actor *actors;
    int32_t field_a, field_b;
};

vemo_anim *vemo_create_anim();
void vemo_destroy_anim(vemo_anim *anim);
void vemo_clear_anim(vemo_anim *anim);
// The new actor's index, or -1 when memory is short.
int canim_new_actor(vemo_anim *anim);
void canim_delete_actor(vemo_anim *anim, int i);
// Replaces the actor's bone channels with n empty ones; 0, or -1 when
// memory is short.
int cactor_set_bone_channels(vemo_anim_actor *actor, int n);

vemo_anim_channel *vemo_create_anim_channel(int value_size);
void vemo_destroy_anim_channel(vemo_anim_channel *channel);
// 0, or -1 when memory is short (the channel is left as it was).
int canim_channel_set_num_states(vemo_anim_channel *channel, int n);
void canim_channel_clear(vemo_anim_channel *channel);
void canim_channel_delete(vemo_anim_channel *channel, int i);
// A new state after every state at or before t; -1 when memory is short.
int canim_channel_insert_state(vemo_anim_channel *channel, int32_t t);
// The last state at or before t; 0 when t is not after the first state.
int canim_channel_index_for_t(const vemo_anim_channel *channel, float t);
// From the state for t, the nearest state whose value starts with key,
// looking back first; -1 when none.
int canim_channel_index_for_command(const vemo_anim_channel *channel, float t, int32_t key);
// The first three floats at t, linear or smooth between states; an empty
// channel leaves out alone.
void canim_channel_evaluate(const vemo_anim_channel *channel, float t, float *out);
void canim_channel_evaluate_nonlinear(const vemo_anim_channel *channel, float t, float *out);

// Scale, rotation and position at t; empty channels give (1, 1, 1), (0, 0, 0)
// and (0, 0, 0).
void cactor_evaluate(const vemo_anim_actor *actor, float t, float *out1, float *out2, float *out3);
// Every bone's pose entry at t, then the root entry (pose holds
// extra_channel_count + 1 entries of four floats).
void cactor_evaluate_bones(const vemo_anim_actor *actor, float t, float *pose);

#endif
