// Synth graphs: read from and written to pods, damaged chunks refused, and
// rendered into sounds.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../framework/framework_fixture.h"
#include "audio_fixture.h"
#include "vemo_buffer.h"
#include "vemo_fixed.h"
#include "vemo_math.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_sound.h"
#include "vemo_stream.h"
#include "vemo_synth.h"
#include "xm_bytes.h"

namespace
{

// One connection of a node, written as three u32 values in this order: base value, input node,
// modulation mode. The reader returns them as a param's base, input and mode.
struct Link {
    int base, input, mode;
};

// One node as written. The defaults are kind 1, type 3, one voice and no second input. The data
// bytes become the node's table, read back as signed values. A node with no data reads back with a
// table length of 64.
struct NodeBytes {
    int kind = 1, type = 3, voices = 1, input2 = 0;
    std::string data;
    std::vector<Link> links;
};

// A count of -1 writes nodes.size(). Any other count is written unchanged even when it disagrees
// with the nodes, so the damage cases can claim more or fewer nodes than follow. With format 0 the
// reader halves the written buffer, so 4096 reads back as 2048.
struct SynthBytes {
    int buffer = 4096, seed = 7, format = 1, count = -1; // count -1: nodes.size()
    std::vector<NodeBytes> nodes;
};

// Writes the CPOD tag and the pod header: 4 + 4 + 4 + 32 + 4 + 28 = 76 bytes in all. The returned
// string is a copy, and callers go on appending to b.
std::string pod_header(FileBytes &b)
{
    b.str().append("CPOD", 4);
    b.u32(68).u32(1).text("synths", 32).u32(0).text("", 28);
    return b.str();
}

// Writes a CSYN chunk: the tag and six u32 fields, then for each node five u32 fields, its raw
// data bytes, its link count and three u32 values per link. No field gives the chunk's total size,
// so the reader must find the end from these counts alone.
void synth_chunk(FileBytes &b, const SynthBytes &s)
{
    b.str().append("CSYN", 4);
    b.u32(0).u32(s.buffer).u32(s.seed).u32(s.format).u32(0);
    b.u32(s.count != -1 ? s.count : (int)s.nodes.size());
    for (const NodeBytes &n : s.nodes) {
        b.u32(n.kind).u32(n.type).u32(n.voices).u32(n.input2).u32((int)n.data.size());
        b.str() += n.data;
        b.u32((int)n.links.size());
        for (const Link &l : n.links)
            b.u32(l.base).u32(l.input).u32(l.mode);
    }
}

// A pod of the synth and a 2x1 bitmap behind it.
std::string synth_pod(const SynthBytes &s)
{
    FileBytes b;
    pod_header(b);
    synth_chunk(b, s);
    b.str().append("CBMP", 4);
    // A 2x1 bitmap chunk of 4 tag bytes, six u32 fields and 2 pixel bytes, 30 bytes in all. The
    // truncation test relies on that 30.
    b.u32(2 + 20).u32(2).u32(1).u32(8).u32(0).u32(0).u8(5).u8(6);
    return b.str();
}

// The block is copied from the string so the memory stream reads from a buffer that outlives the
// load. The stream is closed before returning. Damaged or cut-short bytes come back as nullptr.
vemo_pod *load_pod(const std::string &bytes)
{
    std::vector<uint8_t> block(bytes.begin(), bytes.end());
    vemo_stream *f = vemo_fopen_memory(block.data(), (int)block.size());
    vemo_pod *pod = vemo_load_pod_file("", f);
    vemo_fclose(f);
    return pod;
}

// The valid baseline that every damage case alters in exactly one place: a generator node 0 with
// two links and a filter node 1. The filter has 2 voices, second input 5, a three-byte table and
// five links, the last with input 3 and mode 2.
SynthBytes two_nodes()
{
    SynthBytes s;
    NodeBytes sine;
    sine.links = {{441 << 16, 0, 0}, {VEMO_FIX_ONE, 0, 0}};
    NodeBytes reduce;
    reduce.kind = 2;
    reduce.type = 3;
    reduce.voices = 2;
    reduce.input2 = 5;
    // The third byte reads back as -128, which shows table bytes are stored signed.
    reduce.data = "\x01\x7f\x80";
    reduce.links = {{0, 0, 1}, {-1000, 0, 0}, {1000, 0, 0}, {0, 0, 0}, {9, 3, 2}};
    s.nodes = {sine, reduce};
    return s;
}

// The POD reader makes synths once the engine's conversions are registered,
// as the player's start-up registers them.
class SynthGraphTest : public AudioTest
{
  protected:
    // The base fixture runs first, then the synth conversions are installed so the pod reader
    // recognises CSYN chunks.
    void SetUp() override
    {
        AudioTest::SetUp();
        vemo_synth_install();
    }
    // The chunk functions are unregistered before the base teardown, so tests that run later do
    // not read synths.
    void TearDown() override
    {
        vemo_set_synth_chunk_funcs(nullptr, nullptr);
        AudioTest::TearDown();
    }
};

} // namespace

