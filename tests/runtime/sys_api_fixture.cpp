/*
 * Extends RunHarness for system-call tests: cart and player hooks become lambdas that log each
 * call into the global hooks record and return results the test chooses, and the root and home
 * paths point into a fresh temporary tree. eval turns expressions into globals r0, r1 and so on,
 * runs eval_frames frames and reads them back; run_code returns the console lines of raw code;
 * cost_of measures the cycles one C handler charges.
 */
#include "sys_api_fixture.h"

#include <cstdio>
#include <cstring>

#include "vemo_state.h"
#include "zorbel_app_refs.h"
#include "zorbel_run.h"
#include "zorbel_run_chain.h"

// Global because the hook lambdas capture nothing and reach test state only through it.
hook_record hooks;

static void record(const std::string &call)
{
    hooks.calls.push_back(call);
}

// Null is logged as "(null)", since building a std::string from a null pointer is undefined.
static std::string text_of(const char *p)
{
    return p ? p : "(null)";
}

static void install_recording_hooks()
{
    // Logged as text/milliseconds: "hi" for 500 ms gives "hi/500"; notices get a "notice " prefix.
    zorbel_hook.player.show_message = [](const char *text, int ms) {
        hooks.messages.push_back(std::string(text) + "/" + std::to_string(ms));
    };
    zorbel_hook.player.show_notice = [](const char *text, int ms) {
        hooks.messages.push_back("notice " + std::string(text) + "/" + std::to_string(ms));
    };
    zorbel_hook.cart.save_cart_data = [] { hooks.cart_data_saves++; };
    zorbel_hook.player.pause_menu_rows = [] { return hooks.menu_rows; };
    zorbel_hook.player.open_pause_menu = [] { record("open_pause_menu"); };
    zorbel_hook.player.capture_label = [] {
        record("capture_label");
        return 0;
    };
    zorbel_hook.cart.save_screenshot = [] {
        record("save_screenshot");
        return 0;
    };
    zorbel_hook.player.save_video = [] {
        record("save_video");
        return 0;
    };
    zorbel_hook.player.restart_recording = [] { record("restart_recording"); };
    zorbel_hook.player.update_window_title = [] { record("update_window_title"); };
    // Only "game.zb", or plain "game" when try_names is nonzero, has a hash; any other name gets
    // null.
    zorbel_hook.cart.embedded_cart_hash = [](const char *name, int try_names) -> const char * {
        std::string n = name;
        if (n == "game.zb" || (try_names && n == "game"))
            return "0123456789012345678901234567890123456789";
        return nullptr;
    };
    zorbel_hook.cart.load_working_cart = [](const char *p) {
        record("load_working_cart " + text_of(p));
        // A zero load_result counts as success and becomes the cart path; any other value leaves
        // the path as it was.
        if (hooks.load_result == 0)
            snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", p);
        return hooks.load_result;
    };
    zorbel_hook.cart.load_embedded_working_cart = [](const char *name) {
        record("load_embedded_working_cart " + text_of(name));
        if (hooks.load_result == 0)
            snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", name);
        return hooks.load_result;
    };
    zorbel_hook.cart.save_working_cart = [](const char *p) {
        record("save_working_cart " + text_of(p));
        // Creates an empty file so the path exists afterwards; 1 is returned when the file cannot
        // be opened.
        FILE *f = fopen(p, "w");
        if (f)
            fclose(f);
        return f ? 0 : 1;
    };
    zorbel_hook.cart.quick_save = [](int to_console) {
        record("quick_save " + std::to_string(to_console));
    };
    zorbel_hook.cart.load_cart_data = [](const char *id) {
        record("load_cart_data " + text_of(id));
        snprintf(pstate->cartdata_id, sizeof pstate->cartdata_id, "%s", id);
        return 0;
    };
    zorbel_hook.cart.sandboxed_cstore_filename = [](const char *name) -> const char * {
        // Static so the returned pointer stays valid after return, until the next call overwrites
        // it; name "x" gives the folder followed by "__x.zb".
        static std::string out;
        out = hooks.folder + "__" + name + ".zb";
        return out.c_str();
    };
    zorbel_hook.cart.cstore_path = [](const char *text, const char *prefix, char *out) {
        // Folder, prefix, then text, cut at 1024 bytes including the terminator.
        snprintf(out, 1024, "%s%s%s", hooks.folder.c_str(), prefix, text);
        return 0;
    };
    zorbel_hook.cart.reload_cart_partial = [](const char *p, int dest, int src, int size) {
        record("reload " + text_of(p) + " " + std::to_string(dest) + " " + std::to_string(src) +
               " " + std::to_string(size));
        return 0;
    };
    zorbel_hook.cart.reload_embedded_cart_partial = [](const char *name, const char *patch,
                                                       int dest, int src, int size) {
        // patch must be non-null; an empty one adds no "patched by" text.
        record("reload " + text_of(name) + (patch[0] ? " patched by " + text_of(patch) : "") + " " +
               std::to_string(dest) + " " + std::to_string(src) + " " + std::to_string(size));
        return 0;
    };
    zorbel_hook.cart.cstore_cart_partial = [](const char *p, int dest, int src, int size,
                                              int working, int mark) {
        record("cstore " + text_of(p) + " " + std::to_string(dest) + " " + std::to_string(src) +
               " " + std::to_string(size) + " " + std::to_string(working) + " " +
               std::to_string(mark));
        return 0;
    };
}

