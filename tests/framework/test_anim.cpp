// Animation channels, actors and their POD chunks.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "test_podfile_util.h"
#include "vemo_anim.h"

// A state of floats at time t.
static int put(vemo_anim_channel *c, int32_t t, std::vector<float> v, int command = 0)
{
    // Returns the index the new state got; the values are copied in at that index times value_size
    // bytes, so v must hold no more floats than value_size has room for.
    int i = canim_channel_insert_state(c, t);
    memcpy(c->values + (size_t)i * c->value_size, v.data(), v.size() * sizeof(float));
    c->commands[i] = command;
    return i;
}

static std::vector<float> eval(const vemo_anim_channel *c, float t, bool smooth = false)
{
    // Out starts at -9 in each of three slots so a call that writes nothing shows up, as for the
    // emptied channel below; three floats is as many as the transform states here carry.
    std::vector<float> out = {-9, -9, -9};
    if (smooth)
        canim_channel_evaluate_nonlinear(c, t, out.data());
    else
        canim_channel_evaluate(c, t, out.data());
    return out;
}

TEST(AnimChannel, StatesKeepTimeOrderAndAreFoundByTime)
{
    vemo_anim_channel *c = vemo_create_anim_channel(VEMO_ANIM_TRANSFORM_VAL);
    EXPECT_EQ(put(c, 10, {1}), 0);
    // An earlier time goes in front: the state at 10 moves to index 1 and this one takes index 0.
    EXPECT_EQ(put(c, 0, {0}), 0);
    EXPECT_EQ(put(c, 10, {2}), 2); // after the state of equal time
    // Time 5 lands between 0 and the two states at 10, at index 1.
    EXPECT_EQ(put(c, 5, {3}), 1);
    std::vector<int> times(c->times, c->times + c->state_count);
    EXPECT_EQ(times, (std::vector<int>{0, 5, 10, 10}));
    struct {
        float t;
        int index;
    } lookups[] = {{-3, 0}, {0, 0}, {4.9f, 0}, {5, 1}, {9, 1}, {10, 3}, {99, 3}};
    // index_for_t gives the last state whose time is at or before t, and 0 before the first state:
    // t 4.9 gives 0, and t 10 gives 3, the later of the two states at 10.
    for (const auto &l : lookups)
        EXPECT_EQ(canim_channel_index_for_t(c, l.t), l.index) << l.t;
    // Deleting index 1 takes out the state at 5 and moves the rest down; index 9 is past the end
    // and changes nothing, so three states remain.
    canim_channel_delete(c, 1);
    canim_channel_delete(c, 9);
    EXPECT_EQ(c->state_count, 3);
    EXPECT_EQ(c->times[1], 10);
    canim_channel_clear(c);
    // With no states left the lookup still gives 0.
    EXPECT_EQ(canim_channel_index_for_t(c, 5), 0);
    EXPECT_EQ(eval(c, 5), (std::vector<float>{-9, -9, -9})); // empty: out untouched
    vemo_destroy_anim_channel(c);
}

TEST(AnimChannel, EvaluationAtSampleTimes)
{
    vemo_anim_channel *c = vemo_create_anim_channel(VEMO_ANIM_TRANSFORM_VAL);
    // Linear evaluation between these: at 2.5, a quarter of the way from 0 to 10, the first
    // component is 2.5 and the third -4 + 8 / 4 = -2; between the equal states at 10 and 20 it
    // stays flat.
    put(c, 0, {0, 10, -4});
    put(c, 10, {10, 20, 4});
    put(c, 20, {10, 20, 4});
    put(c, 20, {-10, 0, 0}); // a jump at time 20
    struct {
        float t;
        std::vector<float> want;
    } cases[] = {
        {-5, {0, 10, -4}}, {0, {0, 10, -4}},  {5, {5, 15, 0}},   {2.5f, {2.5f, 12.5f, -2}},
        {10, {10, 20, 4}}, {15, {10, 20, 4}}, {20, {-10, 0, 0}}, {30, {-10, 0, 0}},
    };
    // Before the first state its values hold, and at or after 20 the later of the two states at 20
    // wins, so the jump happens right at 20.
    for (const auto &s : cases) {
        std::vector<float> got = eval(c, s.t);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], s.want[k], 1e-5) << "t " << s.t << " component " << k;
    }
    // The smooth curve passes through every state and lies between the
    // neighbours on a straight stretch.
    for (float t : {0.0f, 10.0f}) {
        std::vector<float> smooth = eval(c, t, true), straight = eval(c, t);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(smooth[k], straight[k], 1e-5) << "t " << t << " component " << k;
    }
    // Halfway between the states at 0 and 10 the smooth value must lie strictly between their
    // first components.
    std::vector<float> mid = eval(c, 5, true);
    EXPECT_GT(mid[0], 0);
    EXPECT_LT(mid[0], 10);
    vemo_destroy_anim_channel(c);
}

