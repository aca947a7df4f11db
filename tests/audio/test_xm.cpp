// Tracker modules: reading, writing, refusing damaged ones, and playing them
// through the mixer.
#include <string>
#include <vector>

#include "../framework/framework_fixture.h"
#include "audio_fixture.h"
#include "vemo_music.h"
#include "vemo_sound.h"
#include "vemo_stream.h"
#include "vemo_xm.h"
#include "vemo_xm_play.h"
#include "xm_bytes.h"

namespace
{

// Reads a module from exactly these bytes (a block of their own size, so a
// read past them is caught).
vemo_xm *load_bytes(const std::string &bytes)
{
    // The stream is closed once the read returns; the caller owns the module, or gets null when
    // the bytes are refused, and each test frees it with vemo_destroy_xm.
    std::vector<uint8_t> block(bytes.begin(), bytes.end());
    vemo_stream *f = vemo_fopen_memory(block.data(), (int)block.size());
    vemo_xm *m = vemo_load_xm_from_file(f);
    vemo_fclose(f);
    return m;
}

// Two channels, two patterns (the second with more rows than are kept) and
// an 8-bit and a looping 16-bit instrument.
XmModule rich_module()
{
    // Song length 3 plays pattern 1, then 0, then 1, with restart at order 1; cells are given as
    // note, instrument, volume, effect, param.
    XmModule m;
    m.channels = 2;
    m.order = {1, 0, 1};
    m.restart = 1;
    m.tempo = 6;
    m.bpm = 140;
    auto &p0 = m.add_pattern(16);
    p0[0][0] = {49, 1, 0x40, 0, 0};
    p0[3][1] = {61, 2, 0, 10, 0x21};
    p0[15][1] = {0, 0, 0, 11, 2};
    // 70 rows, of which ReadsEveryFieldOfTheLayout expects the reader to keep 64, so row 63 is the
    // last checked and row 69 must vanish.
    auto &p1 = m.add_pattern(70);
    p1[63][0] = {25, 2, 0x30, 4, 0x44};
    p1[69][1] = {26, 1, 0, 0, 0}; // past the rows kept
    // Instrument a is 8-bit, so its values are written as byte deltas and must come back scaled by
    // 256.
    XmInstrument a;
    a.name = "eight";
    a.wide = false;
    a.samples = {0, 10, -20, 127, -128};
    a.volume = 40;
    a.finetune = -16;
    a.relative_note = 3;
    // Instrument b loops forward over samples 2 to 4 and carries one extra sample, which the file
    // holds but the reader drops.
    XmInstrument b;
    b.name = "sixteen";
    b.samples = {1000, -1000, 32767, -32768, 5, 6};
    b.loop_type = 1;
    b.loop_start = 2;
    b.loop_length = 3;
    b.extra_samples = 1;
    m.instruments = {a, b};
    return m;
}

// Compares two loaded modules field by field; patterns are compared over their whole fixed-size
// cell arrays, and instruments from slot 1, since slot 0 is the built-in silent one.
void expect_same_module(const vemo_xm *a, const vemo_xm *b)
{
    EXPECT_STREQ(a->name, b->name);
    EXPECT_EQ(a->song_length, b->song_length);
    EXPECT_EQ(a->restart, b->restart);
    EXPECT_EQ(a->channels, b->channels);
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->tempo, b->tempo);
    EXPECT_EQ(a->bpm, b->bpm);
    EXPECT_EQ(0, memcmp(a->order, b->order, sizeof a->order));
    ASSERT_EQ(a->pattern_count, b->pattern_count);
    for (int i = 0; i < a->pattern_count; i++) {
        EXPECT_EQ(a->patterns[i].rows, b->patterns[i].rows) << i;
        EXPECT_EQ(0,
                  memcmp(a->patterns[i].cells, b->patterns[i].cells, sizeof a->patterns[i].cells))
            << i;
    }
    ASSERT_EQ(a->instrument_count, b->instrument_count);
    for (int i = 1; i <= a->instrument_count; i++) {
        const vemo_xm_instrument &x = a->instruments[i], &y = b->instruments[i];
        EXPECT_STREQ(x.name, y.name);
        EXPECT_EQ(0, memcmp(x.volume_env, y.volume_env, sizeof x.volume_env));
        EXPECT_EQ(0, memcmp(x.panning_env, y.panning_env, sizeof x.panning_env));
        EXPECT_EQ(x.volume_points, y.volume_points);
        EXPECT_EQ(x.vibrato_rate, y.vibrato_rate);
        EXPECT_EQ(x.fadeout, y.fadeout);
        const vemo_xm_sample &s = x.sample, &t = y.sample;
        EXPECT_EQ(s.length, t.length);
        EXPECT_EQ(s.loop_start, t.loop_start);
        EXPECT_EQ(s.loop_length, t.loop_length);
        EXPECT_EQ(s.volume, t.volume);
        EXPECT_EQ(s.finetune, t.finetune);
        EXPECT_EQ(s.type, t.type);
        EXPECT_EQ(s.relative_note, t.relative_note);
        EXPECT_STREQ(s.name, t.name);
        // length + 1 samples of two bytes each, so the guard copy after the last sample is
        // compared too.
        EXPECT_EQ(0, memcmp(s.data, t.data, (size_t)(s.length + 1) * 2)) << i;
    }
}

} // namespace

