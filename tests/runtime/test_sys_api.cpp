// stat, extcmd, program control, the pause menu's items, the stubs and the
// charges of the system functions, as carts call them.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "sys_api_fixture.h"
#include "vemo_sha1.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zorbel_app_refs.h"
#include "zorbel_memmap.h"
#include "zorbel_run.h"
#include "zorbel_runtime_error.h"

namespace
{

using SysStat = SysApi;

// All expressions are evaluated in one run, after menu_rows is 3 and mouse_activity is 5. Indices
// -1, 27 and 200 answer 0; indices 48, 50, 57, 64 and 71 answer nil; indices 49, 58 and 63 answer
// empty strings. stat(37) answers 5 once and then 0, so reading it clears it.
TEST_F(SysStat, NumberedAnswers)
{
    hooks.menu_rows = 3;
    pstate->draw_state.mouse_activity = 5;
    struct {
        const char *expression, *text;
    } cases[] = {
        {"tostr(stat(0.5) == stat(0))", "true"},
        {"tostr(stat(0) > 0 and stat(0) <= 2048)", "true"},
        {"tostr(stat(-1))", "0"},
        {"tostr(stat(27))", "0"},
        {"tostr(stat(200))", "0"},
        {"type(stat(48))..type(stat(50))..type(stat(57))..type(stat(64))..type(stat(71))",
         "nilnilnilnilnil"},
        {"'<'..stat(49)..stat(58)..stat(63)..'>'", "<>"},
        {"tostr(stat(5))", "27"},
        {"stat(12)..' '..stat(13)..' '..stat(14)..' '..stat(15)", "23 47 104 80"},
        {"tostr(stat(7))..' '..stat(8)", "30 30"},
        {"tostr(stat(11))", "1"},
        {"tostr(stat(104))..' '..tostr(stat(110))", "false false"},
        {"type(stat(100))..' '..type(stat(101))", "nil nil"},
        {"'<'..stat(4)..'>'", "<>"},
        {"tostr(stat(16))..' '..stat(20)..' '..stat(24)..' '..stat(25)..' '..stat(26)",
         "-1 -1 -1 -1 -1"},
        {"tostr(stat(37))..' '..stat(37)", "5 0"},
        {"tostr(stat(107))", "0"},
    };
    // The expressions are gathered so that a single eval answers them, and texts[i] pairs with
    // cases[i].
    std::vector<std::string> expressions;
    for (const auto &c : cases)
        expressions.push_back(c.expression);
    std::vector<std::string> texts = eval(expressions);
    for (size_t i = 0; i < expressions.size(); i++)
        EXPECT_EQ(texts[i], cases[i].text) << cases[i].expression;
}

// The second argument to eval is code run before the expressions. stat(80) and stat(81) are
// checked against the UTC year and month from gmtime.
TEST_F(SysStat, ClockAndHashes)
{
    std::vector<std::string> texts =
        eval({"tostr(stat(80))", "tostr(stat(81))", "stat(6)", "stat(106)", "stat(103)"},
             "run_hash = stat(103)");
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    EXPECT_EQ(texts[0], std::to_string(t.tm_year + 1900));
    EXPECT_EQ(texts[1], std::to_string(t.tm_mon + 1));
    // The parameter string comes first and the run hash after it; stat(106) must equal vemo_sha1
    // of exactly this joined text.
    std::string joined = std::string(pstate->param_string) + pstate->run_cart_hash;
    char digest[41];
    vemo_sha1(joined.data(), (int)joined.size(), digest);
    EXPECT_EQ(texts[3], digest);
    EXPECT_EQ(texts[4], pstate->run_cart_hash);
}

// The sound queries: a mix channel, or else the one 4 above it.
TEST_F(SysStat, ChannelQueriesLookPastSoundsNotOfTheCart)
{
    // The hook lambdas capture nothing, so this object is static in order to give them an address
    // they can reach.
    static vemo_sfx foreign;
    // Channel 0 holds a sound that is not the cart's, so stat(16) looks 4 above it, to channel 4
    // with sfx 9, and answers 9. Channels 1 and 3 hold nothing and answer -1. Channel 2 answers 5.
    zorbel_hook.sound.channel_sfx = [](int channel) -> vemo_sfx * {
        switch (channel) {
        case 0:
            return &foreign;
        case 4:
            return &pstate->live_cart->sfx[9];
        case 2:
            return &pstate->live_cart->sfx[5];
        default:
            return nullptr;
        }
    };
    // Only sfx 5 is playing a note (12), so stat(22) for channel 2 answers 12. stat(20) follows
    // channel 0 to channel 4 and answers -1.
    zorbel_hook.sound.sfx_playing_note = [](vemo_sfx *sfx) {
        return sfx == &pstate->live_cart->sfx[5] ? 12 : -1;
    };
    zorbel_hook.sound.music_is_playing = [] { return 1; };
    zorbel_hook.sound.song_ticks = [] { return 77; };
    // stat(24), stat(25) and stat(26) read back this pattern, the patterns played and the song
    // ticks: "4 2 77".
    vemo_state.music_pattern = 4;
    vemo_state.music_patterns_played = 2;
    std::vector<std::string> texts =
        eval({"stat(16)..' '..stat(17)..' '..stat(18)..' '..stat(19)",
              "stat(20)..' '..stat(22)..' '..stat(23)", "stat(24)..' '..stat(25)..' '..stat(26)"});
    EXPECT_EQ(texts[0], "9 -1 5 -1");
    EXPECT_EQ(texts[1], "-1 12 -1");
    EXPECT_EQ(texts[2], "4 2 77");
}

// Run before the cart: two keys, 'a' and 'b', are waiting.
static void two_keys()
{
    snprintf(pstate->devkit_keys, sizeof pstate->devkit_keys, "ab");
    pstate->devkit_key_count = 2;
}

TEST_F(SysStat, DevkitKeysAndNotice)
{
    // Outside devkit mode the keys stay where they are.
    std::vector<std::string> texts =
        eval({"tostr(stat(30))..'<'..stat(31)..'>'..stat(32)"}, "", two_keys);
    // Without the poke, stat(30) is false, stat(31) is empty and stat(32) is 0, and neither key is
    // taken.
    EXPECT_EQ(texts[0], "false<>0");
    EXPECT_EQ(pstate->devkit_key_count, 2);
    EXPECT_TRUE(hooks.messages.empty());

    *zorbel_app_ref.forum_cart = 1;
    texts = eval({"tostr(stat(30))..stat(31)..stat(31)..'<'..stat(31)..'>'..tostr(stat(30))"},
                 "poke(0x5f2d, 1)", two_keys);
    EXPECT_EQ(texts[0], "trueab<>false");
    ASSERT_EQ(hooks.messages.size(), 1u);
    // the player's own notice, not a reply to what the cart asked
    EXPECT_EQ(hooks.messages[0], "notice devkit keyboard enabled/2000");
}

// Without forum_cart, the same poke brings no message and devkit_notice_shown stays 0.
TEST_F(SysStat, DevkitNoticeOnlyForCartsFromOutside)
{
    eval({"tostr(stat(32))"}, "poke(0x5f2d, 1)");
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(pstate->devkit_notice_shown, 0);
}

using SysExtcmd = SysApi;

// "RESET" and "reset " are refused, so only the exact text counts. Once a reset at 1000 is
// accepted, resets at 1100 and 1499 are ignored; 1600 is 600 ms on and is accepted.
// reset_glitch_frames reads 1 after the frame that started a glitch.
TEST_F(SysExtcmd, ResetIsExactAndNotRepeatedWithinHalfASecond)
{
    // Each frame's command; whether a reset glitch started after it.
    struct {
        unsigned ms;
        const char *command;
        int glitch;
    } steps[] = {
        {1000, "RESET", 0}, {1000, "reset ", 0}, {1000, "reset", 1},
        {1100, "reset", 0}, {1499, "reset", 0},  {1600, "reset", 1},
    };
    // The cart's nth _update issues the nth command, so each frame runs one step.
    std::string code = "n=0 cmds={";
    for (const auto &s : steps)
        code += std::string("'") + s.command + "',";
    code += "} function _update() n+=1 extcmd(cmds[n]) end";
    set_tab(0, code);
    start();
    // Every accepted reset must save the cart's data once, so the expected saves are the sum of
    // the glitches.
    int saves = 0;
    for (const auto &s : steps) {
        set_time(s.ms);
        frame();
        EXPECT_EQ(pstate->reset_glitch_frames, s.glitch) << s.command << " at " << s.ms;
        saves += s.glitch;
    }
    // the cart's data is saved before each reset
    EXPECT_EQ(hooks.cart_data_saves, saves);
}

// Each command must bring exactly one hook call, and the commands that have a message must bring
// that message.
TEST_F(SysExtcmd, CommandsReachTheShell)
{
    struct {
        const char *command, *call, *message;
    } cases[] = {
        {"label", "capture_label", "saved label/1500"},
        {"screen", "save_screenshot", "saved screenshot to desktop/1500"},
        {"video", "save_video", "saved gif to desktop/1500"},
        {"rec", "restart_recording", nullptr},
        {"pause", "open_pause_menu", nullptr},
    };
    for (const auto &c : cases) {
        hooks.calls.clear();
        hooks.messages.clear();
        run_code(std::string("extcmd('") + c.command + "')");
        EXPECT_EQ(hooks.calls, std::vector<std::string>{c.call}) << c.command;
        if (c.message) {
            EXPECT_EQ(hooks.messages, std::vector<std::string>{c.message}) << c.command;
        }
    }
    // After 'pause' the pause menu is on its main page; only 'shutdown' sets vemo_quit.
    EXPECT_EQ(*zorbel_app_ref.paused_menu_state, ZORBEL_MENU_MAIN);
    EXPECT_EQ(vemo_quit, 0);
    run_code("extcmd('shutdown')");
    EXPECT_EQ(vemo_quit, 1);
}

// What the message says follows what the save did: nothing recorded is told
// as ctrl-9 tells it, never as a saved video.
TEST_F(SysExtcmd, FailedSavesSaySo)
{
    // Static so the captureless hooks can read it. Each case sets it before running, and that
    // value becomes the answer of screen, video and label alike.
    static int result;
    zorbel_hook.cart.save_screenshot = [] { return result; };
    zorbel_hook.player.save_video = [] { return result; };
    zorbel_hook.player.capture_label = [] { return result; };
    struct {
        const char *command;
        int result;
        const char *message;
    } cases[] = {
        {"screen", 1, "** failed to save screenshot/1900"},
        {"video", 1, "** failed to save video/1900"},
        {"video", ZORBEL_VIDEO_NOTHING_RECORDED, "no video recorded (rec: ctrl-8)/1900"},
        {"label", 1, "** failed to save label/1900"},
        {"label", 0, "saved label/1500"},
        {"video", 0, "saved gif to desktop/1500"},
    };
    for (const auto &c : cases) {
        hooks.messages.clear();
        result = c.result;
        run_code(std::string("extcmd('") + c.command + "')");
        EXPECT_EQ(hooks.messages, std::vector<std::string>{c.message}) << c.command << c.result;
    }
}

using SysControl = SysApi;

// run_code sets up the Lua state. zb_run is then called directly with a 3000-character parameter,
// which is cut to fit pending_param_string with its terminator.
TEST_F(SysControl, RunKeepsABoundedParameterAndSavesCartData)
{
    run_code("x=1");
    hooks.cart_data_saves = 0;
    lua_State *L = L0_command;
    std::string long_param(3000, 'p');
    lua_pushstring(L, long_param.c_str());
    zb_run(L);
    // The pushed parameter is cleared, so the second call gets no argument.
    lua_settop(L, 0);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_RUN);
    EXPECT_EQ(std::string(pstate->pending_param_string),
              long_param.substr(0, sizeof pstate->pending_param_string - 1));
    EXPECT_EQ(hooks.cart_data_saves, 1);