// Both formats must give the same graph apart from the buffer size. The synth takes slot 0 and the
// bitmap behind it still lands in slot 1. A node the chunk never wrote, node 2, keeps kind 0.
TEST_F(SynthGraphTest, ChunksReadIntoSynthsAndTheItemsBehindKeepTheirSlots)
{
    for (int format : {1, 0}) {
        SynthBytes src = two_nodes();
        src.format = format;
        vemo_pod *pod = load_pod(synth_pod(src));
        ASSERT_NE(pod, nullptr);
        vemo_synth *s = (vemo_synth *)cpod_get_item(pod, 0, VEMO_ITEM_SYNTH);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->buffer_bytes, format ? 4096 : 2048); // format 0 states it doubled
        EXPECT_EQ(s->seed, 7);
        const vemo_synth_node &a = s->nodes[0], &b = s->nodes[1];
        EXPECT_EQ(a.kind, 1);
        EXPECT_EQ(a.type, 3);
        EXPECT_EQ(a.params[0].base, 441 << 16);
        EXPECT_EQ(a.table_length, 64); // the default
        EXPECT_EQ(b.kind, 2);
        EXPECT_EQ(b.voices, 2);
        EXPECT_EQ(b.input2, 5);
        EXPECT_EQ(b.table_length, 3);
        EXPECT_EQ(b.table[2], -128);
        EXPECT_EQ(b.params[0].mode, 1);
        EXPECT_EQ(b.params[1].base, -1000);
        EXPECT_EQ(b.params[4].input, 3);
        EXPECT_EQ(b.params[4].mode, 2);
        EXPECT_EQ(s->nodes[2].kind, 0);
        EXPECT_NE(cpod_get_item(pod, 1, VEMO_ITEM_BITMAP), nullptr);
        vemo_destroy_pod(pod);
    }
}

// create_synth(1000) gives buffer_bytes 4000, and that size must survive a save and a load. Node
// 20 checks that a node past the first sixteen is written when it has content.
TEST_F(SynthGraphTest, SavedSynthsReadBack)
{
    int live = vemo_items_created;
    vemo_synth *s = vemo_create_synth(1000);
    ASSERT_NE(s, nullptr);
    s->seed = 99;
    s->nodes[0].kind = 1;
    s->nodes[0].type = 5;
    s->nodes[0].table_length = 4;
    s->nodes[0].table[3] = -7;
    s->nodes[0].params[7] = {123456, 0, 31, 2};
    s->nodes[20].kind = 2; // beyond the sixteen nodes written as a rule
    s->nodes[20].type = 4;
    s->nodes[20].params[0] = {0, 0, 0, 1};
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_SYNTH, s);
    vemo_stream *f = vemo_create_buffer(0);
    vemo_save_pod_file("", pod, f);
    std::string bytes((const char *)f->data, (size_t)f->size);
    vemo_fclose(f);
    vemo_destroy_pod(pod);
    // Destroying the pod returns the item count to where it started, so the pod owns the synth it
    // was given and frees it.
    EXPECT_EQ(vemo_items_created, live);

    pod = load_pod(bytes);
    ASSERT_NE(pod, nullptr);
    vemo_synth *t = (vemo_synth *)cpod_get_item(pod, 0, VEMO_ITEM_SYNTH);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buffer_bytes, 4000);
    EXPECT_EQ(t->seed, 99);
    EXPECT_EQ(t->nodes[0].type, 5);
    EXPECT_EQ(t->nodes[0].table_length, 4);
    EXPECT_EQ(t->nodes[0].table[3], -7);
    EXPECT_EQ(t->nodes[0].params[7].base, 123456);
    EXPECT_EQ(t->nodes[0].params[7].input, 31);
    EXPECT_EQ(t->nodes[20].kind, 2);
    EXPECT_EQ(t->nodes[20].params[0].mode, 1);
    vemo_destroy_pod(pod);
    EXPECT_EQ(vemo_items_created, live);
}

