// Breadcrumbs: load() leaves a way back, extcmd("go_back") and the pause
// menu follow it, stat(100) names it.
#include <cstring>
#include <string>
#include <vector>

#include "lua.h"
#include "sys_api_fixture.h"
#include "zb_sys_api.h"
#include "zorbel_app_refs.h"
#include "zorbel_run_chain.h"

namespace
{

// Every name is a bundle cart; loading one makes it the working cart unless
// the test says the load fails.
int load_fails;

class RunChain : public SysApi
{
  protected:
    void SetUp() override
    {
        SysApi::SetUp();
        load_fails = 0;
        zorbel_hook.cart.embedded_cart_hash = [](const char *, int) -> const char * {
            return "0123456789012345678901234567890123456789";
        };
        zorbel_hook.cart.load_embedded_working_cart = [](const char *p) {
            hooks.calls.push_back(std::string("load ") + p);
            if (load_fails)
                return 1;
            snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", p);
            return 0;
        };
        // an idle cart: the chain is driven from outside, as the pause menu does
        set_tab(0, "x=1");
        start();
    }

    // Calls a system function with string arguments (null: nil), then runs
    // the frame in which the shell carries out what it asked for.
    void call(lua_CFunction f, const std::vector<const char *> &args)
    {
        lua_State *L = L0_command;
        lua_settop(L, 0);
        for (const char *a : args)
            a ? (void)lua_pushstring(L, a) : lua_pushnil(L);
        f(L);
        lua_settop(L, 0);
    }

    static std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (int i = 0; i < run_chain_items; i++)
            out.push_back(run_chain_item[i].label);
        return out;
    }
};

TEST_F(RunChain, LoadsAndGoingBackThroughSeveralCarts)
{
    struct step {
        const char *what; // "load" or an extcmd word
        const char *name, *label, *param;
        const char *path;         // the cart that runs after the step
        const char *param_string; // and its parameter string
        int load_frames;          // the load delay the step asked for
        std::vector<std::string> chain;
    };
    const step steps[] = {
        {"load", "b.zb", "back to a", "p-b", "b.zb", "p-b", 30, {"back to a"}},
        {"load", "c.zb", "back to b", "p-c", "c.zb", "p-c", 30, {"back to a", "back to b"}},
        {"go_back", nullptr, nullptr, nullptr, "b.zb", "p-b", 20, {"back to a"}},
        {"load", "c.zb", "again", nullptr, "c.zb", "", 30, {"back to a", "again"}},
        {"breadcrumb", nullptr, nullptr, nullptr, "b.zb", "p-b", 20, {"back to a"}},
        {"go_back", nullptr, nullptr, nullptr, "a.zb", "p-a", 20, {}},
        // nothing left to follow: the cart runs on as it was
        {"go_back", nullptr, nullptr, nullptr, "a.zb", "p-a", 0, {}},
        {"load", "b.zb", "back to a", "p-b", "b.zb", "p-b", 30, {"back to a"}},
        {"load", "c.zb", "back to b", "p-c", "c.zb", "p-c", 30, {"back to a", "back to b"}},
        // a label of one character is no way back, and it takes the others
        {"load", "d.zb", "x", "p-d", "d.zb", "p-d", 30, {}},
        {"load", "a.zb", "back to d", "p-a2", "a.zb", "p-a2", 30, {"back to d"}},
        {"load", "b.zb", nullptr, nullptr, "b.zb", "", 30, {}},
    };
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "a.zb");
    snprintf(pstate->pending_param_string, sizeof pstate->pending_param_string, "p-a");
    start();
    for (const step &s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + (s.name ? s.name : "") + " -> " + s.path);
        pstate->load_indicator_frames = 0;
        *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_MAIN;
        if (std::string(s.what) == "load") {
            std::vector<const char *> args = {s.name};
            if (s.label)
                args.push_back(s.label);
            if (s.param)
                args.push_back(s.param);
            call(zb_load, args);
        } else {
            call(zb_extcmd, {s.what});
            // following closes the pause menu; an empty chain leaves it be
            EXPECT_EQ(*zorbel_app_ref.paused_menu_state, s.load_frames ? 0 : 1);
        }
        EXPECT_EQ(pstate->load_indicator_frames, s.load_frames);
        frame();
        EXPECT_STREQ(pstate->cart_path, s.path);
        EXPECT_STREQ(pstate->param_string, s.param_string);
        EXPECT_EQ(labels(), s.chain);
        EXPECT_STREQ(get_run_chain_label(), s.chain.empty() ? nullptr : s.chain.back().c_str());
    }
}

