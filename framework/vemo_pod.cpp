/*
 * Keeps typed items in numbered slots and destroys them by type. The order and index arrays are
 * kept as inverse permutations. Taking a slot moves the free boundary count forward by one, and
 * releasing a slot swaps it to just past the last slot in use, so the slot freed last is handed
 * out first. Growable pods store the caller's pointers and grow on demand. Fixed pods keep one
 * zeroed block whose element addresses fill items for good. Deleting goes through the per-type
 * table for types below 100 and through the application hook for the rest; with no destroyer set,
 * the slot is only released.
 */
#include "vemo_pod.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_palette.h"
#include "vemo_state.h"
#include "vemo_stream.h"

static void destroy_memory(void *item)
{
    vemo_free(item);
}

static void destroy_pod(void *item)
{
    vemo_destroy_pod((vemo_pod *)item);
}

static void destroy_bitmap(void *item)
{
    vemo_destroy_bitmap((vemo_bitmap *)item);
}

static void destroy_palette(void *item)
{
    vemo_destroy_palette((vemo_rgb_palette *)item);
}

static void destroy_stream(void *item)
{
    vemo_fclose((vemo_stream *)item);
}

// Indexed by item type. Sounds and synths belong to the audio engine, models,
// materials, animations and voxmaps to the dormant 3D parts: their owners
// register them with vemo_set_item_type_destroy.
static vemo_item_destroy_func destroy_by_type[VEMO_ITEM_APPLICATION] = {
    nullptr, nullptr, destroy_memory, destroy_pod, destroy_bitmap, destroy_palette, nullptr,
    nullptr, nullptr, nullptr,        nullptr,     nullptr,        destroy_stream,
};
// Null until set: items of application types are then released without being destroyed.
static vemo_destroy_item_hook destroy_item_hook;

void vemo_set_item_type_destroy(int type, vemo_item_destroy_func func)
{
    // Free, reserved and application types cannot be given a destroyer; other types are ignored.
    if (type > VEMO_ITEM_RESERVED && type < VEMO_ITEM_APPLICATION)
        destroy_by_type[type] = func;
}

void vemo_set_destroy_item_func(vemo_destroy_item_hook func)
{
    destroy_item_hook = func;
}

static void destroy_item(void *item, int type)
{
    if (!item)
        return;
    // Reserved slots have no table entry, so deleting one frees no item.
    if (type >= VEMO_ITEM_APPLICATION) {
        if (destroy_item_hook)
            destroy_item_hook(item, type);
    } else if (type > 0 && destroy_by_type[type]) {
        destroy_by_type[type](item);
    }
}

static void assertion_failed(const char *what)
{
    // Only logged: the caller carries on, so cpod_add_item still adds the item.
    snprintf(vemo_debug_string, sizeof(vemo_debug_string), "\nAssertion failed: %s\n", what);
    vemo_debug(vemo_debug_string);
}

// Grows the four arrays to n slots; the new slots are free and come after the
// old ones in hand-out order.
static bool grow(vemo_pod *pod, int64_t n)
{
    if (n <= pod->capacity)
        return true;
    // A fixed pod's elements are one block, so it never grows.
    if (pod->fixed || n > INT32_MAX || (uint64_t)n * sizeof(void *) > VEMO_BLOCK_LIMIT)
        return false;
    void **items = (void **)vemo_realloc(pod->items, (size_t)n * sizeof(void *));
    if (!items)
        return false;
    pod->items = items;
    // If a later realloc fails, the arrays already enlarged keep their old contents and capacity
    // is unchanged, so the pod stays usable at its old size.
    int32_t *arrays[3] = {pod->types, pod->order, pod->index};
    for (int a = 0; a < 3; a++) {
        arrays[a] = (int32_t *)vemo_realloc(arrays[a], (size_t)n * sizeof(int32_t));
        if (!arrays[a])
            return false;
        if (a == 0)
            pod->types = arrays[a];
        else if (a == 1)
            pod->order = arrays[a];
        else
            pod->index = arrays[a];
    }
    // The new positions were past the end, so giving slot i position i keeps order a permutation:
    // growing a full pod of 8 to 20 hands out slot 8 next.
    for (int32_t i = pod->capacity; i < n; i++) {
        pod->items[i] = nullptr;
        pod->types[i] = VEMO_ITEM_FREE;
        pod->order[i] = i;
        pod->index[i] = i;
    }
    pod->capacity = (int32_t)n;
    return true;
}