    // During the reset glitch nothing happens.
    pstate->pending_action = ZORBEL_PENDING_NONE;
    // While reset_glitch_frames is non-zero, run neither sets an action nor saves cart data.
    pstate->reset_glitch_frames = 3;
    zb_run(L);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_NONE);
    EXPECT_EQ(hooks.cart_data_saves, 1);
}

TEST_F(SysControl, RunRestartsTheCartWithItsParameter)
{
    // On the first run stat(6) is empty and the cart runs itself again with 'again'. On the second
    // run p is 'again', so it stops there; three frames give the restart room to happen.
    set_tab(0, "p=stat(6) if p=='' then run('again') end");
    start();
    frames(3);
    EXPECT_EQ(global_string("p"), "again");
}

TEST_F(SysControl, KeyconfigOpensTheScreenAndBlocksButtons)
{
    int opened = 0;
    static int *count;
    // The hook cannot capture, so it counts through a static pointer to the local.
    count = &opened;
    zorbel_hook.player.open_keyconfig = [] { ++*count; };
    run_code("keyconfig()");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pstate->ui_mode, 1);
    EXPECT_NE(pstate->buttons_blocked[0][4], 0);
}

TEST_F(SysControl, StopResetsTheCameraAndEndsTheFrame)
{
    // Code after stop never runs (after stays 0), and the camera set by camera(5, 6) is back at 0,
    // 0.
    set_tab(0, "camera(5, 6) after=0 stop('bye') after=1");
    start();
    frame();
    EXPECT_EQ(pstate->draw_state.camera_x, 0);
    EXPECT_EQ(pstate->draw_state.camera_y, 0);
    EXPECT_EQ(global_int("after"), 0);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_STOP);
}

