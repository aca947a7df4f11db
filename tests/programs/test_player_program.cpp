// The real player program, run as a child process on a cart with -x: what its
// start-up leaves in place is what the cart meets.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/test_podfile_util.h"
#include "test_child.h"
#include "test_files.h"

namespace
{

const char *const player = ZORBEL_BINARY_DIR "/zorbel_dyn";

// A cart in the text form: code, then the sfx and music sections.
std::string text_cart(const std::string &code, const std::string &sound = "")
{
    return "zorbel cartridge // x\nversion 27\n__lua__\n" + code + "\n" + sound;
}

// program -x cart with its own HOME in home.
child_run run_cart(const std::string &program, const TempDir &home, const std::string &cart)
{
    return run_program({"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                        "SDL_AUDIODRIVER=dummy", program, "-x", cart});
}

std::string log_of(const TempDir &home)
{
    return read_file(home.file(".tovandel/zorbel/log.txt"));
}

} // namespace

// Started by the player, sound runs on the console's four channels: an sfx
// without a channel takes channel 0 (its music channel idle), and sfx(-1)
// stops the sfx channels only, so the song plays on.
TEST(PlayerProgram, SfxTakeTheConsoleChannelsAndLeaveTheMusic)
{
    TempDir home;
    std::string notes;
    for (int i = 0; i < 32; i++)
        notes += "18350";
    std::string cart = home.file("channels.zb");
    write_file(cart, text_cart("sfx(0)\n"
                               "printh(stat(16)..' '..stat(17)..' '..stat(18)..' '..stat(19))\n"
                               "music(0)\n"
                               "sfx(-1)\n"
                               "printh(stat(24))\n",
                               "__sfx__\n00100000" + notes + "\n__music__\n00 00414243\n"));
    child_run run = run_cart(player, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n0 -1 -1 -1\n0\n") << log_of(home);
}

// A bundle that also holds a model, an animation, a synth, voxmaps and a
// material reads whole: the player starts and runs the cart as with its own.
// The player reads data.pod beside itself, so it runs from a copy.
TEST(PlayerProgram, ABundleWithEveryItemTypeStartsAndRuns)
{
    TempDir home, program_dir;
    std::string bundle = read_file(ZORBEL_BINARY_DIR "/data.pod");
    ASSERT_FALSE(bundle.empty());
    for (const LaterChunk &c : later_chunks())
        bundle += c.bytes;
    write_file(program_dir.file("data.pod"), bundle);
    std::string program = program_dir.file("zorbel_dyn");
    std::filesystem::copy_file(player, program);

    std::string cart = home.file("ran.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_cart(program, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    std::string log = log_of(home);
    EXPECT_NE(log.find("vemo_load_pod: " + program_dir.file("data.pod") + " ok"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find("chunk skipped"), std::string::npos) << log;
}

// Headless, the player counts as the active window, so each drop from 60 to
// 30 frames within two seconds of the last backs off one level more: a cart
// that stalls the host only while it runs at 60 sees stat(10) climb by one
// at each drop.
TEST(PlayerProgram, RepeatedRateDropsBackOffOneLevelEach)
{
    TempDir home;
    std::string cart = home.file("rate.zb");
    write_file(cart, text_cart("level, frames = 0, 0\n"
                               "function _update60()\n"
                               " frames += 1\n"
                               " if stat(7) == 60 then\n"
                               "  for i = 1, 300 do printh('stall', 'stall.txt') end\n"
                               " end\n"
                               " if stat(10) ~= level then level = stat(10) printh(level) end\n"
                               " if level == 5 or frames > 1200 then stop() end\n"
                               "end\n"));
    child_run run = run_cart(player, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n1\n2\n3\n4\n5\n") << log_of(home);
}