TEST(XmFile, ReadsEveryFieldOfTheLayout)
{
    // Both cell encodings must give the same module: packed cells led by a mask byte, and plain
    // five-byte cells.
    for (bool masks : {true, false}) {
        XmModule src = rich_module();
        src.masks = masks;
        vemo_xm *m = load_bytes(xm_bytes(src));
        ASSERT_NE(m, nullptr) << masks;
        EXPECT_STREQ(m->name, "test module");
        EXPECT_EQ(m->song_length, 3);
        EXPECT_EQ(m->restart, 1);
        EXPECT_EQ(m->channels, 2);
        EXPECT_EQ(m->tempo, 6);
        EXPECT_EQ(m->bpm, 140);
        EXPECT_EQ(m->order[0], 1);
        EXPECT_EQ(m->order[2], 1);
        ASSERT_EQ(m->pattern_count, 2);
        EXPECT_EQ(m->patterns[0].rows, 16);
        EXPECT_EQ(m->patterns[1].rows, 64); // only 64 rows are kept
        const uint8_t want0[5] = {61, 2, 0, 10, 0x21};
        EXPECT_EQ(0, memcmp(m->patterns[0].cells[3][1], want0, 5));
        const uint8_t want1[5] = {25, 2, 0x30, 4, 0x44};
        EXPECT_EQ(0, memcmp(m->patterns[1].cells[63][0], want1, 5));
        // An empty cell reads back as note 0.
        EXPECT_EQ(m->patterns[0].cells[4][1][0], 0);

        // Slot 0 is the built-in silent instrument.
        ASSERT_EQ(m->instrument_count, 2);
        EXPECT_EQ(m->instruments[0].sample.length, 1024);
        EXPECT_EQ(m->instruments[0].sample.data[500], 0);

        const vemo_xm_instrument &a = m->instruments[1];
        EXPECT_STREQ(a.name, "eight");
        // xm_bytes writes the envelope words 0 to 47, volume first, as (x, y) pairs: volume point
        // 1 starts at word 2, and panning point 0 is words 24 and 25.
        EXPECT_EQ(a.volume_env[1][0], 2);
        EXPECT_EQ(a.panning_env[0][1], 25);
        // The 14 bytes after the envelopes are 1 to 14: the first is the volume point count and
        // the last the vibrato rate.
        EXPECT_EQ(a.volume_points, 1);
        EXPECT_EQ(a.vibrato_rate, 14);
        EXPECT_EQ(a.fadeout, 300);
        EXPECT_EQ(a.sample.finetune, -16);
        EXPECT_EQ(a.sample.relative_note, 3);
        EXPECT_EQ(a.sample.volume, 40);
        // 8-bit deltas become 16-bit samples; a guard copy of the first follows.
        ASSERT_EQ(a.sample.length, 5);
        const int16_t eight[6] = {0, 10 * 256, -20 * 256, 127 * 256, -128 * 256, 0};
        EXPECT_EQ(0, memcmp(a.sample.data, eight, sizeof eight));

        const vemo_xm_sample &b = m->instruments[2].sample;
        ASSERT_EQ(b.length, 6); // bytes halved to samples
        EXPECT_EQ(b.loop_start, 2);
        EXPECT_EQ(b.loop_length, 3);
        EXPECT_EQ(b.data[2], 32767);
        EXPECT_EQ(b.data[3], -32768);
        // data[6] is the guard copy of data[0], placed after the six samples.
        EXPECT_EQ(b.data[6], 1000);
        vemo_destroy_xm(m);
    }
}