TEST_F(SysControl, ShutdownOnlyForCommandLineCarts)
{
    // Without quit_when_stopped, shutdown does nothing; with it set, exit() quits.
    run_code("shutdown()");
    EXPECT_EQ(vemo_quit, 0);
    pstate->quit_when_stopped = 1;
    run_code("exit()");
    EXPECT_EQ(vemo_quit, 1);
}

TEST_F(SysControl, MenuItemsAndSelections)
{
    // Run before the cart: labels 2, 4 and 5 hold text, and item 3 is marked as selected.
    auto menu = [] {
        snprintf(pstate->menu_labels[2], 64, "old");
        snprintf(pstate->menu_labels[4], 64, "keep");
        snprintf(pstate->menu_labels[5], 64, "gone");
        pstate->menu_selected[3] = 1;
    };
    std::vector<std::string> texts = eval(
        {"tostr(_get_menu_item_selected(3))..tostr(_get_menu_item_selected(3))",
         "tostr(pack(_get_menu_item_selected(6)).n)..tostr(pack(_get_menu_item_selected(0)).n)"},
        "_menuitem(9, 'x') _menuitem(0, 'x') _menuitem(2, nil) "
        "_menuitem(1, 'a label longer than sixteen') _menuitem(5, {})",
        menu);
    // Item 3 answers true once and then false, so reading a selection clears it. Items 6 and 0
    // answer with no values.
    EXPECT_EQ(texts[0], "truefalse");
    EXPECT_EQ(texts[1], "00");
    // _menuitem(9) and _menuitem(0) set nothing that is checked. A nil label or a table label
    // empties items 2 and 5. A long label is cut to 16 characters. Item 4, never named, keeps its
    // label.
    EXPECT_STREQ(pstate->menu_labels[1], "a label longer t");
    EXPECT_STREQ(pstate->menu_labels[2], "");
    EXPECT_STREQ(pstate->menu_labels[4], "keep");
    EXPECT_STREQ(pstate->menu_labels[5], "");
}

