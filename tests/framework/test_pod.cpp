/*
 * Tests the pod, a slot table in which order lists the slots in use before the free ones, index
 * maps each slot back to its position in order, types holds each slot's kind or VEMO_ITEM_FREE,
 * and count is how many are in use. Items are added, reserved, fetched, deleted with or without a
 * destroyer, and cleared. Destruction goes through per-type destroyers, the application's hook, or
 * plain release. PodTest checks that vemo_items_created ends where it started, so each test must
 * destroy everything it makes, and it removes the hook afterwards. Fixed "pea" pods own one zeroed
 * block of equal elements and never grow.
 */
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_state.h"

namespace
{

class PodTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        live_before = vemo_items_created;
        destroyed.clear();
    }
    void TearDown() override
    {
        vemo_set_destroy_item_func(nullptr);
        EXPECT_EQ(vemo_items_created, live_before) << "framework objects leaked";
    }
    int live_before = 0;

  public:
    // Static so the free functions record_destroy and record_sound_destroy, which cannot reach the
    // fixture, can append (item, type) pairs; SetUp empties it.
    static std::vector<std::pair<void *, int>> destroyed;
};
std::vector<std::pair<void *, int>> PodTest::destroyed;

void record_destroy(void *item, int type)
{
    PodTest::destroyed.push_back({item, type});
}

void record_sound_destroy(void *item)
{
    PodTest::destroyed.push_back({item, VEMO_ITEM_SOUND});
}

// The structural promises of a pod: order is a permutation, index is its
// inverse, and a slot is in use exactly when its index is below count.
void expect_consistent(const vemo_pod *pod)
{
    // seen counts how often each slot appears; a second sighting means order is not a permutation.
    std::vector<int> seen((size_t)pod->capacity, 0);
    for (int p = 0; p < pod->capacity; p++) {
        int slot = pod->order[p];
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, pod->capacity);
        ASSERT_EQ(seen[(size_t)slot]++, 0) << "slot " << slot << " twice in order";
        ASSERT_EQ(pod->index[slot], p);
        if (p < pod->count)
            EXPECT_NE(pod->types[slot], VEMO_ITEM_FREE) << "slot " << slot;
        else
            EXPECT_EQ(pod->types[slot], VEMO_ITEM_FREE) << "slot " << slot;
    }
}

// Only the addresses are used; loops take indices modulo 64 to stay inside.
int tag[64]; // distinct addresses to store as application items

} // namespace

TEST_F(PodTest, SlotsAreHandedOutInOrderAndTheLastReleasedComesBackFirst)
{
    // Slots come out 0, 1, 2. A deleted slot moves to position count, so the next add takes it:
    // deleting 0 and adding gives 0 again. After deleting 1 and then 2, slot 2 sits at position
    // count, so get_free_item returns it. It is marked RESERVED and counts as in use, but get_item
    // still finds no item there.
    vemo_pod *pod = vemo_create_pod(0);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->name[0], 0);
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[0]), 0);
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[1]), 1);
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[2]), 2);
    cpod_delete_item(pod, 0);
    EXPECT_EQ(pod->count, 2);
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[3]), 0);
    EXPECT_EQ(pod->count, 3);
    cpod_delete_item(pod, 1);
    cpod_delete_item(pod, 2);
    EXPECT_EQ(cpod_get_free_item(pod), 2);
    EXPECT_EQ(pod->types[2], VEMO_ITEM_RESERVED);
    EXPECT_EQ(cpod_get_item(pod, 2, 0), nullptr); // reserved: no item yet
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[4]), 1);
    expect_consistent(pod);

    // Deleting a free or out-of-range slot changes nothing.
    cpod_delete_item(pod, 3);
    cpod_delete_item(pod, -1);
    cpod_delete_item(pod, 1000);
    cpod_delete_item(nullptr, 0);
    EXPECT_EQ(pod->count, 3);
    expect_consistent(pod);
    vemo_destroy_pod(pod);
}

