/*
 * Keeps keyframe animation data and evaluates it at a time t. A channel holds states sorted by
 * time in three parallel tables (value_size bytes of value, an int32 time and an int32 command per
 * state) whose capacity grows but never shrinks. Lookups binary-search for the last state at or
 * before t, then blend towards the next state linearly, or with a cosine-weighted window over four
 * neighbouring states. An actor owns three transform channels, one root channel and a table of
 * bone channels, and an animation owns its table of actors, so destroying the animation destroys
 * every channel below it.
 */
#include "vemo_anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_table.h"

// ---- Channels ---------------------------------------------------------------

vemo_anim_channel *vemo_create_anim_channel(int value_size)
{
    // A value size of 0 or less is refused, since every state must hold at least one byte.
    if (value_size <= 0)
        return nullptr;
    vemo_anim_channel *c = (vemo_anim_channel *)vemo_calloc(sizeof(vemo_anim_channel));
    if (c)
        c->value_size = value_size;
    return c;
}

void vemo_destroy_anim_channel(vemo_anim_channel *channel)
{
    if (!channel)
        return;
    vemo_free_table(channel->values);
    vemo_free_table(channel->times);
    vemo_free_table(channel->commands);
    vemo_free(channel);
}

// Growing reallocates only when n passes the capacity; shrinking only lowers state_count and keeps
// the memory, so a later grow up to the old capacity cannot fail.
int canim_channel_set_num_states(vemo_anim_channel *channel, int n)
{
    if (!channel || n < 0)
        return -1;
    if (n > channel->state_capacity) {
        // Each array keeps at least the old capacity whichever resize fails,
        // so the channel stays whole.
        void *values = vemo_resize_table(channel->values, n, (size_t)channel->value_size);
        if (values)
            channel->values = (uint8_t *)values;
        void *times = values ? vemo_resize_table(channel->times, n, sizeof(int32_t)) : nullptr;
        if (times)
            channel->times = (int32_t *)times;
        void *commands = times ? vemo_resize_table(channel->commands, n, sizeof(int32_t)) : nullptr;
        if (!commands)
            return -1;
        channel->commands = (int32_t *)commands;
        // Capacity is raised only after all three tables grew.
        channel->state_capacity = n;
    }
    channel->state_count = n;
    return 0;
}

void canim_channel_clear(vemo_anim_channel *channel)
{
    if (channel)
        channel->state_count = 0;
}

// Shifts every later state down by one in all three tables; an index out of range changes nothing.
void canim_channel_delete(vemo_anim_channel *channel, int i)
{
    if (!channel || i < 0 || i >= channel->state_count)
        return;
    int after = channel->state_count - i - 1;
    size_t vs = (size_t)channel->value_size;
    memmove(channel->values + i * vs, channel->values + (i + 1) * vs, (size_t)after * vs);
    memmove(channel->times + i, channel->times + i + 1, (size_t)after * sizeof(int32_t));
    memmove(channel->commands + i, channel->commands + i + 1, (size_t)after * sizeof(int32_t));
    channel->state_count--;
}

// The new state goes after all states with the same or an earlier time, so equal times keep
// insertion order: times {0,10,10,20} with t 10 gives index 3. Its command is 0 and its value
// bytes are not set here; the caller writes them at the returned index.
int canim_channel_insert_state(vemo_anim_channel *channel, int32_t t)
{
    if (!channel)
        return -1;
    int n = channel->state_count;
    int at = 0;
    while (at < n && channel->times[at] <= t)
        at++;
    if (canim_channel_set_num_states(channel, n + 1) < 0)
        return -1;
    int after = n - at;
    size_t vs = (size_t)channel->value_size;
    memmove(channel->values + (at + 1) * vs, channel->values + at * vs, (size_t)after * vs);
    memmove(channel->times + at + 1, channel->times + at, (size_t)after * sizeof(int32_t));
    memmove(channel->commands + at + 1, channel->commands + at, (size_t)after * sizeof(int32_t));
    channel->times[at] = t;
    channel->commands[at] = 0;
    return at;
}