void SysApi::SetUp()
{
    RunHarness::SetUp();
    top = temp.path();
    root = top + "/root/";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(top + "/home/cstore");
    snprintf(pstate->root_path, sizeof pstate->root_path, "%s", root.c_str());
    saved_home = cconfig.home;
    snprintf(cconfig.home, sizeof cconfig.home, "%s/home", top.c_str());
    // Reset before the hooks are installed and the folder set, so counts and results from an
    // earlier test do not carry over.
    hooks = hook_record{};
    hooks.folder = top + "/home/cstore/";
    install_recording_hooks();
    reset_run_chain();
    vemo_quit = 0;
}

void SysApi::TearDown()
{
    snprintf(cconfig.home, sizeof cconfig.home, "%s", saved_home.c_str());
    vemo_quit = 0;
    zorbel_app_refs_reset();
    RunHarness::TearDown();
}

std::vector<std::string> SysApi::eval(const std::vector<std::string> &expressions,
                                      const std::string &prelude,
                                      const std::function<void()> &before_frame)
{
    std::string code = prelude + "\n";
    for (size_t i = 0; i < expressions.size(); i++)
        code += "r" + std::to_string(i) + "=" + expressions[i] + "\n";
    set_tab(0, code);
    start();
    if (before_frame)
        before_frame();
    frames(eval_frames);
    last_printed = printed_texts();
    for (const std::string &line : last_printed)
        if (line.find("error") != std::string::npos)
            ADD_FAILURE() << "the cart stopped: " << line;
    std::vector<std::string> out;
    for (size_t i = 0; i < expressions.size(); i++)
        out.push_back(global_string(("r" + std::to_string(i)).c_str()));
    return out;
}

std::vector<printed_line> SysApi::run_code(const std::string &code, int frames)
{
    set_tab(0, code);
    start();
    for (int i = 0; i < frames; i++)
        frame();
    return take_printed();
}

int SysApi::cost_of(lua_CFunction handler, const std::vector<int> &args)
{
    // L0_command must exist, so start must have run first.
    lua_State *L = L0_command;
    lua_settop(L, 0);
    for (int a : args)
        lua_pushnumber(L, (lua_Number)((uint32_t)a << 16));
    int before = pstate->cycles_since_flip;
    handler(L);
    lua_settop(L, 0);
    // The handler's own return value is ignored; only the change in cycles_since_flip is reported.
    return pstate->cycles_since_flip - before;
}
