// The real player running carts that eat memory until none is left: each run
// ends as a stop does, with "out of memory" on standard output, a clean exit
// and the shutdown saves, whatever path the memory error took.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell_fixture.h"
#include "test_child.h"

namespace
{

// The integer part of a cart-data word as the file keeps it, or -1.
int saved_word(const std::string &file, int word)
{
    std::string text = read_file(file);
    size_t at = (size_t)word / 8 * 65 + (size_t)word % 8 * 8;
    if (text.size() < at + 8)
        return -1;
    return (int)(std::strtoul(text.substr(at, 8).c_str(), nullptr, 16) >> 16);
}

// The last number the cart wrote on standard output before the report.
int last_number(const std::string &out)
{
    size_t end = out.find("out of memory");
    if (end == std::string::npos)
        return -1;
    int last = -1;
    size_t at = 0;
    while (at < end) {
        size_t eol = out.find('\n', at);
        std::string line = out.substr(at, eol - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            last = std::atoi(line.c_str());
        at = eol + 1;
    }
    return last;
}

// The real player on cart with -x, as the shell runs it: a player killed by
// a signal exits with 128 and the signal's number.
child_run run_cart(const std::string &home, const std::string &cart)
{
    return run_shell("HOME='" + home +
                     "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 '" ZORBEL_BINARY_DIR
                     "/zorbel_dyn' -x '" +
                     cart + "' 2>/dev/null");
}

} // namespace

using OutOfMemory = ShellTest;

TEST_F(OutOfMemory, StringBombsStopThePlayerCleanlyAndKeepTheCartData)
{
    // Each cart writes a counter to its cart data and to standard output just
    // before it asks for more: the saved word must be the last one printed.
    // Each holds what it made, long strings the console's count charges
    // nothing for, until the host cap refuses.
    const struct {
        const char *name, *code;
    } bombs[] = {
        {"doubling", "cartdata('bomb_doubling') n=0 s='x'\n"
                     "function _update() n+=1 dset(0,n) printh(n) s=s..s end\n"},
        {"forty", "cartdata('bomb_forty') dset(0,40) printh(40)\n"
                  "s='x' for i=1,40 do s=s..s end\n"},
        {"kept", "cartdata('bomb_kept') dset(0,7) printh(7)\n"
                 "t={} n=0 s='x' for i=1,14 do s=s..s end\n"
                 "while true do n+=1 t[n]=s..n end\n"},
    };
    for (const auto &bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        std::string cart = dir_.file(std::string(bomb.name) + ".zb");
        write_file(cart, std::string("zorbel cartridge // x\nversion 27\n__lua__\n") + bomb.code);
        std::remove(config_path().c_str());
        std::remove((user_dir() + "log.txt").c_str());
        child_run run = run_cart(dir_.path(), cart);
        ASSERT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.rfind("RUNNING: " + cart + "\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("\nout of memory\n"), std::string::npos) << run.out;
        int printed = last_number(run.out);
        EXPECT_GT(printed, 0) << run.out;
        EXPECT_EQ(saved_word(user_dir() + "cdata/bomb_" + bomb.name + ".zbd.txt", 0), printed);
        EXPECT_NE(log_text().find("vemo_system_exit"), std::string::npos) << "the full tear-down";
        EXPECT_FALSE(read_file(config_path()).empty()) << "config.txt saved";
    }
}

// A string built a character at a time leaves a copy behind at every step:
// within one frame the copies pass the host cap while the cart holds a few
// KB. They are collected, and the cart runs to its end.
TEST_F(OutOfMemory, AStringBuiltACharacterAtATimeInOneFrameIsNoBomb)
{
    std::string cart = dir_.file("chars.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "function _init() s=\"\" for i=1,24000 do s=s..\"a\" end printh(#s) end\n");
    child_run run = run_cart(dir_.path(), cart);
    ASSERT_TRUE(run.exited) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n24000\n");
}