TEST_F(SysControl, StubsAnswerAndShowTheirMessageOnce)
{
    std::vector<std::string> texts = eval(
        {"tostr(pack(radio()).n)..tostr(pack(radio())[2])", "type(login())..type(logout())",
         "type(scoresub())..type(bbsreq())", "tostr(pack(scoresub()).n)..tostr(pack(bbsreq()).n)"},
        "browse()");
    // radio() gives two values, the second 0. scoresub() gives two values and bbsreq() one, the
    // first of each nil. Each is called twice, yet its message appears only once.
    EXPECT_EQ(texts[0], "20");
    EXPECT_EQ(texts[1], "nilnil");
    EXPECT_EQ(texts[2], "nilnil");
    EXPECT_EQ(texts[3], "21");
    EXPECT_EQ(hooks.messages, (std::vector<std::string>{"can not connect to scores host/2000",
                                                        "can not connect to bbsreq host/2000"}));
    const std::vector<std::string> &printed = last_printed;
    EXPECT_NE(std::find(printed.begin(), printed.end(), "sorry, browse is not available"),
              printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "please update zorbel!"), printed.end());
}

// cost_of calls the handler with the given arguments and returns the cycles it spent. reload of 10
// bytes costs 2 * 80, which is 16 cycles per byte. sfx with a second argument of 4 costs nothing.
TEST_F(SysControl, Charges)
{
    run_code("x=1");
    struct {
        const char *name;
        lua_CFunction handler;
        std::vector<int> args;
        int cycles;
    } cases[] = {
        {"stat", zb_stat, {5}, 32},
        {"memcpy 9", zb_memcpy, {ZORBEL_MEM_USER, 0x4400, 9}, 10},
        {"memcpy 0", zb_memcpy, {ZORBEL_MEM_USER, 0x4400, 0}, 2},
        {"memset 9", zb_memset, {ZORBEL_MEM_USER, 1, 9}, 4},
        {"reload whole", zb_reload, {}, 2 * 8 * 4096},
        {"reload 10", zb_reload, {0, 0, 10}, 2 * 80},
        {"cstore 10000", zb_cstore, {0, 0, 10000}, 2 * 64 * 4096},
        {"sfx", zb_sfx, {3}, 32},
        {"sfx off", zb_sfx, {3, 4}, 0},
        {"music", zb_music, {1}, 32},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cost_of(c.handler, c.args), c.cycles) << c.name;
}

