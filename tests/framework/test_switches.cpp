/*
 * Checks how vemo_process_arguments turns command-line words into fields of the global cconfig.
 * Each table case zeroes cconfig, passes one word list through run_switches, then reads each
 * expected field through an Expect pointer and compares its value. The cases cover clamped values,
 * a switch left waiting for its value, stops at shell redirection words, draw_rect's comma lists
 * and the rule that export or exec runs headless. TextValues covers the two path fields and shows
 * that fewer than two arguments change nothing.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_config.h"
#include "vemo_main.h"
#include "vemo_path.h"

namespace
{

// Pairs a pointer into cconfig with the value that field must hold after a case; the pointers stay
// valid across cases because cconfig is cleared in place, not replaced.
struct Expect {
    int32_t *field;
    int32_t value;
};

// Takes args by value so the program name can be inserted and the strings handed out as writable
// char pointers without touching the caller's table.
void run_switches(std::vector<std::string> args)
{
    // Fills argv[0] as main would, so {"-sound", "0"} reaches the parser as argc 3 and the first
    // switch is argv[1].
    args.insert(args.begin(), "zorbel");
    std::vector<char *> argv;
    // &a[0] gives a writable pointer into each string; they stay valid because args is not resized
    // after this loop.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    vemo_process_arguments((int)argv.size(), argv.data());
}

} // namespace

TEST(Switches, Table)
{
    // A reference to the global, so every &c.field in the table points straight into cconfig.
    vemo_config &c = cconfig;
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<Expect> expect;
    };
    // Each case names a field and its value after parsing from zero. For example "-width -foo 640"
    // gives width 640 because the unknown switch leaves width waiting for a number, and
    // "-draw_rect 10,20" fills the two missing parts with 4096. An expected 0 usually means the
    // field was left alone: "-exports" and "-execute" must not count as export or exec, and ">",
    // "|" and "&x" end parsing before the words after them.
    const Case cases[] = {
        {"sound sets the sound volume", {"-sound", "0"}, {{&c.sound_volume, 0}}},
        {"sound_volume matches sound too", {"-sound_volume", "0"}, {{&c.sound_volume, 0}}},
        {"music", {"-music", "128"}, {{&c.music_volume, 128}}},
        {"shell switch beginning with display", {"-displays_x", "2"}, {{&c.display, 2}}},
        {"unknown switch keeps width pending",
         {"-width", "-foo", "640"},
         {{&c.window_size[0], 640}}},
        {"no negative values", {"-window_x", "-1", "5"}, {{&c.window_position[0], 5}}},
        {"x turns on headless, value ignored",
         {"-x", "game"},
         {{&c.headless, 1}, {&c.window_size[0], 0}}},
        {"any switch starting with x", {"-xyz"}, {{&c.headless, 1}}},
        {"flag acts at once", {"-framebuffer", "7"}, {{&c.framebuffer, 1}}},
        {"timeout low clamp", {"-timeout", "0"}, {{&c.timeout, 1}}},
        {"timeout high clamp", {"-timeout", "999"}, {{&c.timeout, 240}}},
        {"preblit_scale clamp", {"-preblit_scale", "20"}, {{&c.preblit_scale, 8}}},
        {"draw_rect partly given",
         {"-draw_rect", "10,20"},
         {{&c.draw_rect[0], 10},
          {&c.draw_rect[1], 20},
          {&c.draw_rect[2], 4096},
          {&c.draw_rect[3], 4096}}},
        {"draw_rect in full",
         {"-draw_rect", "1,2,3,4"},
         {{&c.draw_rect[0], 1}, {&c.draw_rect[2], 3}, {&c.draw_rect[3], 4}}},
        {"stop at '>'",
         {"-width", "100", ">", "-height", "50"},
         {{&c.window_size[0], 100}, {&c.window_size[1], 0}}},
        {"stop at '|'", {"|", "-height", "50"}, {{&c.window_size[1], 0}}},
        {"stop at '&'", {"&x", "-headless"}, {{&c.headless, 0}}},
        {"value not a number reads 0", {"-width", "abc"}, {{&c.window_size[0], 0}}},
        {"value with trailing text", {"-height", "480px"}, {{&c.window_size[1], 480}}},
        {"a blank before a value reads 0", {"-window_x", " -50"}, {{&c.window_position[0], 0}}},
        {"a sign before a value reads 0", {"-window_y", "+70"}, {{&c.window_position[1], 0}}},
        {"a blank before a number reads 0", {"-width", " 640"}, {{&c.window_size[0], 0}}},
        {"a number past 32 bits", {"-width", "99999999999"}, {{&c.window_size[0], INT32_MAX}}},
        {"draw_rect's numbers carry a sign",
         {"-draw_rect", "10,-5,+3,4"},
         {{&c.draw_rect[0], 10},
          {&c.draw_rect[1], -5},
          {&c.draw_rect[2], 3},
          {&c.draw_rect[3], 4}}},
        // a value that cannot be read leaves the rectangle as it was
        {"draw_rect's sign stands before digits",
         {"-draw_rect", "10,- 5,3,4"},
         {{&c.draw_rect[0], 0}, {&c.draw_rect[1], 0}, {&c.draw_rect[2], 0}, {&c.draw_rect[3], 0}}},
        {"draw_rect with a blank after a comma",
         {"-draw_rect", "1,2,3,4", "-draw_rect", "0, 20,300,200"},
         {{&c.draw_rect[0], 1}, {&c.draw_rect[1], 2}, {&c.draw_rect[2], 3}, {&c.draw_rect[3], 4}}},
        {"draw_rect with five numbers",
         {"-draw_rect", "1,2,3,4,5"},
         {{&c.draw_rect[0], 0}, {&c.draw_rect[2], 0}}},
        {"draw_rect ending in a comma", {"-draw_rect", "1,2,"}, {{&c.draw_rect[0], 0}}},
        {"draw_rect with text after a number", {"-draw_rect", "1,2px"}, {{&c.draw_rect[0], 0}}},
        // bounded to what a window can be
        {"draw_rect's place past a window",
         {"-draw_rect", "99999999999,-99999999999,300,200"},
         {{&c.draw_rect[0], 32767},
          {&c.draw_rect[1], -32767},
          {&c.draw_rect[2], 300},
          {&c.draw_rect[3], 200}}},
        {"draw_rect's size past a window",
         {"-draw_rect", "0,0,99999999999,-4"},
         {{&c.draw_rect[2], 32767}, {&c.draw_rect[3], 0}}},
        {"sound volume clamped as config.txt's is", {"-sound", "999"}, {{&c.sound_volume, 256}}},
        {"music volume not clamped here", {"-music", "999"}, {{&c.music_volume, 999}}},
        {"software_blitter matches both", {"-software_blitter", "1"}, {{&c.software_blit, 1}}},
        {"plain value without a switch", {"cart.zb", "12"}, {{&c.window_size[0], 0}}},
        {"switch left pending at the end", {"-width"}, {{&c.window_size[0], 0}}},
        {"the pending switch takes one value", {"-width", "1", "2"}, {{&c.window_size[0], 1}}},
        {"application's export takes its own value and runs headless",
         {"-width", "-export", "out.bin"},
         {{&c.window_size[0], 0}, {&c.headless, 1}}},
        {"application's exec runs headless",
         {"-exec", "game", "-width", "7"},
         {{&c.headless, 1}, {&c.window_size[0], 7}}},
        {"export's name is the next word whatever it starts with",
         {"-export", "-width", "5"},
         {{&c.headless, 1}, {&c.window_size[0], 0}}},
        {"export without a name keeps the window", {"-export"}, {{&c.headless, 0}}},
        {"export with an empty name keeps the window", {"-export", "", "game"}, {{&c.headless, 0}}},
        {"export with the longest name kept",
         {"-export", std::string(VEMO_PATH_SIZE - 1, 'n')},
         {{&c.headless, 1}}},
        {"export with a name too long to keep",
         {"-export", std::string(VEMO_PATH_SIZE, 'n')},
         {{&c.headless, 0}}},
        {"export before a redirection has no name", {"-export", ">", "x"}, {{&c.headless, 0}}},
        {"a switch that only begins with export", {"-exports", "game"}, {{&c.headless, 0}}},
        {"a switch that only begins with exec", {"-execute", "game"}, {{&c.headless, 0}}},
        {"log_system_info", {"-log_system_info", "1"}, {{&c.log_system_info, 1}}},
        {"deferred_dealloc", {"-deferred_dealloc", "1"}, {{&c.deferred_dealloc, 1}}},
        {"background sleep after x-test",
         {"-background_sleep_ms", "50"},
         {{&c.background_sleep_ms, 50}, {&c.headless, 0}}},
    };
    for (const Case &k : cases) {
        // Clears every field before each case, so no case sees values left by the one before and
        // an expected 0 means untouched.
        memset(&cconfig, 0, sizeof cconfig);
        run_switches(k.args);
        for (const Expect &e : k.expect)
            EXPECT_EQ(*e.field, e.value) << k.what;
        // Leaves deferred_dealloc at 0 once the loop ends, whatever the last case set; the other
        // fields keep the last case's values.
        cconfig.deferred_dealloc = 0;
    }
}

TEST(Switches, TextValues)
{
    memset(&cconfig, 0, sizeof cconfig);
    // 2000 characters, far longer than either path field, to show how each one treats an over-long
    // value.
    std::string long_path(2000, 'p');
    run_switches({"-home", "/tmp/zb", "-desktop", long_path});
    EXPECT_STREQ(cconfig.home, "/tmp/zb");
    // desktop_path is cut to 1023 characters, whereas an over-long home is refused below and the
    // earlier value kept.
    EXPECT_EQ(strlen(cconfig.desktop_path), 1023u);
    // A per-user folder cut short would be another folder: the one kept
    // stays.
    run_switches({"-home", "/" + long_path});
    // A 2001-character home is refused outright, so "/tmp/zb" from the first call remains.
    EXPECT_STREQ(cconfig.home, "/tmp/zb");
    // So would one that leaves no room for the paths made in it.
    run_switches({"-home", "/" + std::string(1022, 'h')});
    EXPECT_STREQ(cconfig.home, "/tmp/zb");
    run_switches({"-home", "/" + std::string(938, 'h')});
    EXPECT_STREQ(cconfig.home, "/tmp/zb");
    run_switches({"-home", "/" + std::string(937, 'h')});
    EXPECT_EQ(strlen(cconfig.home), 938u);

    // Fewer than two arguments: nothing at all.
    memset(&cconfig, 0, sizeof cconfig);
    char prog[] = "zorbel";
    char *argv[] = {prog, nullptr};
    // argc 1 holds only the program name and argc 0 comes with a null argv; both calls must leave
    // the cleared cconfig as it was.
    vemo_process_arguments(1, argv);
    vemo_process_arguments(0, nullptr);
    EXPECT_EQ(cconfig.headless, 0);
}