// Each case breaks the baseline in one field, mostly one step past a limit: 33 nodes, 65 data
// bytes, 9 links, 17 voices. The load must return nullptr and log the damaged-chunk line.
TEST_F(SynthGraphTest, DamagedChunksMakeThePodNullWithALogLine)
{
    struct Case {
        const char *what;
        void (*damage)(SynthBytes &s);
    };
    const Case cases[] = {
        {"33 nodes", [](SynthBytes &s) { s.count = 33; }},
        {"negative node count", [](SynthBytes &s) { s.count = -2; }},
        {"more nodes than the data holds", [](SynthBytes &s) { s.count = 3; }},
        {"65 data bytes", [](SynthBytes &s) { s.nodes[0].data.assign(65, 'd'); }},
        {"9 connections", [](SynthBytes &s) { s.nodes[1].links.resize(9); }},
        {"negative buffer", [](SynthBytes &s) { s.buffer = -4; }},
        {"kind 3", [](SynthBytes &s) { s.nodes[0].kind = 3; }},
        {"generator type 8", [](SynthBytes &s) { s.nodes[0].type = 8; }},
        {"filter type 5", [](SynthBytes &s) { s.nodes[1].type = 5; }},
        {"input node 32", [](SynthBytes &s) { s.nodes[1].links[0].input = 32; }},
        {"second input -1", [](SynthBytes &s) { s.nodes[1].input2 = -1; }},
        {"modulation mode 3", [](SynthBytes &s) { s.nodes[1].links[2].mode = 3; }},
        {"17 voices", [](SynthBytes &s) { s.nodes[0].voices = 17; }},
    };
    for (const Case &c : cases) {
        SynthBytes s = two_nodes();
        c.damage(s);
        FileBytes b;
        pod_header(b);
        synth_chunk(b, s);
        LogCapture log;
        vemo_pod *pod = load_pod(b.str());
        EXPECT_EQ(pod, nullptr) << c.what;
        EXPECT_NE(log.text().find("damaged CSYN chunk"), std::string::npos) << c.what;
        vemo_destroy_pod(pod);
    }
    std::string good = synth_pod(two_nodes());
    size_t chunk_end = good.size() - 30; // the bitmap chunk behind it
    // The cut starts at byte 84: 76 header bytes, 4 for the CSYN tag and 4 for its first field.
    // Every shorter file up to one byte before the bitmap chunk must be refused rather than read
    // past its end.
    for (size_t n = 84; n < chunk_end; n++) {
        vemo_pod *pod = load_pod(good.substr(0, n));
        EXPECT_EQ(pod, nullptr) << n;
        vemo_destroy_pod(pod);
    }
}

namespace
{

// A sine of 441 Hz (a cycle every 50 samples) at full scale on node 0.
vemo_synth *sine_synth(int samples)
{
    // Node 0 is a full-scale sine generator. The frequency and amplitude are 16.16 values in
    // params 0 and 1.
    vemo_synth *s = vemo_create_synth(samples);
    s->nodes[0].kind = VEMO_SYNTH_GENERATOR;
    s->nodes[0].type = VEMO_SYNTH_SINE;
    s->nodes[0].params[0].base = 441 << 16;
    s->nodes[0].params[1].base = VEMO_FIX_ONE;
    return s;
}

std::vector<int16_t> samples_of(const vemo_sound *snd)
{
    const int16_t *v = (const int16_t *)snd->samples;
    return std::vector<int16_t>(v, v + snd->length);
}

} // namespace

