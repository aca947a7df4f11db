// Carts that draw through the graphics functions, run frame by frame as the
// shell runs them: whole frames pinned by their sums, and the draw state across
// frames.
#include "harness.h"
#include "test_draw_support.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

class GfxCart : public RunHarness
{
  protected:
    vemo_pod *font = nullptr;
    void SetUp() override
    {
        RunHarness::SetUp();
        font = load_console_font_source();
        ASSERT_NE(font, nullptr);
        pstate->font_pod = font;
    }
    void TearDown() override
    {
        RunHarness::TearDown();
        vemo_destroy_pod(font);
    }
    void run_cart(const std::string &code, int n)
    {
        set_tab(0, code);
        start();
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING)
            << (printed_texts().empty() ? "" : printed[0].text);
        frames(n);
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING)
            << (printed_texts().empty() ? "" : printed[0].text);
    }
    uint32_t page_hash(int page = 0)
    {
        const vemo_bitmap *b = pstate->display_pages[page];
        uint32_t h = 2166136261u;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                h = (h ^ b->rows[y][x]) * 16777619u;
        return h;
    }
};

const char *scene_cart = R"(
function _init()
 for y=0,7 do for x=0,7 do sset(8+x,y,(x+y)%16) end end
 mset(0,0,1) mset(1,0,1) fset(1,0,true)
 t=0
end
function _update() t+=1 end
function _draw()
 cls(1)
 for i=0,15 do rectfill(i*8,0,i*8+7,7,i) end
 circfill(64,64,20,8)
 fillp(0x5a5a.8) circfill(64,64,12,0x2c) fillp()
 line(0,127,127,0) line(7) line(0,127,127,0)
 rect(2,10,125,125,9)
 print("zorbel "..t,40,100,10)
 spr(1,10,20) spr(1,20,20,1,1,true) sspr(8,0,8,8,30,20,16,16)
 camera(-4,-4) map(0,0,100,100,2,1,1) camera()
 tline(0,120,127,120,0,0)
 pal(8,12) circ(100,40,6,8) pal()
end
)";

} // namespace

TEST_F(GfxCart, SceneDrawnEachFrame)
{
    run_cart(scene_cart, 3);
    // Frames differ only in the printed count.
    uint32_t third = page_hash();
    EXPECT_EQ(third, 3451070093u);
    frame();
    EXPECT_NE(page_hash(), third);
    const vemo_bitmap *s = pstate->display_pages[0];
    EXPECT_EQ(s->rows[0][8 * 5 + 3], 5);
    EXPECT_EQ(s->rows[64][64] == 0xc || s->rows[64][64] == 8, true);
    EXPECT_EQ(s->rows[40][106], 12);           // circ drawn with colour 8 through pal(8, 12)
    EXPECT_EQ(peek(ZORBEL_REG_PEN_COLOUR), 8); // the pen keeps the last colour argument
}

TEST_F(GfxCart, DrawStateLastsAcrossFrames)
{
    run_cart("function _draw() cls() color(9) print('a') end\n"
             "function _update() end\n",
             1);
    // The cursor moves down a line each frame and cls brings it back.
    EXPECT_EQ(peek(ZORBEL_REG_CURSOR_Y), 6);
    EXPECT_EQ(peek(ZORBEL_REG_PEN_COLOUR), 9);
    EXPECT_EQ(pstate->display_pages[0]->rows[2][1] != 0, true);
    frames(2);
    EXPECT_EQ(peek(ZORBEL_REG_CURSOR_Y), 6);
}

TEST_F(GfxCart, ConsoleStyleScrollingOverFrames)
{
    // One line a frame without cls: from the 21st line on the screen scrolls.
    run_cart("function _init() cls(2) n=0 end\n"
             "function _update() end\n"
             "function _draw() n+=1 print('line '..n, 8+n%8) "
             "clip(0,0,64,128) rectfill(60,0,63,127,n%16) clip() end\n",
             30);
    EXPECT_EQ(peek(ZORBEL_REG_CURSOR_Y), 120);
    EXPECT_EQ(page_hash(), 2241165707u);
}