TEST(XmFile, SavedModulesReadBackTheSame)
{
    vemo_xm *m = load_bytes(xm_bytes(rich_module()));
    ASSERT_NE(m, nullptr);
    TempDir dir;
    std::string path = dir.file("song.xm");
    ASSERT_EQ(vemo_save_xm(m, path.c_str()), 0);
    std::string bytes = read_file(path);
    // The signature fills the first 17 bytes, and byte 37 (17 + a 20-byte name) is the 0x1a
    // marker.
    EXPECT_EQ(bytes.compare(0, 17, "Extended Module: "), 0);
    EXPECT_EQ(bytes[37], 0x1a);
    vemo_xm *back = vemo_load_xm(path.c_str());
    ASSERT_NE(back, nullptr);
    expect_same_module(m, back);
    // A second save of what was read is byte for byte the first.
    ASSERT_EQ(vemo_save_xm(back, path.c_str()), 0);
    EXPECT_EQ(read_file(path), bytes);
    vemo_destroy_xm(back);
    vemo_destroy_xm(m);
}

TEST(XmFile, AFailedSaveReportsItAndLeavesNothing)
{
    vemo_xm *m = vemo_create_xm();
    LogCapture log;
    // A folder that cannot be opened makes the save return 1 and log a line naming vemo_save_xm; a
    // null stream also gives 1.
    EXPECT_EQ(vemo_save_xm(m, "/nonexistent-folder/song.xm"), 1);
    EXPECT_NE(log.text().find("vemo_save_xm"), std::string::npos);
    EXPECT_EQ(vemo_save_xm_to_file(m, nullptr), 1);
    vemo_destroy_xm(m);
}

TEST(XmFile, EveryCutShortModuleIsRefusedWithALogLine)
{
    std::string good = xm_bytes(rich_module());
    // Every length from 0 (an empty input) to 399 is tried, then every seventh; n stays below the
    // full size, so each input tried is cut short.
    for (size_t n = 0; n < good.size(); n += (n < 400 ? 1 : 7)) {
        LogCapture log;
        vemo_xm *m = load_bytes(good.substr(0, n));
        EXPECT_EQ(m, nullptr) << n;
        EXPECT_NE(log.text().find("vemo_load_xm"), std::string::npos) << n;
        vemo_destroy_xm(m);
    }
}