// The way back to a cart of the bundle loads the bundle's own cart; one to a
// cart the player was started with loads its file.
TEST_F(RunChain, TheWayBackToABundleCartLoadsItFromTheBundle)
{
    zorbel_hook.cart.embedded_cart_hash = [](const char *name, int) -> const char * {
        return strchr(name, '/') ? nullptr : "0123456789012345678901234567890123456789";
    };
    zorbel_hook.cart.load_working_cart = [](const char *p) {
        hooks.calls.push_back(std::string("load file ") + p);
        snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", p);
        return 0;
    };
    ASSERT_EQ(add_run_chain_item("/carts/mine.zb", "to mine", 0), 0);
    ASSERT_EQ(add_run_chain_item("a.zb", "to a", 0), 0);
    hooks.calls.clear();
    EXPECT_EQ(follow_current_breadcrumb(), 1);
    EXPECT_EQ(follow_current_breadcrumb(), 1);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"load a.zb", "load file /carts/mine.zb"}));
}

TEST_F(RunChain, Stat100NamesTheWayBack)
{
    std::vector<std::string> texts = eval({"type(stat(100))"});
    EXPECT_EQ(texts[0], "nil");
    ASSERT_EQ(add_run_chain_item("a.zb", "menu", 0), 0);
    ASSERT_EQ(add_run_chain_item("b.zb", "level select", 0), 0);
    texts = eval({"stat(100)"});
    EXPECT_EQ(texts[0], "level select");
}

TEST_F(RunChain, AFailedLoadKeepsTheChain)
{
    add_run_chain_item("a.zb", "menu", 0);
    load_fails = 1;
    call(zb_load, {"b.zb", "back"});
    call(zb_load, {"b.zb"});
    EXPECT_EQ(labels(), std::vector<std::string>{"menu"});
}

TEST_F(RunChain, AWayBackThatCannotBeLoadedIsDroppedAndNothingRuns)
{
    add_run_chain_item("a.zb", "menu", 0);
    add_run_chain_item("gone.zb", "lost", 0);
    load_fails = 1;
    *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_MAIN;
    EXPECT_EQ(follow_current_breadcrumb(), 1);
    EXPECT_NE(pstate->pending_action, ZORBEL_PENDING_RUN);
    EXPECT_EQ(pstate->load_indicator_frames, 0);
    EXPECT_EQ(labels(), std::vector<std::string>{"menu"});
    EXPECT_EQ(*zorbel_app_ref.paused_menu_state, ZORBEL_MENU_CLOSED);
    EXPECT_EQ(hooks.messages, std::vector<std::string>{"could not load/2000"});
}

TEST_F(RunChain, FieldsAreBounded)
{
    // labels are cut to their field; a path that does not fit is refused
    // whole, since a cut one would name some other cart
    std::string label31(31, 'l'), path255(255, 'p');
    struct {
        std::string file, label;
        int result;
        std::string kept_label;
    } cases[] = {
        {"a.zb", label31, 0, label31},
        {"a.zb", label31 + "xyz", 0, label31},
        {path255, "ok", 0, "ok"},
        {path255 + "p", "refused", -1, ""},
        {"", "", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        reset_run_chain();
        EXPECT_EQ(add_run_chain_item(c.file.c_str(), c.label.c_str(), 0), c.result);
        EXPECT_EQ(run_chain_items, c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            EXPECT_EQ(get_run_chain_label(), c.kept_label);
            EXPECT_EQ(get_run_chain_filename(), c.file);
        }
    }
}

TEST_F(RunChain, ALoadFromACartWhosePathDoesNotFitLeavesNoEntry)
{
    add_run_chain_item("a.zb", "menu", 0);
    std::string long_path(300, 'p');
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", long_path.c_str());
    call(zb_load, {"b.zb", "back"});
    EXPECT_STREQ(pstate->cart_path, "b.zb");
    EXPECT_EQ(labels(), std::vector<std::string>{"menu"});
}

TEST_F(RunChain, LongLabelFromLoadIsCut)
{
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "a.zb");
    std::string label(100, 'q');
    call(zb_load, {"b.zb", label.c_str()});
    EXPECT_EQ(std::string(get_run_chain_label()), std::string(31, 'q'));
}