static vemo_pod *new_pod(int n)
{
    vemo_pod *pod = (vemo_pod *)vemo_calloc(sizeof(vemo_pod));
    if (!pod)
        return nullptr;
    // With n of 0 all four arrays stay null until the first slot is taken.
    if (n > 0 && !grow(pod, n)) {
        vemo_free(pod->items);
        vemo_free(pod->types);
        vemo_free(pod->order);
        vemo_free(pod->index);
        vemo_free(pod);
        return nullptr;
    }
    // Counts live pods; vemo_destroy_pod takes one off.
    vemo_items_created++;
    return pod;
}

vemo_pod *vemo_create_pod(int n)
{
    return new_pod(n > 0 ? n : 0);
}

vemo_pod *vemo_create_pea_pod(int n, int element_size)
{
    if (n <= 0 || element_size <= 0 || (uint64_t)n * (uint64_t)element_size > VEMO_BLOCK_LIMIT)
        return nullptr;
    uint8_t *elements = (uint8_t *)vemo_calloc((size_t)n * (size_t)element_size);
    if (!elements)
        return nullptr;
    vemo_pod *pod = new_pod(n);
    if (!pod) {
        vemo_free(elements);
        return nullptr;
    }
    // items[0] is the block itself, which vemo_destroy_pod frees.
    for (int i = 0; i < n; i++)
        pod->items[i] = elements + (size_t)i * (size_t)element_size;
    pod->fixed = 1;
    pod->element_size = element_size;
    return pod;
}

static bool in_use(const vemo_pod *pod, int slot)
{
    // Also rejects a null pod and any slot outside the arrays.
    return pod && slot >= 0 && slot < pod->capacity && pod->index[slot] < pod->count;
}

// The released slot swaps places with the last slot in use, so slots in use
// stay dense at the front of order and this slot is the next handed out.
static void release(vemo_pod *pod, int slot)
{
    pod->types[slot] = VEMO_ITEM_FREE;
    if (!pod->fixed)
        pod->items[slot] = nullptr;
    pod->count--;
    // With count 3, order [5,2,7] and slot 5 released: count becomes 2, slot 7 moves to position
    // 0, and slot 5 takes position 2, the next one handed out.
    int32_t position = pod->index[slot];
    int32_t last_slot = pod->order[pod->count];
    pod->order[position] = last_slot;
    pod->index[last_slot] = position;
    pod->order[pod->count] = slot;
    pod->index[slot] = pod->count;
}

int cpod_get_free_item(vemo_pod *pod)
{
    if (!pod)
        return -1;
    // The capacity goes 0, 8, 20, 38 as the pod fills.
    if (pod->count >= pod->capacity && !grow(pod, (int64_t)pod->capacity + pod->capacity / 2 + 8))
        return -1;
    int slot = pod->order[pod->count];
    pod->count++;
    pod->types[slot] = VEMO_ITEM_RESERVED;
    // A fixed pod keeps its element pointer, and the element keeps whatever the last user wrote
    // there.
    if (!pod->fixed)
        pod->items[slot] = nullptr;
    return slot;
}

int cpod_add_item(vemo_pod *pod, int type, void *item)
{
    if (type == VEMO_ITEM_FREE)
        assertion_failed("Bad cpod_add_item type");
    if (!item)
        assertion_failed("Bad cpod_add_item");
    int slot = cpod_get_free_item(pod);
    if (slot < 0)
        return -1;
    pod->types[slot] = type;
    // A fixed pod's slot is its element: storing a foreign pointer there would
    // lose the element and hand that pointer out again after a delete.
    if (!pod->fixed)
        pod->items[slot] = item;
    return slot;
}

void cpod_delete_item(vemo_pod *pod, int slot)
{
    if (!in_use(pod, slot))
        return;
    // A fixed pod's element is released, never destroyed.
    if (!pod->fixed)
        destroy_item(pod->items[slot], pod->types[slot]);
    // The item's destructor may have changed the pod (an application hook).
    if (in_use(pod, slot))
        release(pod, slot);
}