// memcpy charges (len + 1) / 2 and memset (len + 1) / 4, whatever they copy:
// a charge of 0 still costs the least charge (2 cycles), and only a negative
// charge costs nothing.
TEST_F(SysControl, MemcpyAndMemsetChargeByTheirLength)
{
    run_code("x=1");
    struct {
        int len, memcpy_cycles, memset_cycles;
    } cases[] = {
        {-5, 0, 0},
        {-4, 0, 2},
        {-3, 0, 2},
        {-2, 2, 2},
        {-1, 2, 2},
        {0, 2, 2},
        {1, 2, 2},
        {2, 2, 2},
        {3, 4, 2},
        {4, 4, 2},
        {7, 8, 4},
        {9, 10, 4},
        {0x7fff, 0x8000, 0x4000},
        {-0x8000, 0, 0},
    };
    // memcpy copies from 0x4400 to 0 and memset writes 1 at 0. In every row the cycles are twice
    // the charge: len 9 gives (9 + 1) / 2 = 5, which is 10 cycles; len -3 gives -2 / 2 = -1, which
    // is negative and so 0.
    for (const auto &c : cases) {
        EXPECT_EQ(cost_of(zb_memcpy, {0, 0x4400, c.len}), c.memcpy_cycles) << "memcpy " << c.len;
        EXPECT_EQ(cost_of(zb_memset, {0, 1, c.len}), c.memset_cycles) << "memset " << c.len;
    }
}

