// The number, string and button functions as carts call them: through the
// header script's wrappers, in frames of a running cart.
#include <string>
#include <vector>

#include "harness.h"
#include "zorbel_machine.h"

namespace
{

using NumApiCart = RunHarness;

TEST_F(NumApiCart, ResultsSeenByCartCode)
{
    // Each line sets one global text from the cart; the texts are compared.
    struct {
        const char *expression, *text;
    } cases[] = {
        {"tostr(1.5, true)", "0x0001.8000"},
        {"tostr(-0.5, true)", "0xffff.8000"},
        {"tostr(nil)", "[nil]"},
        {"tostr()", "[nil]"},
        {"tostr({})", "[table]"},
        {"tostr(12.25)", "12.25"},
        {"tostr(true)", "true"},
        {"tostr(setmetatable({}, {__tostring=function() return 'meta' end}))", "meta"},
        {"sub(tostr(print, true), 1, 9)", "function:"},
        {"tostr(tonum('-0x10'))", "-16"},
        {"tostr(tonum('x'))", "[nil]"},
        {"tostr(pack(tonum('x')).n)", "0"},
        {"tostr(pack(ord('abc', 4)).n)", "0"},
        {"tostr(ord('abc', 3))", "99"},
        {"chr(321)..chr(66)", "AB"},
        {"tostr(flr(-0.5))..' '..tostr(ceil(0.25))..' '..tostr(ceil(32767.5))", "-1 1 -32768"},
        {"tostr(abs(-32768), true)", "0x7fff.ffff"},
        {"tostr(sgn(0))..tostr(min(5))", "10"},
        {"tostr(shr(-8, 1))..' '..tostr(lshr(-8, 1))", "-4 32764"},
        {"tostr(rnd({}))..tostr(rnd({7}))", "[nil]7"},
        {"tostr(t0)", "0"},
    };
    std::string code = "t0=time() results={}\n";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        code += "r" + std::to_string(i) + "=" + cases[i].expression + "\n";
    set_tab(0, code);
    start();
    std::vector<std::string> texts = printed_texts();
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING) << (texts.empty() ? "" : texts[0]);
    frame();
    texts = printed_texts();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(global_string(("r" + std::to_string(i)).c_str()), cases[i].text)
            << cases[i].expression << "  " << (texts.empty() ? "" : texts[0]);
}

TEST_F(NumApiCart, TimeAdvancesWithFrames)
{
    set_tab(0, "t0=time() n=0 function _update() n=n+1 t1=tostr(t(), true) end");
    start();
    frames(3);
    EXPECT_EQ(global_int("t0"), 0);
    EXPECT_EQ(global_int("n"), 3);
    // Three frames of two 60ths: 6 / 60 seconds, truncated.
    EXPECT_EQ(global_string("t1"), "0x0000.1999");
}

TEST_F(NumApiCart, ButtonHeldAtStartCountsOnlyAfterRelease)
{
    set_tab(0, "log='' function _update() log=log..btn()..(btnp(4) and 'p' or '.')..' ' end");
    pstate->button_masks[0] = 0x10;
    start();
    frames(3);
    pstate->button_masks[0] = -1;
    frames(1);
    pstate->button_masks[0] = 0x10;
    frames(2);
    EXPECT_EQ(global_string("log"), "0. 0. 0. 0. 16p 16. ");
}

TEST_F(NumApiCart, BtnpRepeatsInCartFrames)
{
    // Frames of the hold (from 0) with a press: the first, one after the
    // delay, then one every interval.
    struct {
        const char *update;
        int delay, interval;
    } cases[] = {
        {"_update", 15, 4},
        {"_update60", 30, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        set_tab(0, std::string("f=-1 log='' function ") + c.update +
                       "() f=f+1 if btnp(5, 1) then log=log..f..' ' end end");
        pstate->button_masks[1] = 0x20;
        start();
        // The button, held since before the start, is blocked: release it
        // for one frame, then hold it from frame 1 on.
        pstate->button_masks[1] = -1;
        frames(1);
        pstate->button_masks[1] = 0x20;
        frames(50);
        std::string want = "1 ";
        for (int f = c.delay; f < 50; f += c.interval)
            want += std::to_string(f + 1) + " ";
        EXPECT_EQ(global_string("log"), want);
    }
}

} // namespace