// Passing 0 as the last argument frees node buffers after rendering, and passing 1 keeps them. A
// half cycle is 25 samples, so 512 is a crest, 537 a trough and 562 the next crest. The 500 offset
// skips the fade-in.
TEST_F(SynthGraphTest, TheOutputNodeRendersWithFadedEdges)
{
    vemo_synth *s = sine_synth(4000);
    vemo_synth_generate(s, nullptr, 0);
    ASSERT_NE(s->sound, nullptr);
    EXPECT_EQ(s->sound->length, 4000);
    EXPECT_EQ(s->output_node, 0);
    EXPECT_EQ(s->nodes[0].buffer, nullptr); // freed without keep
    std::vector<int16_t> v = samples_of(s->sound);
    // Four signal values make a sample: 1000 samples of sine, then silence.
    EXPECT_EQ(v[0], 0);
    EXPECT_NEAR(v[500 + 12], 32767, 60); // a crest, past the fade-in
    EXPECT_NEAR(v[500 + 37], -32767, 60);
    EXPECT_EQ(v[500 + 12], v[500 + 62]);
    EXPECT_LT(std::abs(v[12]), std::abs(v[500 + 12]) / 10); // faded in
    EXPECT_EQ(v[999], 0);                                   // faded out
    for (int k = 1000; k < 4000; k++)
        ASSERT_EQ(v[k], 0) << k;

    // A filter fed by node 0 becomes the output: the reduce clamps it.
    s->nodes[1].kind = VEMO_SYNTH_FILTER;
    s->nodes[1].type = VEMO_SYNTH_REDUCE;
    // Node 1 takes node 0 as its added input and clamps it to the range -1000 to 1000, so the
    // crest and trough land exactly on those bounds.
    s->nodes[1].params[0] = {0, 0, 0, VEMO_SYNTH_MOD_ADD};
    s->nodes[1].params[1].base = -1000;
    s->nodes[1].params[2].base = 1000;
    vemo_synth_generate(s, nullptr, 1);
    EXPECT_EQ(s->output_node, 1);
    EXPECT_NE(s->nodes[1].buffer, nullptr); // kept
    v = samples_of(s->sound);
    EXPECT_EQ(v[500 + 12], 1000);
    EXPECT_EQ(v[500 + 37], -1000);

    // A mix filter with its option keeps its edges.
    s->nodes[1].type = VEMO_SYNTH_MIX;
    // With voices 1 on a mix filter, sample 12 stays near full scale: there is no fade-in.
    s->nodes[1].voices = 1;
    vemo_synth_generate(s, nullptr, 0);
    v = samples_of(s->sound);
    EXPECT_NEAR(v[12], 32767, 60);

    // Clearing keeps the graph but drops the sound and the signals.
    vemo_synth_generate(s, nullptr, 1);
    vemo_synth_clear_buffers(s);
    EXPECT_EQ(s->sound, nullptr);
    EXPECT_EQ(s->nodes[0].buffer, nullptr);
    EXPECT_EQ(s->nodes[1].type, VEMO_SYNTH_MIX);
    vemo_destroy_synth(s);
}

// The synth's products are the framework's 16.16 ones (vemo_fmul keeps bits
// 16..47 of the product), also past the 32-bit range; its sums saturate.
TEST_F(SynthGraphTest, ProductsPastTheRangeKeepTheirLowBits)
{
    // A delay of one value fed back with gain 2: 2^30 + 2^30 x 2.0, whose
    // product 2^31 keeps its low 32 bits, -2^31.
    vemo_synth *s = vemo_create_synth(64);
    // A worked value after the first: the previous value, -2^30, times 2.0 is -2^31, and adding
    // the 2^30 input gives -2^30 again. The value holds steady with no saturation.
    vemo_synth_node *n = &s->nodes[0];
    n->kind = VEMO_SYNTH_FILTER;
    n->type = VEMO_SYNTH_DELAY;
    n->params[0].base = 0x40000000;
    n->params[1].base = 1 << 16;
    n->params[2].base = 2 << 16;
    vemo_synth_generate(s, nullptr, 1);
    ASSERT_NE(n->buffer, nullptr);
    EXPECT_EQ(n->buffer[0], 0x40000000);
    for (int i = 1; i < 64; i++)
        ASSERT_EQ(n->buffer[i], -0x40000000) << i;
    vemo_destroy_synth(s);
}