TEST(XmFile, DamagedModulesAreRefused)
{
    struct Case {
        const char *what;
        void (*damage)(XmModule &m);
        const char *log;
    };
    // Each case damages one field of a good module and names a piece of the log line the refusal
    // must write.
    const Case cases[] = {
        {"nine channels", [](XmModule &m) { m.channels = 9; }, "9 channels"},
        {"tempo 0", [](XmModule &m) { m.tempo = 0; }, "bad header"},
        {"bpm 0", [](XmModule &m) { m.bpm = 0; }, "bad header"},
        {"300 orders", [](XmModule &m) { m.order.assign(300, 0); }, "bad header"},
        {"257 rows", [](XmModule &m) { m.add_pattern(257); }, "too many rows"},
        {"17 samples", [](XmModule &m) { m.instruments[0].extra_samples = 16; },
         "too many samples"},
    };
    for (const Case &c : cases) {
        XmModule src = rich_module();
        c.damage(src);
        LogCapture log;
        vemo_xm *m = load_bytes(xm_bytes(src));
        // 300 orders works because xm_bytes writes the count as given while the order table holds
        // only 256 entries; extra_samples 16 gives the first instrument 17 samples.
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(log.text().find(c.log), std::string::npos) << c.what << ": " << log.text();
        vemo_destroy_xm(m);
    }

    // A sample that states more bytes than the file holds.
    std::string bytes = xm_bytes(rich_module());
    XmModule one;
    one.add_pattern(1);
    one.instruments.push_back(XmInstrument{});
    one.instruments[0].samples = {1, 2};
    std::string small = xm_bytes(one);
    // The file ends with its only sample header (40 bytes) and two 16-bit deltas (4 bytes), so
    // this is the header's start, where the length field comes first.
    size_t at = small.size() - 4 - 40; // the sample header's length field
    // Setting the length's third byte makes it 0x7f0004 bytes instead of 4, far past the end of
    // the file.
    small[at + 2] = 0x7f;
    EXPECT_EQ(load_bytes(small), nullptr);

    LogCapture log;
    // A path that cannot be opened logs could not open; a null stream just returns null.
    EXPECT_EQ(vemo_load_xm("/nonexistent-folder/song.xm"), nullptr);
    EXPECT_NE(log.text().find("could not open"), std::string::npos);
    EXPECT_EQ(vemo_load_xm_from_file(nullptr), nullptr);
}

TEST(XmFile, AnOddPatternHeaderIsLoggedAndReadingGoesOn)
{
    XmModule src = rich_module();
    // Pattern headers state 12 bytes while the writer still writes 9; the reader must warn yet
    // read the cells in place, as the check of row 3 shows.
    src.pattern_header = 12;
    LogCapture log;
    vemo_xm *m = load_bytes(xm_bytes(src));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(log.text().find("** vemo_load_xm warning: pattern reader failure!\n"),
              std::string::npos);
    EXPECT_EQ(m->patterns[0].cells[3][1][0], 61);
    vemo_destroy_xm(m);
}

// ---- Playing ---------------------------------------------------------------

namespace
{

// 22050 x 2.5 / 125 = 441, since a tick lasts 2.5 / BPM seconds.
const int kTick = 441; // samples a tick at 125 BPM and 22050 Hz

// One channel, one instrument whose looping sample holds `value` throughout.
XmModule steady_module(int value, int note = 49)
{
    // The defaults leave one channel, tempo 1 (one tick a row) and 125 BPM, so each row lasts one
    // kTick.
    XmModule m;
    auto &p = m.add_pattern(64);
    p[0][0] = {note, 1, 0, 0, 0};
    XmInstrument ins;
    // 64 equal values looped end to end keep the output constant for as long as the note sounds.
    ins.samples.assign(64, value);
    ins.loop_type = 1;
    ins.loop_length = 64;
    m.instruments = {ins};
    return m;
}

class XmPlayTest : public AudioTest
{
  protected:
    // Created on the first load and reused by later loads in the same test, so a load can replace
    // a module that is playing; TearDown destroys it.
    vemo_music *music = nullptr;

    void TearDown() override
    {
        vemo_destroy_music(music);
        AudioTest::TearDown();
    }

