// Carts run by the real player with -x: what a cart finds on its screen after
// the machine has done something for it.
#include <string>

#include "player_child.h"
#include "shell_fixture.h"
#include "test_files.h"

using PlayerCart = ShellTest;

namespace
{

// The pattern the cart below paints over the whole screen.
int pattern(int x, int y)
{
    return (x + 3 * y) % 16;
}

} // namespace

// A line feed at the bottom of the screen moves rows 6..127 up by six, as
// copies onto the draw target: the clip limits the rows and columns written,
// never the rows read. With clip(0,0,64,64) the rows 64..69 below the clip
// land in rows 58..63, whether the line feed is print's or the console's
// (mkdir() without a name prints its usage line). The screen is read back
// through memory, which the clip does not hide.
TEST_F(PlayerCart, ALineFeedScrollsRowsFromOutsideTheClip)
{
    std::string row58;
    for (int i = 0; i < 32; i++)
        row58 += std::to_string(pattern(2 * i, 64) + 16 * pattern(2 * i + 1, 64)) + ",";
    for (const char *line_feed : {"print('x')", "mkdir()"}) {
        SCOPED_TRACE(line_feed);
        std::string cart = dir_.file("scroll.zb");
        write_file(cart, std::string("zorbel cartridge // x\nversion 27\n__lua__\n"
                                     "function pat(x,y) return (x+3*y)%16 end\n"
                                     "for y=0,127 do for i=0,63 do\n"
                                     " poke(0x6000+y*64+i,pat(2*i,y)+16*pat(2*i+1,y))\n"
                                     "end end\n"
                                     "clip(0,0,64,64) cursor(0,120)\n") +
                             line_feed +
                             "\n"
                             "row=''\n"
                             "for i=0,31 do row=row..peek(0x6000+58*64+i)..',' end\n"
                             "printh(row)\n"
                             "bad=0\n"
                             "for y=0,127 do for x=0,127 do\n"
                             " b=peek(0x6000+y*64+flr(x/2))\n"
                             " if x%2==1 then p=flr(b/16) else p=b%16 end\n"
                             " want=pat(x,y)\n"
                             " if x<64 and y<64 then want=pat(x,y+6) end\n"
                             " if p~=want then bad=bad+1 end\n"
                             "end end\n"
                             "printh(bad)\n");
        child_run run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        // under -x the console's line is standard output too
        std::string usage = std::string(line_feed) == "mkdir()" ? "mkdir [name]\n" : "";
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + usage + row58 + "\n0\n") << log_text();
    }
}