// A negative frequency runs the wave backwards: the mirror of the positive.
TEST_F(SynthGraphTest, NegativeFrequenciesRunBackwards)
{
    // The same sine at +441 and -441 Hz with three voices. Each pair of samples must sum to within
    // 2. The peak check keeps two all-zero signals from passing.
    std::vector<int32_t> signal[2];
    for (int k = 0; k < 2; k++) {
        vemo_synth *s = sine_synth(4000);
        s->nodes[0].params[0].base = (k ? -441 : 441) * VEMO_FIX_ONE;
        s->nodes[0].voices = 3;
        vemo_synth_generate(s, nullptr, 1);
        ASSERT_NE(s->nodes[0].buffer, nullptr);
        signal[k].assign(s->nodes[0].buffer, s->nodes[0].buffer + 4000);
        vemo_destroy_synth(s);
    }
    int32_t peak = 0;
    for (int i = 0; i < 4000; i++) {
        // Rounding towards minus infinity may leave the mirror one step off.
        ASSERT_LE(std::abs(signal[0][i] + signal[1][i]), 2) << i;
        peak = std::max(peak, std::abs(signal[0][i]));
    }
    EXPECT_GT(peak, 0x7000);
}

// Reseeding with 1234 and drawing once must give the value drawn after the first render, so
// rendering never consumes the global generator. The same synth seed repeats the sound, and a new
// seed changes it.
TEST_F(SynthGraphTest, NoiseFollowsTheSeedAndLeavesTheGeneratorAlone)
{
    vemo_synth *s = sine_synth(2000);
    s->nodes[0].type = VEMO_SYNTH_NOISE;
    s->nodes[0].params[0].base = 3000 << 16;
    s->seed = 5;
    vemo_srand(1234);
    vemo_synth_generate(s, nullptr, 0);
    int after = vemo_rand();
    std::vector<int16_t> first = samples_of(s->sound);
    vemo_srand(1234);
    EXPECT_EQ(vemo_rand(), after);
    vemo_synth_generate(s, nullptr, 0);
    EXPECT_EQ(samples_of(s->sound), first);
    s->seed = 6;
    vemo_synth_generate(s, nullptr, 0);
    EXPECT_NE(samples_of(s->sound), first);
    vemo_destroy_synth(s);
}

// Node 0's amplitude is multiplied by node 1, which passes node 0 with base 0x4000 (a quarter in
// 16.16), so the two nodes feed each other. Node 2 plays node 1 back at base 0x8000. When a sound
// is given, the render goes there and s->sound stays null. The generating flag must be cleared
// afterwards.
TEST_F(SynthGraphTest, AGraphWithALoopRendersAndEnds)
{
    // Nodes 0 and 1 modulate each other; node 2 plays node 1 back at half
    // speed; the given sound receives it.
    vemo_synth *s = sine_synth(1024);
    s->nodes[0].params[1] = {VEMO_FIX_ONE, 0, 1, VEMO_SYNTH_MOD_MUL};
    s->nodes[1].kind = VEMO_SYNTH_FILTER;
    s->nodes[1].type = VEMO_SYNTH_PASS;
    s->nodes[1].params[0] = {0, 0, 0, VEMO_SYNTH_MOD_ADD};
    s->nodes[1].params[1].base = 0x4000;
    s->nodes[2].kind = VEMO_SYNTH_GENERATOR;
    s->nodes[2].type = VEMO_SYNTH_PLAYBACK;
    s->nodes[2].input2 = 1;
    s->nodes[2].params[0].base = 0x8000;
    s->nodes[2].params[1].base = VEMO_FIX_ONE;
    vemo_sound *given = vemo_create_sound(256, 16);
    vemo_synth_generate(s, given, 0);
    EXPECT_EQ(s->output_node, 2);
    EXPECT_EQ(s->sound, nullptr);
    EXPECT_EQ(s->generating, 0);
    vemo_destroy_sound(given);
    vemo_destroy_synth(s);
}