    void load(const XmModule &src)
    {
        if (!music)
            music = vemo_create_music();
        std::string bytes = xm_bytes(src);
        std::vector<uint8_t> block(bytes.begin(), bytes.end());
        vemo_stream *f = vemo_fopen_memory(block.data(), (int)block.size());
        ASSERT_EQ(cmusic_load_from_file(music, f), 0);
        vemo_fclose(f);
    }
};

} // namespace

TEST_F(XmPlayTest, ANotePlaysInTheMixAtItsVolume)
{
    load(steady_module(12000));
    EXPECT_EQ(vemo_music_is_playing(), 0);
    EXPECT_EQ(mix(256)[100], 0);
    cmusic_play(music, 0, 0);
    EXPECT_EQ(vemo_get_current_music(), music);
    EXPECT_EQ(vemo_music_is_playing(), 1);
    // Full volume, divided by 3 for the channel sum.
    std::vector<int16_t> out = mix(1024);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1023], 4000);

    // Music volume 128 halves the module's output here: 4000 becomes 2000.
    vemo_set_music_volume(128);
    EXPECT_EQ(mix(16)[5], 2000);
    cconfig.sound_volume = 128; // the module is added after the sound volume
    EXPECT_EQ(mix(16)[5], 2000);

    // disable_music stops the module, and the mix goes silent at once.
    disable_music(nullptr);
    EXPECT_EQ(vemo_music_is_playing(), 0);
    EXPECT_EQ(mix(64)[10], 0);
}

TEST_F(XmPlayTest, TheNoteSetsThePlaybackStep)
{
    // C-4 steps through the sample at 8363 Hz; an octave up, twice as fast.
    EXPECT_NEAR(get_delta(48 * 256, 0, 22050) / 16777216.0, 8363.0 / 22050, 1e-6);
    // Pitch is in 1/256 semitones (48 * 256 is C-4, sounded by note 49) and the step has 24
    // fraction bits, hence the division by 16777216 above; 60 * 256 is an octave up, so the step
    // doubles.
    EXPECT_NEAR((double)get_delta(60 * 256, 0, 22050) / get_delta(48 * 256, 0, 22050), 2.0, 1e-6);
    // A positive finetune raises the step.
    EXPECT_GT(get_delta(48 * 256, 10, 22050), get_delta(48 * 256, 0, 22050));

    // A ramp that does not loop: at C-5 the channel stops after about
    // length / (2 x 8363 / 22050) samples.
    XmModule m = steady_module(0, 61);
    // Loop type 0 lets the channel end at the last sample.
    m.instruments[0].loop_type = 0;
    m.instruments[0].samples.clear();
    // A ramp 0, 100, ..., 29900, so output later in the note is larger.
    for (int i = 0; i < 300; i++)
        m.instruments[0].samples.push_back(i * 100);
    load(m);
    cmusic_play(music, 0, 0);
    std::vector<int16_t> out = mix(500);
    int last = 0;
    for (int i = 0; i < 500; i++)
        if (out[i])
            last = i;
    // Note 61 is C-5, a step of 2 x 8363 / 22050, about 0.7585; in integer arithmetic 300 x 22050
    // / 16726 = 395, and the last nonzero output must lie within 2 of it.
    EXPECT_NEAR(last, 300 * 22050 / (2 * 8363), 2);
    EXPECT_GT(out[100], out[50]); // it climbs the ramp
    // The channel reports it stopped once its sample ran out.
    EXPECT_EQ(ps0.channels[0].playing, 0);
}