// The smooth curve over states at 10, 20 and 30: the weights of the four
// states around t are cos(d pi / 2) (2 - |d|) / 2, and before the first
// state the position runs on below 0 unclamped.
TEST(AnimChannel, SmoothEvaluationOutsideTheStates)
{
    vemo_anim_channel *c = vemo_create_anim_channel(VEMO_ANIM_TRANSFORM_VAL);
    put(c, 10, {0, 5, 0});
    put(c, 20, {10, 5, -10});
    put(c, 30, {40, 5, -40});
    const float r2 = std::sqrt(2.0f);
    struct {
        float t;
        float first, second; // the third is minus the first
    } cases[] = {
        {25, 27.5f, 5},               // inside: position 0.5
        {10, 0, 5},                   // on the first state
        {5, 5, 5},                    // position -0.5
        {-15, -28.75f * r2, 5 * -r2}, // position -2.5: weights sum below 0
        {35, 40, 5},                  // after the last state it rests there
    };
    // The second component is 5 in every state, so it comes back as 5 inside and just past the
    // states; at -15 it comes out as 5 times -√2, so far before the first state the result is not
    // an average of the states.
    for (const auto &k : cases) {
        std::vector<float> got = eval(c, k.t, true);
        EXPECT_NEAR(got[0], k.first, 1e-4) << "t " << k.t;
        EXPECT_NEAR(got[1], k.second, 1e-4) << "t " << k.t;
        EXPECT_NEAR(got[2], -k.first, 1e-4) << "t " << k.t;
    }
    vemo_destroy_anim_channel(c);
}

TEST(AnimChannel, CommandsAreFoundLookingBackFirst)
{
    // Each root state's first four bytes hold its kind: the states at 0, 10, 20, 30 and 40 get
    // kinds 2, 1, 1, 2 and 1.
    vemo_anim_channel *c = vemo_create_anim_channel(VEMO_ANIM_ROOT_VAL);
    const int32_t kinds[] = {2, 1, 1, 2, 1};
    for (int i = 0; i < 5; i++) {
        int s = canim_channel_insert_state(c, 10 * i);
        memcpy(c->values + s * c->value_size, &kinds[i], 4);
    }
    struct {
        float t;
        int32_t key;
        int want;
    } cases[] = {{25, 2, 0}, {35, 2, 3}, {45, 2, 3}, {0, 1, 1}, {-5, 2, 0}, {15, 7, -1}};
    // index_for_command gives the last state of the asked kind at or before t, else the first one
    // after t, else -1: key 2 at 25 gives 0 and at 35 gives 3; key 1 at 0 finds nothing behind and
    // takes index 1 at time 10; key 7 matches none.
    for (const auto &k : cases)
        EXPECT_EQ(canim_channel_index_for_command(c, k.t, k.key), k.want) << k.t << " " << k.key;
    vemo_destroy_anim_channel(c);
}