using SysSound = SysApi;

// Names a sound by its index in the live cart's sfx array, or "none" for null.
std::string sfx_name(vemo_sfx *sfx)
{
    if (!sfx)
        return "none";
    return "sfx" + std::to_string(sfx - pstate->live_cart->sfx);
}

// Each sound hook appends a line naming its call, and " other cart" is added when the cart is not
// the live one. play_sfx_ex answers with the channel it was given.
void record_sound_hooks()
{
    zorbel_hook.sound.play_sfx_ex = [](vemo_sfx *sfx, int start, int notes, vemo_zorbel_cart *cart,
                                       int channel) {
        hooks.calls.push_back("play " + sfx_name(sfx) + " " + std::to_string(start) + " " +
                              std::to_string(notes) + " " + std::to_string(channel) +
                              (cart == pstate->live_cart ? "" : " other cart"));
        return channel;
    };
    zorbel_hook.sound.stop_sfx = [](vemo_sfx *sfx) {
        hooks.calls.push_back("stop " + sfx_name(sfx));
    };
    zorbel_hook.sound.release_looping_channel = [](int channel) {
        hooks.calls.push_back("release " + std::to_string(channel));
    };
    zorbel_hook.sound.play_song = [](vemo_zorbel_cart *cart, int n, int fade) {
        hooks.calls.push_back("song " + std::to_string(n) + " " + std::to_string(fade) +
                              (cart == pstate->live_cart ? "" : " other cart"));
    };
    zorbel_hook.sound.stop_music = [](int fade) {
        hooks.calls.push_back("stop music " + std::to_string(fade));
    };
}

TEST_F(SysSound, ArgumentsReachTheAudioEngine)
{
    // sfx(70) and sfx(-5) clamp to 63 and 0, and each play is preceded by a stop of the same
    // sound. In sfx(2, 1, 40, 3) the offset 40 becomes start 31 on channel 1. sfx(-2, 1) releases
    // channel 1. music(70, 100, 3) plays song 63 with fade 100 and mask 3.
    struct {
        const char *call;
        std::vector<std::string> calls;
        int mask;
    } cases[] = {
        {"sfx()", {}, 0},
        {"sfx(3, 4)", {}, 0},
        {"sfx(3, -3)", {}, 0},
        {"sfx(70)", {"stop sfx63", "play sfx63 0 0 -1"}, 0},
        {"sfx(-5)", {"stop sfx0", "play sfx0 0 0 -1"}, 0},
        {"sfx(2, 1, 40, 3)", {"stop sfx2", "play sfx2 31 3 1"}, 0},
        {"sfx(2, 3, -4)", {"stop sfx2", "play sfx2 0 0 3"}, 0},
        {"sfx(-1)", {"play none 0 0 -1"}, 0},
        {"sfx(-1, 2)", {"play none 0 0 2"}, 0},
        {"sfx(-2, 1)", {"release 1"}, 0},
        {"sfx(5, -2)", {"stop sfx5"}, 0},
        {"sfx(64, -2)", {}, 0},
        {"music(-1, 500)", {"stop music 500"}, 0},
        {"music(70, 100, 3)", {"song 63 100"}, 3},
        {"music(-3)", {"song 0 0"}, 0},
    };
    record_sound_hooks();
    for (const auto &c : cases) {
        hooks.calls.clear();
        // The mask is zeroed for each case, so only the music call given a mask shows one.
        pstate->music_channel_mask = 0;
        run_code(c.call);
        EXPECT_EQ(hooks.calls, c.calls) << c.call;
        EXPECT_EQ(pstate->music_channel_mask, c.mask) << c.call;
    }
}

} // namespace