// Type 0 matches any type, and any other type must equal the slot's. After slot 0 is deleted,
// count is 2 while slot 2 is still in use, so lookup must test the slot's type rather than compare
// the slot with count.
TEST_F(PodTest, GetItemTestsTheSlotInUseNotItsNumber)
{
    vemo_pod *pod = vemo_create_pod(4);
    cpod_add_item(pod, 200, &tag[0]);
    cpod_add_item(pod, 201, &tag[1]);
    cpod_add_item(pod, 202, &tag[2]);
    cpod_delete_item(pod, 0);
    struct Case {
        int slot, type;
        void *expected;
    } cases[] = {
        {2, 0, &tag[2]}, // slot 2 is still in use though count is 2
        {2, 202, &tag[2]}, {2, 201, nullptr}, {1, 201, &tag[1]}, {0, 0, nullptr},
        {3, 0, nullptr},   {-1, 0, nullptr},  {4, 0, nullptr},   {1 << 30, 0, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpod_get_item(pod, c.slot, c.type), c.expected)
            << "slot " << c.slot << " type " << c.type;
    EXPECT_EQ(cpod_get_item(nullptr, 0, 0), nullptr);
    vemo_destroy_pod(pod);
}

// Each growth adds half plus eight: 0+0+8=8, 8+4+8=20, 20+10+8=38, 38+19+8=65, 65+32+8=105. The
// 66th add is the first to pass 65, so 105 appears.
TEST_F(PodTest, GrowsByHalfPlusEight)
{
    vemo_pod *pod = vemo_create_pod(0);
    EXPECT_EQ(pod->capacity, 0);
    std::vector<int> capacities;
    for (int i = 0; i < 66; i++) {
        ASSERT_EQ(cpod_add_item(pod, 200, &tag[i % 64]), i);
        if (capacities.empty() || capacities.back() != pod->capacity)
            capacities.push_back(pod->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 20, 38, 65, 105}));
    expect_consistent(pod);
    for (int i = 0; i < 66; i++)
        EXPECT_EQ(cpod_get_item(pod, i, 200), &tag[i % 64]);

    // set_size grows to exactly the size asked and ignores smaller sizes; numbering carries on at
    // 66.
    cpod_set_size(pod, 300);
    EXPECT_EQ(pod->capacity, 300);
    cpod_set_size(pod, 10); // never shrinks
    EXPECT_EQ(pod->capacity, 300);
    EXPECT_EQ(cpod_add_item(pod, 200, &tag[0]), 66);
    expect_consistent(pod);
    vemo_destroy_pod(pod);
}

// model maps each slot in use to its item, and a fixed seed makes the run repeat. Half the steps
// add, and the rest hard- or soft-delete a random slot. count must match model after every step,
// and the full structure is checked every 97 steps.
TEST_F(PodTest, RandomAddsAndDeletesKeepThePodConsistent)
{
    std::mt19937 rng(1234);
    vemo_pod *pod = vemo_create_pod(3);
    std::map<int, void *> model;
    for (int step = 0; step < 3000; step++) {
        int op = (int)(rng() % 4);
        if (op < 2 || model.empty()) {
            void *item = &tag[rng() % 64];
            int slot = cpod_add_item(pod, 300, item);
            ASSERT_GE(slot, 0);
            ASSERT_EQ(model.count(slot), 0u) << "slot handed out twice";
            model[slot] = item;
        } else {
            auto it = model.begin();
            std::advance(it, (long)(rng() % model.size()));
            if (op == 2)
                cpod_delete_item(pod, it->first);
            else
                cpod_delete_item_soft(pod, it->first);
            model.erase(it);
        }
        ASSERT_EQ(pod->count, (int)model.size());
        if (step % 97 == 0)
            expect_consistent(pod);
    }
    expect_consistent(pod);
    for (int slot = 0; slot < pod->capacity; slot++) {
        auto it = model.find(slot);
        EXPECT_EQ(cpod_get_item(pod, slot, 0), it == model.end() ? nullptr : it->second);
    }
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, DestroyingAPodDestroysItsItemsByType)
{
    // Destroying outer reaches inner through its VEMO_ITEM_POD type and destroys inner's items
    // too, returning the counter to its start.
    int before = vemo_items_created;
    vemo_pod *outer = vemo_create_pod(0);
    vemo_pod *inner = vemo_create_pod(2);
    cpod_add_item(inner, VEMO_ITEM_BITMAP, vemo_create_bitmap(4, 4, 8));
    cpod_add_item(inner, VEMO_ITEM_PALETTE, vemo_create_palette());
    cpod_add_item(inner, VEMO_ITEM_MEMORY, vemo_malloc(100));
    cpod_add_item(inner, VEMO_ITEM_STREAM, vemo_create_buffer(64)); // closed, else a leak
    cpod_add_item(outer, VEMO_ITEM_POD, inner);
    cpod_add_item(outer, VEMO_ITEM_BITMAP, vemo_create_bitmap(2, 2, 32));
    EXPECT_EQ(vemo_items_created, before + 5);
    EXPECT_EQ(vemo_destroy_pod(outer), nullptr);
    EXPECT_EQ(vemo_items_created, before);
    EXPECT_EQ(vemo_destroy_pod(nullptr), nullptr);
}