TEST_F(XmPlayTest, FadesAndStopsReachTheModule)
{
    load(steady_module(12000));
    cmusic_play(music, 0, 0);
    // After this stop the player's flag is clear and the mix is silent at once.
    cmusic_stop(0, 0);
    EXPECT_EQ(ps0.playing, 0);
    EXPECT_EQ(vemo_music_is_playing(), 0);
    EXPECT_EQ(mix(64)[10], 0);

    // A fade-in starts at the current level: silent at first.
    vemo_fake()->ticks = 1000;
    cmusic_play(music, 1000, 0);
    EXPECT_EQ(vemo_music_get_fading_state(), 1);
    EXPECT_EQ(mix(64)[10], 0);
    // Fake clock ticks drive the fade: the 1000 ms fade-in began at 1000, so at 1500 it is half
    // way and 4000 becomes about 2000.
    vemo_fake()->ticks = 1500;
    vemo_update_music_fading();
    int half = mix(64)[10];
    EXPECT_NEAR(half, 2000, 10);

    // A module replaced while it plays is stopped first.
    load(steady_module(3000));
    // Loading over a playing module leaves the player with no module and a silent mix.
    EXPECT_EQ(ps0.module, nullptr);
    EXPECT_EQ(mix(64)[10], 0);
}

TEST_F(XmPlayTest, RowsAndPositionJumps)
{
    struct Case {
        const char *what;
        int effect, param; // on row 0 of the first pattern played
        int start_order, rows_played;
        int order_pos, row;
    };
    // Three 64-row patterns at orders 0, 1, 2 with restart 1 and tempo 1, so each mix(kTick) plays
    // one row; effect 11 jumps to the order in its param, and param 9, past the three orders, goes
    // to restart order 1.
    const Case cases[] = {
        {"no effect: the next row", 0, 0, 0, 1, 0, 1},
        {"a pattern's end moves to the next order", 0, 0, 0, 64, 1, 0},
        {"position jump", 11, 2, 0, 1, 2, 0},
        {"position jump back", 11, 0, 2, 1, 0, 0},
        {"jump past the song: restart position", 11, 9, 0, 1, 1, 0},
        {"the song's end: restart position", 0, 0, 2, 64, 1, 0},
        {"pattern break is not honoured", 13, 0, 0, 1, 0, 1},
        {"start order clamped to the song", 0, 0, 7, 1, 2, 1},
    };
    for (const Case &c : cases) {
        XmModule m;
        m.order = {0, 1, 2};
        m.restart = 1;
        for (int p = 0; p < 3; p++)
            m.add_pattern(64);
        // Mirrors the player's clamp of a start order past the song to the last order, 2, so the
        // effect lands in the pattern actually played; pattern index equals order index here.
        int first = c.start_order > 2 ? 2 : c.start_order;
        m.patterns[(size_t)first][0][0] = {0, 0, 0, c.effect, c.param};
        load(m);
        cmusic_play(music, 0, c.start_order);
        for (int r = 0; r < c.rows_played; r++)
            mix(kTick);
        // Pattern break (13) leaves play on the next row, as a row with no effect would.
        EXPECT_EQ(ps0.order_pos, c.order_pos) << c.what;
        EXPECT_EQ(ps0.row, c.row) << c.what;
    }
}