void cpod_delete_item_soft(vemo_pod *pod, int slot)
{
    if (in_use(pod, slot))
        release(pod, slot);
}

// Deletes every item, newest position first.
static void delete_all(vemo_pod *pod)
{
    // A destructor hook may delete other items and lower count, so positions now past count are
    // skipped.
    for (int32_t p = pod->count - 1; p >= 0; p--) {
        if (p < pod->count)
            cpod_delete_item(pod, pod->order[p]);
    }
}

void cpod_clear(vemo_pod *pod)
{
    if (!pod)
        return;
    delete_all(pod);
    // Capacity and a fixed pod's block stay; numbering restarts so slot 0 is handed out first
    // again.
    for (int32_t i = 0; i < pod->capacity; i++) {
        pod->types[i] = VEMO_ITEM_FREE;
        pod->order[i] = i;
        pod->index[i] = i;
    }
    pod->count = 0;
}

vemo_pod *vemo_destroy_pod(vemo_pod *pod)
{
    if (!pod)
        return nullptr;
    if (pod->fixed) {
        if (pod->capacity > 0)
            vemo_free(pod->items[0]);
    } else {
        delete_all(pod);
        // Only possible when a destructor hook added items while they were being deleted.
        if (pod->count != 0)
            vemo_debug("vemo_destroy_pod: cpod->items != 0\n");
    }
    vemo_free(pod->items);
    vemo_free(pod->types);
    vemo_free(pod->order);
    vemo_free(pod->index);
    vemo_free(pod);
    vemo_items_created--;
    // Returns null so callers can write pod = vemo_destroy_pod(pod), as cpod_set_clear does.
    return nullptr;
}

void *cpod_get_item(const vemo_pod *pod, int slot, int type)
{
    if (!in_use(pod, slot))
        return nullptr;
    // A type of VEMO_ITEM_FREE matches every slot in use.
    if (type != VEMO_ITEM_FREE && pod->types[slot] != type)
        return nullptr;
    return pod->items[slot];
}

void cpod_set_size(vemo_pod *pod, int n)
{
    // Only grows: a smaller n, or any n for a fixed pod, changes nothing.
    if (pod)
        grow(pod, n);
}

void *cpod_first(const vemo_pod *pod)
{
    if (!pod || pod->count <= 0)
        return nullptr;
    // The newest slot in use holds the last position before count.
    return pod->items[pod->order[pod->count - 1]];
}

// The slot of an element address in a fixed pod, or -1.
static int element_slot(const vemo_pod *pod, const void *item)
{
    if (!pod || !pod->fixed || pod->capacity < 1 || !item)
        return -1;
    // With element_size 16, base+48 gives slot 3 and base+50 gives -1; whether the slot is in use
    // is not checked.
    uintptr_t base = (uintptr_t)pod->items[0], address = (uintptr_t)item;
    if (address < base)
        return -1;
    uintptr_t offset = address - base;
    if (offset % (uintptr_t)pod->element_size != 0)
        return -1;
    uintptr_t slot = offset / (uintptr_t)pod->element_size;
    return slot < (uintptr_t)pod->capacity ? (int)slot : -1;
}

void *cpod_next(const vemo_pod *pod, const void *item)
{
    int slot = element_slot(pod, item);
    if (slot < 0)
        return nullptr;
    int32_t position = pod->index[slot];
    // Position 0 ends the walk; an element not in use has no next one.
    if (position <= 0 || position >= pod->count)
        return nullptr;
    return pod->items[pod->order[position - 1]];
}

int cpod_get_item_index(const vemo_pod *pod, const void *item)
{
    // A pod of fewer than two slots always yields -1.
    if (!pod || pod->capacity < 2)
        return -1;
    return element_slot(pod, item);
}

void cpod_set_init(vemo_pod **set)
{
    // The set must hold VEMO_POD_SET_SIZE pointers; each becomes null.
    if (set)
        memset(set, 0, VEMO_POD_SET_SIZE * sizeof(vemo_pod *));
}

void cpod_set_clear(vemo_pod **set)
{
    if (!set)
        return;
    for (int i = 0; i < VEMO_POD_SET_SIZE; i++)
        set[i] = vemo_destroy_pod(set[i]);
}