TEST_F(PodTest, ItemsOfTypesWithoutADestroyerAreOnlyReleased)
{
    // Making a sound registers the sounds' destroyer; start as a process
    // that has made none.
    vemo_set_item_type_destroy(VEMO_ITEM_SOUND, nullptr);
    void *block = vemo_malloc(8);
    vemo_pod *pod = vemo_create_pod(0);
    // 150 is handled only by the application hook, 42 has no destroyer, and the sound destroyer
    // was just cleared. All three are only released.
    cpod_add_item(pod, 150, block);
    cpod_add_item(pod, 42, &tag[0]);
    cpod_add_item(pod, VEMO_ITEM_SOUND, &tag[1]);
    // A reserved slot with no item is also released without any destroyer call.
    cpod_get_free_item(pod);
    vemo_destroy_pod(pod);
    // The block keeps its allocation magic, so the pod did not free it; the test frees it itself.
    EXPECT_EQ(vemo_block_magic(block), VEMO_BLOCK_MAGIC) << "the item was left allocated";
    vemo_free(block);

    // With the application's hook, its types go to it; others do not.
    vemo_set_destroy_item_func(record_destroy);
    pod = vemo_create_pod(0);
    cpod_add_item(pod, 150, &tag[2]);
    cpod_add_item(pod, 99, &tag[3]);
    cpod_delete_item(pod, 0);
    cpod_delete_item(pod, 1);
    // Only type 150 reaches the hook; type 99 is just released.
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], std::make_pair((void *)&tag[2], 150));

    // Soft deletion never destroys.
    destroyed.clear();
    // The slot is freed (count drops to 0) without the hook being called.
    cpod_delete_item_soft(pod, cpod_add_item(pod, 150, &tag[4]));
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(pod->count, 0);
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, OtherComponentsRegisterTheirDestroyers)
{
    // The registered destroyer runs on a single delete and again for each item left when the pod
    // is destroyed. It is unregistered afterwards so later tests see no sound destroyer.
    vemo_set_item_type_destroy(VEMO_ITEM_SOUND, record_sound_destroy);
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_SOUND, &tag[5]);
    cpod_add_item(pod, VEMO_ITEM_SOUND, &tag[6]);
    cpod_delete_item(pod, 0);
    EXPECT_EQ(destroyed.size(), 1u);
    vemo_destroy_pod(pod);
    EXPECT_EQ(destroyed.size(), 2u);
    vemo_set_item_type_destroy(VEMO_ITEM_SOUND, nullptr);

    // Types outside 2..99 cannot be taken over.
    vemo_set_item_type_destroy(0, record_sound_destroy);
    vemo_set_item_type_destroy(1, record_sound_destroy);
    vemo_set_item_type_destroy(100, record_sound_destroy);
    vemo_set_item_type_destroy(-7, record_sound_destroy);
    // The type-100 item and the reserved slot reach none of those registrations, so destroyed
    // stays at 2.
    pod = vemo_create_pod(0);
    cpod_get_free_item(pod);
    cpod_add_item(pod, 100, &tag[7]);
    vemo_destroy_pod(pod);
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(PodTest, ClearDestroysNewestPositionFirstAndResets)
{
    vemo_set_destroy_item_func(record_destroy);
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, 100, &tag[0]); // slot 0
    cpod_add_item(pod, 100, &tag[1]); // slot 1
    cpod_add_item(pod, 100, &tag[2]); // slot 2
    cpod_delete_item(pod, 1);
    cpod_add_item(pod, 100, &tag[3]); // back into slot 1, last in order
    destroyed.clear();
    // Clear walks order from position count-1 down to 0. After slot 1 is deleted and refilled,
    // order is 0, 2, 1, so the items go tag[3], tag[2], tag[0]. Order and index are then reset to
    // the identity, so the next add gets slot 0.
    cpod_clear(pod);
    ASSERT_EQ(destroyed.size(), 3u);
    EXPECT_EQ(destroyed[0].first, &tag[3]);
    EXPECT_EQ(destroyed[1].first, &tag[2]);
    EXPECT_EQ(destroyed[2].first, &tag[0]);
    EXPECT_EQ(pod->count, 0);
    for (int i = 0; i < pod->capacity; i++) {
        EXPECT_EQ(pod->order[i], i);
        EXPECT_EQ(pod->index[i], i);
    }
    EXPECT_EQ(cpod_add_item(pod, 100, &tag[4]), 0);
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, BadAddsAreStoredAnyway)
{
    vemo_pod *pod = vemo_create_pod(0);
    // A null item and type 0 still take slots; only a null pod is refused, with -1.
    EXPECT_EQ(cpod_add_item(pod, 200, nullptr), 0);
    EXPECT_EQ(cpod_add_item(pod, 0, &tag[0]), 1);
    EXPECT_EQ(cpod_get_item(pod, 1, 0), &tag[0]);
    EXPECT_EQ(pod->count, 2);
    // a slot in use with type 0 still counts as in use and can be deleted
    cpod_delete_item(pod, 1);
    EXPECT_EQ(pod->count, 1);
    EXPECT_EQ(cpod_add_item(nullptr, 200, &tag[0]), -1);
    EXPECT_EQ(cpod_get_free_item(nullptr), -1);
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, FixedPodHandsOutItsElements)
{
    // Zero or negative counts or element sizes are refused, and so is the 0x10000 by 0x10000
    // request.
    EXPECT_EQ(vemo_create_pea_pod(0, 72), nullptr);
    EXPECT_EQ(vemo_create_pea_pod(4, 0), nullptr);
    EXPECT_EQ(vemo_create_pea_pod(-1, 8), nullptr);
    EXPECT_EQ(vemo_create_pea_pod(0x10000, 0x10000), nullptr);

    vemo_pod *pod = vemo_create_pea_pod(2, 72);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->fixed, 1);
    EXPECT_EQ(pod->element_size, 72);
    // items[i] points at element i inside one zeroed block, so items[1] is items[0] + 72.
    uint8_t *e0 = (uint8_t *)pod->items[0];
    EXPECT_EQ((uint8_t *)pod->items[1], e0 + 72);
    for (int i = 0; i < 144; i++)
        ASSERT_EQ(e0[i], 0);

    EXPECT_EQ(cpod_get_free_item(pod), 0);
    EXPECT_EQ(cpod_get_free_item(pod), 1);
    EXPECT_EQ(cpod_get_free_item(pod), -1);
    EXPECT_EQ(pod->capacity, 2);
    // Both slots are reserved, so the pod is full and cannot take another item.
    EXPECT_EQ(cpod_add_item(pod, 5, &tag[0]), -1);
    EXPECT_EQ(cpod_get_item(pod, 1, 0), e0 + 72);

    // Deleting only releases; the element stays the slot's item.
    cpod_delete_item(pod, 0);
    EXPECT_EQ(cpod_get_item(pod, 0, 0), nullptr);
    EXPECT_EQ(cpod_add_item(pod, 7, &tag[0]), 0);
    // Adding to a fixed pod sets the slot's type but keeps the element as its item, ignoring the
    // pointer passed.
    EXPECT_EQ(cpod_get_item(pod, 0, 7), e0);
    cpod_delete_item(pod, 0);
    EXPECT_EQ(cpod_get_free_item(pod), 0);
    EXPECT_EQ(pod->items[0], e0);

    // The size is left alone because items point into the block.
    cpod_set_size(pod, 10); // elements cannot move
    EXPECT_EQ(pod->capacity, 2);
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, FixedPodWalksFromNewestToOldest)
{
    vemo_pod *pod = vemo_create_pea_pod(4, 16);
    uint8_t *e = (uint8_t *)pod->items[0];
    // An empty pod gives no first item.
    EXPECT_EQ(cpod_first(pod), nullptr);
    for (int i = 0; i < 4; i++)
        cpod_get_free_item(pod);
    cpod_delete_item(pod, 1); // order in use: 0, 3, 2
    std::vector<void *> walk;
    for (void *it = cpod_first(pod); it; it = cpod_next(pod, it))
        walk.push_back(it);
    // The walk runs from position count-1 down to 0. After slot 1 is deleted the order is 0, 3, 2,
    // so the walk yields slots 2, 3, 0.
    EXPECT_EQ(walk, (std::vector<void *>{e + 32, e + 48, e}));

    struct Case {
        const void *address;
        int slot;
    } cases[] = {{e, 0},       {e + 48, 3},  {e + 16, 1},  {e + 17, -1},
                 {e + 64, -1}, {e - 16, -1}, {&tag[0], -1}};
    for (const Case &c : cases)
        EXPECT_EQ(cpod_get_item_index(pod, c.address), c.slot);
    EXPECT_EQ(cpod_next(pod, e + 17), nullptr);
    vemo_destroy_pod(pod);

    // One element: fewer than two distinct addresses to measure by.
    pod = vemo_create_pea_pod(1, 16);
    EXPECT_EQ(cpod_get_item_index(pod, pod->items[0]), -1);
    vemo_destroy_pod(pod);
}

TEST_F(PodTest, PodSets)
{
    vemo_pod *set[VEMO_POD_SET_SIZE];
    // Every entry is filled with a non-null pointer first to prove init nulls all
    // VEMO_POD_SET_SIZE of them.
    for (auto &p : set)
        p = (vemo_pod *)&tag[0];
    cpod_set_init(set);
    for (auto *p : set)
        ASSERT_EQ(p, nullptr);
    set[0] = vemo_create_pod(0);
    set[3] = vemo_create_pod(0);
    set[255] = vemo_create_pea_pod(3, 8);
    cpod_add_item(set[3], VEMO_ITEM_BITMAP, vemo_create_bitmap(1, 1, 8));
    // Clearing destroys each pod present, with its items, and nulls every entry; the fixture's
    // counter check confirms nothing is left.
    cpod_set_clear(set);
    for (auto *p : set)
        ASSERT_EQ(p, nullptr);
}