// Returns the last state whose time is at or before t, or 0 when t is not after the first. Times
// {0,10,20} with t 15: mid 1 has 10, so lo is 1; mid 2 has 20, so hi is 1; the result is 1. The
// midpoint rounds up so the loop still moves when lo becomes mid.
int canim_channel_index_for_t(const vemo_anim_channel *channel, float t)
{
    if (!channel || channel->state_count == 0 || t <= (float)channel->times[0])
        return 0;
    int lo = 0, hi = channel->state_count - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if ((float)channel->times[mid] <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

static int32_t value_word(const vemo_anim_channel *channel, int state, int word)
{
    int32_t w;
    memcpy(&w, channel->values + (size_t)state * channel->value_size + word * 4, sizeof w);
    return w;
}

static float value_float(const vemo_anim_channel *channel, int state, int word)
{
    float f;
    memcpy(&f, channel->values + (size_t)state * channel->value_size + word * 4, sizeof f);
    return f;
}

// Compares the first 32-bit word of each value with key, first from the state for t back to state
// 0, then forward to the end, so the nearest earlier match wins over any later one.
int canim_channel_index_for_command(const vemo_anim_channel *channel, float t, int32_t key)
{
    if (!channel || channel->state_count == 0 || channel->value_size < 4)
        return -1;
    int start = canim_channel_index_for_t(channel, t);
    for (int i = start; i >= 0; i--) {
        if (value_word(channel, i, 0) == key)
            return i;
    }
    for (int i = start + 1; i < channel->state_count; i++) {
        if (value_word(channel, i, 0) == key)
            return i;
    }
    return -1;
}

// The share of the way from state lo to the next at t; 0 when there is no
// next state, t is not after the first state, or the two times are equal.
static float step_share(const vemo_anim_channel *channel, int lo, float t)
{
    // Past the last state there is no next state, so the value holds at the last one; times 10 and
    // 20 with t 15 give 0.5.
    if (lo + 1 >= channel->state_count || t <= (float)channel->times[0])
        return 0;
    float t0 = (float)channel->times[lo], t1 = (float)channel->times[lo + 1];
    return t1 != t0 ? (t - t0) / (t1 - t0) : 0;
}

// n floats of the state for t, moved towards the next state unless held.
static void evaluate_floats(const vemo_anim_channel *channel, float t, int n, bool may_hold,
                            float *out)
{
    // out is left untouched when there is nothing to read, which keeps whatever defaults the
    // caller set.
    if (!channel || channel->state_count == 0 || channel->value_size < n * 4)
        return;
    int lo = canim_channel_index_for_t(channel, t);
    // A held state keeps its own value until the next state's time.
    bool held = may_hold && channel->commands[lo] == VEMO_ANIM_HOLD;
    float share = held ? 0 : step_share(channel, lo, t);
    for (int k = 0; k < n; k++) {
        float a = value_float(channel, lo, k);
        out[k] = share != 0 ? a + (value_float(channel, lo + 1, k) - a) * share : a;
    }
}

void canim_channel_evaluate(const vemo_anim_channel *channel, float t, float *out)
{
    evaluate_floats(channel, t, 3, false, out);
}

// Weights come from w = cos(d*pi/2)*(2-|d|)/2 for the states from lo-1 to lo+2, with indexes
// clamped to the ends. At l 0 only lo weighs 1 and the rest 0, so the state's own value comes
// back; at l 0.5 the inner two weigh about 0.530 and the outer two about -0.177, summing to about
// 0.707.
void canim_channel_evaluate_nonlinear(const vemo_anim_channel *channel, float t, float *out)
{
    if (!channel || channel->state_count == 0 || channel->value_size < 12)
        return;
    int n = channel->state_count;
    int lo = canim_channel_index_for_t(channel, t);
    int hi = lo + 1 < n ? lo + 1 : lo;
    float t0 = (float)channel->times[lo], t1 = (float)channel->times[hi];
    // Before the first state l is negative and the curve runs on past it;
    // the weights need no clamp (a sum that is not positive is not divided).
    float l = t1 != t0 ? (t - t0) / (t1 - t0) : 0;
    float sum[3] = {0, 0, 0}, weights = 0;
    for (int k = -1; k <= 2; k++) {
        int s = lo + k < 0 ? 0 : (lo + k >= n ? n - 1 : lo + k);
        float d = (float)k - l;
        float w = std::cos(d * (float)M_PI / 2) * (2 - std::fabs(d)) / 2;
        for (int c = 0; c < 3; c++)
            sum[c] += w * value_float(channel, s, c);
        weights += w;
    }
    for (int c = 0; c < 3; c++)
        out[c] = weights > 0 ? sum[c] / weights : sum[c];
}

// ---- Actors -----------------------------------------------------------------

void cactor_evaluate(const vemo_anim_actor *actor, float t, float *out1, float *out2, float *out3)
{
    // A null output pointer skips that transform; a missing actor or empty channel leaves the
    // first at 1,1,1 and the other two at 0,0,0.
    float *outs[VEMO_ANIM_TRANSFORM] = {out1, out2, out3};
    for (int i = 0; i < VEMO_ANIM_TRANSFORM; i++) {
        if (!outs[i])
            continue;
        float d = i == 0 ? 1.0f : 0.0f;
        outs[i][0] = outs[i][1] = outs[i][2] = d;
        if (actor)
            canim_channel_evaluate(actor->transform[i], t, outs[i]);
    }
}

// pose needs 4 floats per bone and, when the root yields a state, 4 more after them: three floats
// from root words 3 to 5, then the root's word 1 stored as raw int32 bits in the fourth float, to
// be read back by copying, not by conversion.
void cactor_evaluate_bones(const vemo_anim_actor *actor, float t, float *pose)
{
    if (!actor || !pose)
        return;
    int bones = actor->extra_channel_count;
    for (int b = 0; b < bones; b++)
        evaluate_floats(actor->bones[b], t, 4, true, &pose[4 * b]);
    const vemo_anim_channel *root = actor->root;
    if (!root || root->value_size < VEMO_ANIM_ROOT_VAL)
        return;
    int s = canim_channel_index_for_command(root, t, VEMO_ANIM_ROOT_KIND);
    if (s < 0)
        return;
    float *entry = &pose[4 * bones];
    entry[0] = value_float(root, s, 3);
    entry[1] = value_float(root, s, 4);
    entry[2] = value_float(root, s, 5);
    int32_t bone = value_word(root, s, 1);
    memcpy(&entry[3], &bone, sizeof bone);
}

// Clears every pointer and the bone count, so calling it twice on one actor frees nothing twice.
static void free_actor_channels(vemo_anim_actor *a)
{
    for (vemo_anim_channel *&c : a->transform) {
        vemo_destroy_anim_channel(c);
        c = nullptr;
    }
    for (int i = 0; i < a->extra_channel_count && a->bones; i++)
        vemo_destroy_anim_channel(a->bones[i]);
    vemo_free_table(a->bones);
    a->bones = nullptr;
    a->extra_channel_count = 0;
    vemo_destroy_anim_channel(a->root);
    a->root = nullptr;
}

// Destroys all existing bone channels before making n fresh ones. On a failed create the count is
// set to those made so far, so only real channels are freed later.
int cactor_set_bone_channels(vemo_anim_actor *actor, int n)
{
    if (!actor || n < 0)
        return -1;
    for (int i = 0; i < actor->extra_channel_count && actor->bones; i++)
        vemo_destroy_anim_channel(actor->bones[i]);
    vemo_free_table(actor->bones);
    actor->bones = nullptr;
    actor->extra_channel_count = 0;
    if (n == 0)
        return 0;
    actor->bones = (vemo_anim_channel **)vemo_resize_table(nullptr, n, sizeof(vemo_anim_channel *));
    if (!actor->bones)
        return -1;
    for (int i = 0; i < n; i++) {
        actor->bones[i] = vemo_create_anim_channel(VEMO_ANIM_BONE_VAL);
        if (!actor->bones[i]) {
            actor->extra_channel_count = i;
            return -1;
        }
    }
    actor->extra_channel_count = n;
    return 0;
}

// ---- Animations -------------------------------------------------------------

static void destroy_anim_item(void *item)
{
    vemo_destroy_anim((vemo_anim *)item);
}

// Each successful create registers destroy_anim_item as the destroy handler for VEMO_ITEM_ANIM
// items.
vemo_anim *vemo_create_anim()
{
    vemo_anim *a = (vemo_anim *)vemo_calloc(sizeof(vemo_anim));
    if (a)
        vemo_set_item_type_destroy(VEMO_ITEM_ANIM, destroy_anim_item);
    return a;
}

void vemo_destroy_anim(vemo_anim *anim)
{
    if (!anim)
        return;
    for (int i = 0; i < anim->actor_count; i++)
        free_actor_channels(&anim->actors[i]);
    vemo_free_table(anim->actors);
    vemo_free(anim);
}

// Deleting from the end keeps each delete from moving another actor into the slot being cleared.
void vemo_clear_anim(vemo_anim *anim)
{
    if (!anim)
        return;
    for (int i = anim->actor_count - 1; i >= 0; i--)
        canim_delete_actor(anim, i);
}

// Grows the actor table by one entry only when it has no room for index i. The slot is zeroed
// first because it may still hold a copy left by canim_delete_actor; on a failed channel create
// the count stays the same and the slot is reused next time.
int canim_new_actor(vemo_anim *anim)
{
    if (!anim)
        return -1;
    int i = anim->actor_count;
    if (vemo_table_entries(anim->actors, sizeof(vemo_anim_actor)) <= i) {
        void *grown = vemo_resize_table(anim->actors, i + 1, sizeof(vemo_anim_actor));
        if (!grown)
            return -1;
        anim->actors = (vemo_anim_actor *)grown;
    }
    vemo_anim_actor *a = &anim->actors[i];
    memset(a, 0, sizeof *a);
    snprintf(a->name, sizeof a->name, "actor%d", i);
    for (int32_t &f : a->fields)
        f = -1;
    for (vemo_anim_channel *&c : a->transform)
        c = vemo_create_anim_channel(VEMO_ANIM_TRANSFORM_VAL);
    a->root = vemo_create_anim_channel(VEMO_ANIM_ROOT_VAL);
    if (!a->transform[0] || !a->transform[1] || !a->transform[2] || !a->root) {
        free_actor_channels(a);
        return -1;
    }
    anim->actor_count++;
    return i;
}

// The last actor moves into slot i, so its index changes and actor order is not kept; its channel
// pointers now belong to slot i alone.
void canim_delete_actor(vemo_anim *anim, int i)
{
    if (!anim || i < 0 || i >= anim->actor_count)
        return;
    free_actor_channels(&anim->actors[i]);
    int last = anim->actor_count - 1;
    if (i != last)
        anim->actors[i] = anim->actors[last];
    anim->actor_count--;
}