TEST_F(RunChain, HoldsAtMost511Entries)
{
    for (int i = 0; i < 511; i++)
        ASSERT_EQ(add_run_chain_item("a.zb", std::to_string(i).c_str(), 0), 0);
    EXPECT_EQ(add_run_chain_item("b.zb", "one too many", 0), -1);
    EXPECT_EQ(run_chain_items, 511);
    EXPECT_STREQ(get_run_chain_label(), "510");
}

TEST_F(RunChain, EntryKeepsTheParameterStringItWasLeftWith)
{
    snprintf(pstate->param_string, sizeof pstate->param_string, "level=3");
    add_run_chain_item("a.zb", "back", 0);
    snprintf(pstate->param_string, sizeof pstate->param_string, "changed");
    EXPECT_STREQ(get_run_chain_param_str(), "level=3");
}

// A parameter string keeps its first 1024 characters on every way to the
// next run: load, run, and the way back, which restores what the cart had.
TEST_F(RunChain, ParameterStringsKeep1024Characters)
{
    for (size_t length : {1023, 1024, 1030}) {
        SCOPED_TRACE(length);
        const std::string param(length, 'p'), kept = param.substr(0, 1024);
        reset_run_chain();
        snprintf(pstate->cart_path, sizeof pstate->cart_path, "a.zb");
        call(zb_load, {"b.zb", "back to a", param.c_str()});
        frame();
        EXPECT_EQ(pstate->param_string, kept) << "load";
        call(zb_run, {param.c_str()});
        frame();
        EXPECT_EQ(pstate->param_string, kept) << "run";
        call(zb_load, {"c.zb", "back to b", "short"});
        frame();
        EXPECT_STREQ(pstate->param_string, "short");
        call(zb_extcmd, {"go_back"});
        frame();
        EXPECT_STREQ(pstate->cart_path, "b.zb");
        EXPECT_EQ(pstate->param_string, kept) << "the way back";
    }
}

TEST_F(RunChain, PendingEntries)
{
    // cancel drops the newest entry only while it waits for its download
    struct {
        int pending, confirm;
        std::vector<std::string> after_cancel;
    } cases[] = {
        {1, 0, {"menu"}},
        {1, 1, {"menu", "forum"}},
        {0, 0, {"menu", "forum"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + std::to_string(c.confirm));
        reset_run_chain();
        add_run_chain_item("a.zb", "menu", 1);
        add_run_chain_item("b.zb", "forum", c.pending);
        if (c.confirm)
            run_chain_confirm_pending();
        run_chain_cancel_pending();
        EXPECT_EQ(labels(), c.after_cancel);
    }
    reset_run_chain();
    run_chain_cancel_pending();
    run_chain_confirm_pending();
    pop_run_chain();
    EXPECT_EQ(run_chain_items, 0);
    EXPECT_EQ(get_run_chain_filename(), nullptr);
    EXPECT_EQ(get_run_chain_param_str(), nullptr);
}

TEST_F(RunChain, ResetAllowsTheDevkitNoticeAgain)
{
    add_run_chain_item("a.zb", "menu", 0);
    pstate->devkit_notice_shown = 1;
    reset_run_chain();
    EXPECT_EQ(pstate->devkit_notice_shown, 0);
    EXPECT_EQ(get_run_chain_label(), nullptr);
}

} // namespace
