#ifndef VEMO_POD_H
#define VEMO_POD_H

#include <cstdint>

// Item types of pod slots. 13..99 carry no meaning; 100 and above belong to
// the application and are destroyed through its hook.
enum {
    VEMO_ITEM_FREE = 0,
    VEMO_ITEM_RESERVED = 1,
    VEMO_ITEM_MEMORY = 2,
    VEMO_ITEM_POD = 3,
    VEMO_ITEM_BITMAP = 4,
    VEMO_ITEM_PALETTE = 5,
    VEMO_ITEM_MODEL = 6,
    VEMO_ITEM_MATERIAL = 7,
    VEMO_ITEM_ANIM = 8,
    VEMO_ITEM_SOUND = 9,
    VEMO_ITEM_VOXMAP = 10,
    VEMO_ITEM_SYNTH = 11,
    VEMO_ITEM_STREAM = 12,
    VEMO_ITEM_APPLICATION = 100,
};

#define VEMO_POD_NAME_SIZE 32
#define VEMO_POD_SET_SIZE  256

// Typed items in numbered slots. order[0..count-1] lists the slots in use,
// order[count..capacity-1] the free slots in the order they will be handed
// out; index[slot] is the slot's position in order. A slot is in use exactly
// when its index is below count.
struct vemo_pod {
    void **items; // in a fixed pod: the address of each slot's element
    int32_t *types;
    int32_t *order;
    int32_t *index;
    int32_t count;
    int32_t capacity;
    int32_t fixed;
    int32_t element_size;
    char name[VEMO_POD_NAME_SIZE];
};

// A slot's pair of type and item.
struct vemo_pod_item {
    int32_t type;
    void *item;
};

// An empty growable pod of capacity n (0: the arrays come with the first item).
vemo_pod *vemo_create_pod(int n);
// A fixed pod: n zeroed elements of element_size bytes in one block, handed out
// by slot; null unless both are positive.
vemo_pod *vemo_create_pea_pod(int n, int element_size);
vemo_pod *vemo_destroy_pod(vemo_pod *pod);

// Takes the next free slot and marks it reserved; -1 when a fixed pod is full
// (a growable one grows by half plus 8 slots).
int cpod_get_free_item(vemo_pod *pod);
int cpod_add_item(vemo_pod *pod, int type, void *item);
// Destroys the slot's item by its type (growable pods only) and frees the slot.
void cpod_delete_item(vemo_pod *pod, int slot);
// Frees the slot and leaves its item alone.
void cpod_delete_item_soft(vemo_pod *pod, int slot);
void cpod_clear(vemo_pod *pod);
// The item of a slot in use; with a non-zero type, only when the slot has it.
void *cpod_get_item(const vemo_pod *pod, int slot, int type);
void cpod_set_size(vemo_pod *pod, int n);

// Walking a fixed pod from its newest slot to its oldest.
void *cpod_first(const vemo_pod *pod);
void *cpod_next(const vemo_pod *pod, const void *item);
int cpod_get_item_index(const vemo_pod *pod, const void *item);

// How items of one type are destroyed. Types whose objects other components
// own (sounds, synths, models, materials, animations, voxmaps) are registered
// by them; memory blocks, pods, bitmaps, palettes and streams are built in.
typedef void (*vemo_item_destroy_func)(void *item);
void vemo_set_item_type_destroy(int type, vemo_item_destroy_func func);
// The application's hook for its own types (100 and above).
typedef void (*vemo_destroy_item_hook)(void *item, int type);
void vemo_set_destroy_item_func(vemo_destroy_item_hook func);

// A pod set: the 256 pods of one POD file.
void cpod_set_init(vemo_pod **set);
void cpod_set_clear(vemo_pod **set);

#endif