TEST(AnimActor, TransformsBonesAndRoot)
{
    vemo_anim *anim = vemo_create_anim();
    // Actor indices count up from 0 as actors are made.
    EXPECT_EQ(canim_new_actor(anim), 0);
    EXPECT_EQ(canim_new_actor(anim), 1);
    vemo_anim_actor *a = &anim->actors[1];
    // A new actor is named after its index, has an empty second name and -1 in fields 0 and 3.
    EXPECT_STREQ(a->name, "actor1");
    EXPECT_STREQ(a->second_name, "");
    EXPECT_EQ(a->fields[0], -1);
    EXPECT_EQ(a->fields[3], -1);

    float scale[3], turn[3], move[3];
    // With empty channels the actor still gives scale 1 and move 0.
    cactor_evaluate(a, 3, scale, turn, move);
    EXPECT_EQ(std::vector<float>(scale, scale + 3), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(std::vector<float>(move, move + 3), (std::vector<float>{0, 0, 0}));
    put(a->transform[2], 0, {0, 0, 0});
    put(a->transform[2], 4, {8, 4, 0});
    // transform[2] feeds the move: at 3, three quarters of the way from 0 to 4, it gives 0.75
    // times (8, 4, 0) = (6, 3, 0), and the scale is untouched.
    cactor_evaluate(a, 3, scale, turn, move);
    EXPECT_EQ(std::vector<float>(move, move + 3), (std::vector<float>{6, 3, 0}));
    EXPECT_EQ(std::vector<float>(scale, scale + 3), (std::vector<float>{1, 1, 1}));

    // Returns 0 on success; the actor then has two bone channels of four floats each.
    ASSERT_EQ(cactor_set_bone_channels(a, 2), 0);
    put(a->bones[0], 0, {0, 0, 0, 2});
    put(a->bones[0], 10, {1, 2, 3, 4});
    put(a->bones[1], 0, {5, 5, 5, 5}, VEMO_ANIM_HOLD);
    put(a->bones[1], 10, {9, 9, 9, 9});
    // Writes a root state: the kind in bytes 0 to 3, the bone index in bytes 4 to 7 and a position
    // (x, 0, -x) from byte 12.
    auto root_state = [&](int32_t t, int32_t kind, int32_t bone, float x) {
        int s = canim_channel_insert_state(a->root, t);
        uint8_t *v = a->root->values + s * VEMO_ANIM_ROOT_VAL;
        float pos[3] = {x, 0, -x};
        memcpy(v, &kind, 4);
        memcpy(v + 4, &bone, 4);
        memcpy(v + 12, pos, 12);
    };
    root_state(0, 2, 1, 7);
    root_state(4, 1, 0, 99); // another kind: passed over
    root_state(8, 2, 0, 3);
    float pose[12] = {};
    // The pose holds four floats for each bone, then the root: its position in 8 to 10 and its
    // bone index as int32 bits in 11. At 5 bone 0 is halfway from (0, 0, 0, 2) to (1, 2, 3, 4),
    // giving (0.5, 1, 1.5, 3); the root takes the last kind-2 state at or before 5, the one at 0,
    // so x is 7 and the bone 1.
    cactor_evaluate_bones(a, 5, pose);
    EXPECT_EQ(std::vector<float>(pose, pose + 8),
              (std::vector<float>{0.5f, 1, 1.5f, 3, 5, 5, 5, 5})); // the held bone stays
    EXPECT_EQ(pose[8], 7.0f);
    EXPECT_EQ(pose[10], -7.0f);
    int32_t bone;
    memcpy(&bone, &pose[11], 4);
    EXPECT_EQ(bone, 1);
    // At 9 the kind-2 state at 8 is the latest, so x is 3 and the bone 0.
    cactor_evaluate_bones(a, 9, pose);
    memcpy(&bone, &pose[11], 4);
    EXPECT_EQ(pose[8], 3.0f);
    EXPECT_EQ(bone, 0);

    canim_delete_actor(anim, 0); // actor 1 takes its place
    // Index 5 is past the end and is ignored.
    canim_delete_actor(anim, 5);
    EXPECT_EQ(anim->actor_count, 1);
    EXPECT_STREQ(anim->actors[0].name, "actor1");
    // Clearing empties the actor list but leaves the anim itself to be destroyed.
    vemo_clear_anim(anim);
    EXPECT_EQ(anim->actor_count, 0);
    vemo_destroy_anim(anim);
}

// ---- Chunks -----------------------------------------------------------------

static std::string channel_text(const vemo_anim_channel *c)
{
    // A channel as text: its value size, then time/command/digest of the value bytes for each
    // state, so channels can be compared as strings.
    std::string out = " [" + std::to_string(c->value_size) + ":";
    for (int i = 0; i < c->state_count; i++)
        out += " " + std::to_string(c->times[i]) + "/" + std::to_string(c->commands[i]) + "/" +
               digest(c->values + i * c->value_size, (size_t)c->value_size);
    return out + "]";
}

static std::string anim_text(const vemo_anim *anim)
{
    // The whole anim as text for comparing before and after a round trip; each actor's fields[0]
    // is left out of it.
    std::string out = std::to_string(anim->field_a) + " " + std::to_string(anim->field_b);
    for (int i = 0; i < anim->actor_count; i++) {
        const vemo_anim_actor *a = &anim->actors[i];
        out += std::string("\n") + a->name + "|" + a->second_name;
        for (int f = 1; f < 4; f++)
            out += " " + std::to_string(a->fields[f]);
        out += " " + std::to_string(a->stored_a) + " " + std::to_string(a->stored_b);
        for (const vemo_anim_channel *c : a->transform)
            out += channel_text(c);
        for (int b = 0; b < a->extra_channel_count; b++)
            out += channel_text(a->bones[b]);
        out += channel_text(a->root);
    }
    return out;
}

using AnimChunks = ::testing::Test;

TEST_F(AnimChunks, AnimationsRoundTripThroughPods)
{
    // Sends the debug output of saving and loading to a temporary file.
    LogCapture log;
    vemo_anim *anim = vemo_create_anim();
    anim->field_a = 12;
    anim->field_b = -3;
    // Actor i gets i bone channels, so the three actors cover zero, one and two; only actor 1 has
    // a second name.
    for (int i = 0; i < 3; i++) {
        int index = canim_new_actor(anim);
        ASSERT_EQ(index, i);
        vemo_anim_actor *a = &anim->actors[index];
        strcpy(a->second_name, i == 1 ? "walker" : "");
        a->fields[1] = i;
        a->fields[3] = 40 + i;
        a->stored_a = 7 * i;
        a->stored_b = -i;
        cactor_set_bone_channels(a, i);
        put(a->transform[0], 3 * i, {1, 2, 3});
        for (int b = 0; b < i; b++) {
            put(a->bones[b], 0, {0.5f, 0.25f, 1, 2}, VEMO_ANIM_HOLD);
            put(a->bones[b], 9, {1, 1, 1, (float)b});
        }
        put(a->root, 1, {0, 0, 0, 4, 5, 6});
    }
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_ANIM, anim);
    // A second, empty anim checks that an anim with no actors comes back too.
    cpod_add_item(pod, VEMO_ITEM_ANIM, vemo_create_anim());
    // Saves the pod to bytes and loads them into a new pod, destroyed on its own below.
    vemo_pod *back = load_pod_bytes(save_pod_bytes(pod));
    ASSERT_NE(back, nullptr);
    vemo_anim *anim2 = (vemo_anim *)cpod_get_item(back, 0, VEMO_ITEM_ANIM);
    vemo_anim *empty = (vemo_anim *)cpod_get_item(back, 1, VEMO_ITEM_ANIM);
    ASSERT_TRUE(anim2 && empty);
    EXPECT_EQ(anim_text(anim2), anim_text(anim));
    EXPECT_EQ(empty->actor_count, 0);
    vemo_destroy_pod(back);
    vemo_destroy_pod(pod);
}