TEST_F(XmPlayTest, TickEffectsMovePitchAndVolume)
{
    // C-4 in 1/256 semitones, as note 49 in the cells sounds it.
    const int c4 = 48 * 256;
    struct Case {
        const char *what;
        XmCell row0, row1;
        int ticks; // played, of a 4-tick row
        int pitch, volume;
        int delta_pitch; // the pitch the last tick sounded
    };
    // Tempo 4, and slides act on ticks 1 to 3 of a row: portamento 5 moves 80 a tick, so 4 ticks
    // give 3 x 80, and 6 ticks give row 0's three slides plus row 1's first with the kept speed.
    // Volume slide 0x03 drops 3 a tick, 9 in all; volume column 0x20 starts at 16 and slide 0x20
    // adds 2 a tick. Arpeggio 0x47 sounds the note, +4 and +7 on ticks 0, 1, 2; note 50 is the
    // portamento target 256 above c4.
    const Case cases[] = {
        {"portamento up", {49, 1, 0, 1, 5}, {}, 4, c4 + 3 * 80, 64, c4 + 3 * 80},
        {"portamento down", {49, 1, 0, 2, 5}, {}, 3, c4 - 2 * 80, 64, c4 - 2 * 80},
        {"portamento remembers its speed",
         {49, 1, 0, 1, 5},
         {0, 0, 0, 1, 0},
         6,
         c4 + 4 * 80,
         64,
         c4 + 4 * 80},
        {"tone portamento stops at its note",
         {49, 1, 0, 0, 0},
         {50, 0, 0, 3, 0x20},
         8,
         c4 + 256,
         64,
         c4 + 256},
        {"volume slide down", {49, 1, 0, 10, 0x03}, {}, 4, c4, 64 - 9, c4},
        {"volume slide up from the volume column", {49, 1, 0x20, 10, 0x20}, {}, 4, c4, 16 + 6, c4},
        {"arpeggio second step", {49, 1, 0, 0, 0x47}, {}, 2, c4, 64, c4 + 4 * 256},
        {"arpeggio third step", {49, 1, 0, 0, 0x47}, {}, 3, c4, 64, c4 + 7 * 256},
        {"vibrato leaves the note", {49, 1, 0, 4, 0x8f}, {}, 4, c4, 64, -1},
    };
    for (const Case &c : cases) {
        XmModule m = steady_module(1000);
        m.tempo = 4;
        m.patterns[0][0][0] = c.row0;
        m.patterns[0][1][0] = c.row1;
        load(m);
        cmusic_play(music, 0, 0);
        mix(kTick * c.ticks);
        const vemo_xm_channel &ch = ps0.channels[0];
        EXPECT_EQ(ch.pitch, c.pitch) << c.what;
        EXPECT_EQ(ch.volume, c.volume) << c.what;
        // delta_pitch -1 only asks that vibrato moved the step off the plain note while the stored
        // pitch stays c4.
        if (c.delta_pitch >= 0)
            EXPECT_EQ(ch.delta, get_delta(c.delta_pitch, 0, 22050)) << c.what;
        else
            EXPECT_NE(ch.delta, get_delta(c4, 0, 22050)) << c.what;
    }
}

TEST_F(XmPlayTest, ANoteOffSilencesTheChannel)
{
    XmModule m = steady_module(6000);
    // Row 0 plays at 6000 / 3 = 2000 up to its last sample; the note-off on row 1 silences the
    // first sample of the next tick.
    m.patterns[0][1][0] = {VEMO_XM_NOTE_OFF, 0, 0, 0, 0};
    load(m);
    cmusic_play(music, 0, 0);
    EXPECT_EQ(mix(kTick)[kTick - 1], 2000);
    EXPECT_EQ(mix(kTick)[0], 0);
}

TEST(XmRender, TheWholeSongRendersIntoASound)
{
    XmModule src = steady_module(3000);
    // Two orders of the same 64-row pattern at tempo 6: 2 x 64 rows x 6 ticks x 441 samples =
    // 338688.
    src.order = {0, 0};
    src.tempo = 6;
    vemo_xm *m = load_bytes(xm_bytes(src));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(vemo_calculate_xm_length(m), 2 * 441 * 6 * 64);
    vemo_xm *empty = vemo_create_xm();
    EXPECT_EQ(vemo_calculate_xm_length(empty), 0);
    vemo_destroy_xm(empty);

    int total = vemo_calculate_xm_length(m);
    // 100 samples past the song show where rendering stops: output is 3000 / 3 = 1000 throughout
    // and 0 after it.
    vemo_sound *s = vemo_create_sound(total + 100, 16);
    ASSERT_NE(s, nullptr);
    vemo_mix_xm(m, s);
    const int16_t *v = (const int16_t *)s->samples;
    EXPECT_EQ(v[0], 1000);
    EXPECT_EQ(v[total - 1], 1000);
    EXPECT_EQ(v[total], 0); // nothing past the song's length
    vemo_destroy_sound(s);
    vemo_destroy_xm(m);
}
