/*
 * Tests of how a cart's program is assembled, limited and started, run through RunHarness, whose
 * set_tab, start and frame drive the machine state in pstate and the cart in pitem[0]. Code tabs
 * are joined into the cart's code with the "\n-->8\n" separator and split back, and run_program
 * checks char and token limits before compiling, printing two lines and leaving the mode stopped
 * on refusal. A successful run resets sound, takes the cart hash, id and parameters, and registers
 * the API functions and the header script's helpers. Commands typed at the console compile with
 * zorbel_command_suffix and can resume a suspended program.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "lua.h"
#include "vemo_ctext.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_api.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_console.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_run.h"
#include "zorbel_tokens.h"

namespace
{

using ProgramTest = RunHarness;

TEST_F(ProgramTest, JoinTabsTable)
{
    // With tab_count 0, trailing empty tabs get no separator while inner empty tabs keep theirs; a
    // nonzero tab_count keeps empty tabs, so {"a", ""} with 1 gives "a\n-->8\n".
    struct {
        std::vector<std::string> tabs;
        int tab_count;
        std::string joined;
    } cases[] = {
        {{"a"}, 0, "a"}, {{"a", "", "c"}, 0, "a\n-->8\n\n-->8\nc"}, {{"", "b"}, 0, "\n-->8\nb"},
        {{""}, 0, ""},   {{"", ""}, 2, "\n-->8\n\n-->8\n"},         {{"a", ""}, 1, "a\n-->8\n"},
    };
    for (const auto &c : cases) {
        // Every tab is set, so text left by the previous case cannot leak into this one.
        for (int i = 0; i < ZORBEL_CODE_TABS; i++)
            set_tab(i, i < (int)c.tabs.size() ? c.tabs[i] : "");
        pstate->tab_count = c.tab_count;
        ASSERT_EQ(merge_code_from_tabs(), 0);
        EXPECT_EQ(std::string(pitem[0].cart->code), c.joined);
    }
}

TEST_F(ProgramTest, SplitTabsKeepsTheRestInTheLastTab)
{
    std::string code;
    // Seventeen pieces, but the last tab, index 15, receives both piece 15 and piece 16 with their
    // separator kept.
    for (int i = 0; i < 17; i++)
        code += (i ? ZORBEL_TAB_SEPARATOR : "") + std::to_string(i);
    strcpy(pitem[0].cart->code, code.c_str());
    split_code_to_tabs();
    EXPECT_STREQ(pstate->code_tabs[0]->text, "0");
    EXPECT_STREQ(pstate->code_tabs[14]->text, "14");
    EXPECT_STREQ(pstate->code_tabs[15]->text, "15\n-->8\n16");
}

TEST(ProgramText, CartIdTable)
{
    // The id is the name before the first ".zb"; only its trailing run of lowercase letters,
    // digits, '_' and '-' is kept, so "My Game" yields "ame", and a path without ".zb" or with
    // nothing before it yields "".
    struct {
        const char *path, *id;
    } cases[] = {
        {"/carts/my_game-2.zb.png", "my_game-2"},
        {"/carts/My Game.zb", "ame"},
        {"/carts/game.txt", ""},
        {".zb", ""},
        {"/carts/.zb", ""},
        {"x.zb.zb", "x"},
    };
    char id[64];
    for (const auto &c : cases) {
        zorbel_cart_id_from_path(c.path, id, sizeof id);
        EXPECT_STREQ(id, c.id) << c.path;
    }
}

TEST(ProgramText, ScriptShapes)
{
    std::string header = zorbel_header_script;
    EXPECT_EQ(header.rfind("-- zorbel header\n", 0), 0u);
    // Exactly two line breaks, the last one ending the text, so the header is two full lines.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 2);
    EXPECT_EQ(header.back(), '\n');
    std::string loop = zorbel_mainloop_script;
    EXPECT_EQ(loop[0], '\n');
    EXPECT_NE(loop.find("_end_of_program=1"), std::string::npos);
    EXPECT_NE(loop.find("function _mainloop()"), std::string::npos);
    // Each byte from 0x80 to 0x99 must be assigned somewhere in the header.
    for (int c = 0x80; c <= 0x99; c++)
        EXPECT_NE(header.find(std::string(1, (char)c) + "="), std::string::npos) << c;
}

TEST_F(ProgramTest, LimitsRefuseWithTheirMessages)
{
    struct {
        std::string code;
        std::vector<std::string> printed;
    } cases[] = {
        {std::string(65535, ' '), {}},
        {std::string(65536, ' '), {"program exceeds char limit", "65536 / 65535 chars\n"}},
        {[] {
             std::string s;
             for (int i = 0; i < 8193; i++)
                 s += "a ";
             return s;
         }(),
         {"program too large", "8193 / 8192 tokens\n"}},
    };
    reset_lua_machine();
    for (const auto &c : cases) {
        std::vector<char> code(c.code.begin(), c.code.end());
        code.push_back(0);
        strcpy(pitem[0].cart->code, code.data());
        // Reset on each pass, so a mode of running left by the previous case cannot satisfy the
        // next check.
        pstate->mode = ZORBEL_MODE_STOPPED;
        run_program(pitem[0].cart->code, 0);
        EXPECT_EQ(printed_texts(), c.printed);
        EXPECT_EQ(pstate->mode, c.printed.empty() ? ZORBEL_MODE_RUNNING : ZORBEL_MODE_STOPPED);
    }
}

TEST_F(ProgramTest, TabsPastTheCartsCodeRefuseWithTheCharLimit)
{
    set_tab(0, std::string(40000, ' '));
    set_tab(1, std::string(40000, ' '));
    start();
    // 80006 is the two 40000-char tabs plus the six-char separator between them, so the check
    // applies to the joined text.
    EXPECT_EQ(printed_texts(),
              (std::vector<std::string>{"program exceeds char limit", "80006 / 65535 chars\n"}));
    EXPECT_NE(pstate->mode, ZORBEL_MODE_RUNNING);
}

TEST_F(ProgramTest, TokenOverheadAndRefunds)
{
    set_tab(0, "x = a + 1");
    start();
    EXPECT_EQ(pstate->token_overhead, 12 * 5);
    EXPECT_EQ(pstate->refund_allowed, 1);
    set_tab(0, "__refund_cpu__(1)");
    start();
    // A program that calls __refund_cpu__ turns refunds off.
    EXPECT_EQ(pstate->refund_allowed, 0);
}

TEST_F(ProgramTest, RegistrationAndSystemSet)
{
    reset_lua_machine();
    // Before any cart runs, 111 functions are registered, and the cart state holds no tostring
    // global.
    EXPECT_EQ(api_function_names, 111);
    EXPECT_STREQ(api_function_name[0], "flip");
    EXPECT_STREQ(api_function_name[110], "pack");
    lua_getglobal(L0_cart, "tostring");
    EXPECT_TRUE(lua_isnil(L0_cart, -1));
    lua_pop(L0_cart, 1);

    // The cart can remove run, yet tostring is present for it while __print stays hidden.
    set_tab(0, "run=nil kind=type(tostring) hidden=type(__print)");
    start();
    frame();
    EXPECT_EQ(global_string("kind"), "function");
    EXPECT_EQ(global_string("hidden"), "nil");
    // the system set comes back with the next compile
    run_program("y=1", 0);
    lua_getglobal(L0_cart, "run");
    EXPECT_TRUE(lua_isfunction(L0_cart, -1));
    lua_pop(L0_cart, 1);
}

TEST_F(ProgramTest, HeaderListFunctions)
{
    // del removes the first 2 only, all keeps walking after a deletion during the loop, count
    // skips the nil, and pairs or all over nil or an empty table run no iterations.
    set_tab(0, "function s(t) local r='' for i=1,#t do r=r..tostring(t[i]) end return r end\n"
               "t={1,2,3,2} del(t,2) deleted=s(t)\n"
               "t={1,2,3,4} seen='' for v in all(t) do seen=seen..v if v==2 then del(t,v) end end\n"
               "c=count({1,nil,3}) a=add({},7) n=0 foreach({4,5},function(v) n=n+v end)\n"
               "e='' for k in pairs(nil) do e='x' end for v in all(nil) do e='x' end for v in "
               "all({}) do e='x' end\n"
               "m=tostr(1)..':'..tostr({})\n"
               "g=\x80..','..\x83..','..\x99");
    start();
    frame();
    EXPECT_EQ(global_string("deleted"), "132");
    EXPECT_EQ(global_string("seen"), "1234");
    EXPECT_EQ(global_int("c"), 2);
    EXPECT_EQ(global_int("a"), 7);
    EXPECT_EQ(global_int("n"), 9);
    EXPECT_EQ(global_string("e"), "");
    EXPECT_EQ(global_string("g"), "0.5,3,21845.5");
}

TEST_F(ProgramTest, RunCartResetsSoundAndTakesTheHash)
{
    // Static, so the captureless lambda assigned to the hook can reach it.
    static int stops;
    stops = 0;
    zorbel_hook.sound.stop_all_sound = [] { stops++; };
    zorbel_hook.cart.cart_hash = [](const vemo_zorbel_cart *, char *out) {
        strcpy(out, "0123456789abcdef0123456789abcdef01234567");
    };
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "/carts/jump-2.zb.png");
    snprintf(pstate->pending_param_string, sizeof pstate->pending_param_string, "level=3");
    peek(ZORBEL_REG_SOUND);
    set_tab(0, "x=1");
    start();
    EXPECT_EQ(stops, 1);
    EXPECT_STREQ(pstate->run_cart_hash, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_STREQ(pstate->cart_id, "jump-2");
    EXPECT_STREQ(pstate->param_string, "level=3");
    // The pending parameters move into param_string and the pending slot is emptied.
    EXPECT_STREQ(pstate->pending_param_string, "");
    EXPECT_EQ(pstate->fps, 30);
    EXPECT_EQ(zorbel_run_state.program_resumable, 1);
}

TEST_F(ProgramTest, ResumeWords)
{
    set_tab(0, "n=0 function _update() n=n+1 end");
    start();
    frame();
    // With program_resumable set, "r" resumes the suspended cart and its _update keeps counting
    // from where it stopped.
    zorbel_run_state.program_resumable = 1;
    suspend_program();
    take_printed();
    run_program("r", 1);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    frame();
    EXPECT_EQ(global_int("n"), 2);

    zorbel_run_state.program_resumable = 0;
    suspend_program();
    // Without it, "resume" prints "nothing to resume" and the mode stays stopped.
    run_program("resume", 1);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(printed_texts(), std::vector<std::string>{"nothing to resume"});
}

TEST_F(ProgramTest, CommandsCompileWithTheirSuffix)
{
    set_tab(0, "x=1");
    start();
    run_program("y = = 1", 1);
    std::vector<std::string> lines = printed_texts();
    ASSERT_EQ(lines.size(), 2u);
    // A compile error prints as two lines: the kind first, then the engine's message.
    EXPECT_EQ(lines[0], "syntax error");
    EXPECT_EQ(lines[1], "unexpected symbol near '='");

    run_program("ls", 1);
    // Console words become calls, and an argument such as foo is passed as a quoted string.
    EXPECT_NE(std::string(lua_code_buffer).find(" ls()"), std::string::npos);
    run_program("cd foo", 1);
    EXPECT_NE(std::string(lua_code_buffer).find(" cd(\"foo\")"), std::string::npos);
    run_program("z=2", 1);
    std::string program = lua_code_buffer;
    EXPECT_EQ(program.substr(program.size() - strlen(zorbel_command_suffix)),
              zorbel_command_suffix);
    // Running commands does not count as a cart run.
    EXPECT_EQ(pstate->cart_runs, 0);
}

} // namespace