TEST_F(AnimChunks, DamagedChunksAreRefused)
{
    // A CANI chunk head: the tag, four int32 of which the second is the actor count, then 20
    // filler bytes.
    auto head = [](int actors) {
        ChunkBytes c;
        c.tag("CANI").i32(0).i32(actors).i32(0).i32(0).fill(20);
        return c;
    };
    // One actor whose fifth field (the bone channel count) is `extra`.
    auto actor = [&](int extra) {
        ChunkBytes c = head(1);
        // The 64 'n' bytes give the names no terminating zero, which the loaded name must cut to
        // fit.
        c.fill(64, 'n').i32(-1).i32(-1).i32(-1).i32(0).i32(extra).i32(0).fill(12);
        return c;
    };
    // Appends n channels, each a state count of 0. An actor with extra bone channels needs 3 +
    // extra + 1 of them: three transform channels, its bones and the root.
    auto empty_channels = [](ChunkBytes c, int n) {
        for (int i = 0; i < n; i++)
            c.i32(0);
        return c;
    };
    struct Case {
        const char *what;
        std::string chunk;
    } cases[] = {
        {"negative actor count", head(-1).str()},
        {"more actors than bytes", head(1000).fill(200).str()},
        {"negative channel count", empty_channels(actor(-1), 4).str()},
        {"channel count past the end", empty_channels(actor(100000), 4).str()},
        {"negative state count", actor(0).i32(-1).str()},
        {"states past the end", actor(0).i32(0x10000000).fill(40).str()},
        {"last channel missing", empty_channels(actor(1), 4).str()},
    };
    // Each bad chunk follows a good 1 x 1 bitmap, yet the whole pod is refused and the log names
    // the damaged CANI chunk.
    for (const Case &c : cases) {
        LogCapture log;
        vemo_pod *pod = load_pod_bytes(ChunkBytes().header().bitmap(1, 1).raw(c.chunk).str());
        EXPECT_EQ(pod, nullptr) << c.what;
        EXPECT_NE(log.text().find("damaged CANI"), std::string::npos) << c.what;
        vemo_destroy_pod(pod);
    }
    // The same bytes with every channel there do load.
    LogCapture log;
    // extra 1 with all five channels it needs: 3 + 1 + 1.
    vemo_pod *pod =
        load_pod_bytes(ChunkBytes().header().raw(empty_channels(actor(1), 5).str()).str());
    ASSERT_NE(pod, nullptr);
    vemo_anim *a = (vemo_anim *)cpod_get_item(pod, 0, VEMO_ITEM_ANIM);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->actors[0].extra_channel_count, 1);
    EXPECT_EQ(a->actors[0].name[31], 0); // a name filling its field is cut to fit
    vemo_destroy_pod(pod);
}
