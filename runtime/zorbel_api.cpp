// The console's globals: a cart's state holds these and what the header
// script defines, and no standard library.
#include "zorbel_api.h"

#include <cstdio>

#include "lua.h"
#include "lualib.h"
#include "zb_gfx_api.h"
#include "zb_num_api.h"
#include "zb_sys_api.h"
#include "zorbel_buttons.h"
#include "zorbel_run.h"
#include "zorbel_serial.h"

char api_function_name[ZORBEL_API_NAMES_MAX][ZORBEL_API_NAME_SIZE];
int api_function_names;
int api_function_names_version;

struct zorbel_api_entry {
    const char *name;
    lua_CFunction handler;
    // Whether the tokenizer knows the name as an API call.
    int listed;
};

static const zorbel_api_entry api_functions[] = {
    {"flip", zb_flip, 1},
    {"camera", zb_camera, 1},
    {"clip", zb_clip, 1},
    {"cls", zb_cls, 1},
    {"folder", zb_folder, 1},
    {"ls", zb_ls, 1},
    {"dir", zb_ls, 1},
    {"cd", zb_cd, 1},
    {"mkdir", zb_mkdir, 1},
    {"backup", zb_backup, 1},
    {"install_demos", zb_install_demos, 1},
    {"install_games", zb_install_games, 1},
    {"keyconfig", zb_keyconfig, 1},
    {"browse", zb_browse, 1},
    {"pset", zb_pset, 1},
    {"pget", zb_pget, 1},
    {"color", zb_color, 1},
    {"print", zb_print, 1},
    {"printh", zb_printh, 1},
    {"tostr", zb_tostr, 1},
    {"__print", zb_print, 0},
    {"__printh", zb_printh, 0},
    {"__tostr", zb_tostr, 0},
    {"cursor", zb_cursor, 1},
    {"tonum", zb_tonum, 1},
    {"spr", zb_spr, 1},
    {"sspr", zb_sspr, 1},
    {"rect", zb_rect, 1},
    {"rectfill", zb_rectfill, 1},
    {"circ", zb_circ, 1},
    {"circfill", zb_circfill, 1},
    {"line", zb_line, 1},
    {"tline", zb_tline, 1},
    {"pal", zb_pal, 1},
    {"palt", zb_palt, 1},
    {"fillp", zb_fillp, 1},
    {"mapdraw", zb_map, 1},
    {"map", zb_map, 1},
    {"mget", zb_mget, 1},
    {"mset", zb_mset, 1},
    {"fget", zb_fget, 1},
    {"fset", zb_fset, 1},
    {"sget", zb_sget, 1},
    {"sset", zb_sset, 1},
    {"music", zb_music, 1},
    {"sfx", zb_sfx, 1},
    {"peek", zb_peek, 1},
    {"poke", zb_poke, 1},
    {"serial", zb_serial, 1},
    {"peek2", zb_peek2, 1},
    {"poke2", zb_poke2, 1},
    {"peek4", zb_peek4, 1},
    {"poke4", zb_poke4, 1},
    {"memcpy", zb_memcpy, 1},
    {"memset", zb_memset, 1},
    {"reload", zb_reload, 1},
    {"cstore", zb_cstore, 1},
    {"rnd", zb_rnd, 1},
    {"srand", zb_srand, 1},
    {"flr", zb_flr, 1},
    {"ceil", zb_ceil, 1},
    {"sgn", zb_sgn, 1},
    {"abs", zb_abs, 1},
    {"min", zb_min, 1},
    {"max", zb_max, 1},
    {"mid", zb_mid, 1},
    {"cos", zb_cos, 1},
    {"sin", zb_sin, 1},
    {"sqrt", zb_sqrt, 1},
    {"atan2", zb_atan2, 1},
    {"band", zb_band, 1},
    {"bor", zb_bor, 1},
    {"bxor", zb_bxor, 1},
    {"bnot", zb_bnot, 1},
    {"shl", zb_shl, 1},
    {"shr", zb_shr, 1},
    {"lshr", zb_lshr, 1},
    {"rotl", zb_rotl, 1},
    {"rotr", zb_rotr, 1},
    {"__load", zb_load, 0},
    {"load", zb_load, 1},
    {"save", zb_save, 1},
    {"run", zb_run, 1},
    {"stop", zb_stop, 1},
    {"__stop", zb_stop, 0},
    {"reboot", zb_reboot, 0},
    {"shutdown", zb_shutdown, 0},
    {"exit", zb_shutdown, 0},
    {"info", zb_info, 0},
    {"export", zb_export, 0},
    {"import", zb_import, 0},
    {"help", zb_help, 0},
    {"time", zb_time, 1},
    {"t", zb_time, 0},
    {"login", zb_login, 1},
    {"logout", zb_logout, 1},
    {"bbsreq", zb_bbsreq, 1},
    {"scoresub", zb_scoresub, 1},
    {"extcmd", zb_extcmd, 1},
    {"__extcmd", zb_extcmd, 0},
    {"radio", zb_radio, 0},
    {"set_draw_slice", zb_set_draw_slice, 1},
    {"btn", zb_btn, 1},
    {"btnp", zb_btnp, 1},
    {"_menuitem", zb_menuitem, 0},
    {"cartdata", zb_cartdata, 1},
    {"dget", zb_dget, 1},
    {"dset", zb_dset, 1},
    {"stat", zb_stat, 1},
    {"sub", str_sub, 1},
    {"chr", zb_chr, 1},
    {"ord", zb_ord, 1},
    {"__pairs__", luaB_pairs, 0},
    {"__ipairs__", luaB_ipairs, 0},
    {"type", luaB_type, 1},
    {"next", luaB_next, 1},
    {"setmetatable", luaB_setmetatable, 1},
    {"getmetatable", luaB_getmetatable, 1},
    {"rawequal", luaB_rawequal, 1},
    {"rawlen", luaB_rawlen, 1},
    {"rawget", luaB_rawget, 1},
    {"rawset", luaB_rawset, 1},
    {"assert", luaB_assert, 1},
    {"cocreate", luaB_cocreate, 1},
    {"coresume", zb_coresume, 1},
    {"yield", zb_yield, 1},
    {"costatus", luaB_costatus, 1},
    {"unpack", unpack, 1},
    {"pack", pack, 1},
    {"__trace", db_traceback, 0},
    {"trace", db_traceback, 0},
    {"holdframe", zb_holdframe, 0},
    {"_startframe", zb_holdframe, 0},
    {"_get_menu_item_selected", zb_get_menu_item_selected, 0},
    {"_update_buttons", zb_update_buttons, 0},
    {"_update_framerate", zb_update_frame_rate, 0},
    {"_set_mainloop_exists", zb_set_mainloop_exists, 0},
    {"_set_fps", zb_set_fps, 0},
    {"_mark_cpu", zb_mark_cpu, 0},
    {"_map_display", zb_map_display, 0},
    {"__refund_cpu__", zb_refund_cpu, 0},
};

static const zorbel_api_entry system_functions[] = {
    {"__refund_cpu__", zb_refund_cpu, 0},
    {"__pairs__", luaB_pairs, 0},
    {"__ipairs__", luaB_ipairs, 0},
    {"__stop", zb_stop, 0},
    {"__print", zb_print, 0},
    {"__printh", zb_printh, 0},
    {"__tostr", zb_tostr, 0},
    {"__load", zb_load, 0},
    {"__extcmd", zb_extcmd, 0},
    {"__tostring__", luaB_tostring, 0},
    {"tostring", luaB_tostring, 0},
    {"__type", luaB_type, 0},
    {"__coresume", zb_coresume, 0},
    {"__yielded_to_escape_slice", zb__yielded_to_escape_slice, 0},
    {"cd", zb_cd, 0},
    {"mkdir", zb_mkdir, 0},
    {"run", zb_run, 0},
    {"ls", zb_ls, 0},
    {"login", zb_login, 0},
    {"load", zb_load, 0},
    {"save", zb_save, 0},
    {"help", zb_help, 0},
    {"reboot", zb_reboot, 0},
    {"shutdown", zb_shutdown, 0},
    {"exit", zb_shutdown, 0},
    {"info", zb_info, 0},
    {"export", zb_export, 0},
    {"import", zb_import, 0},
};

void init_api_function_names()
{
    api_function_names = 0;
    api_function_name[0][0] = 0;
    api_function_names_version++;
}

void add_api_function_name(const char *name)
{
    if (api_function_names >= ZORBEL_API_NAMES_MAX)
        return;
    snprintf(api_function_name[api_function_names], ZORBEL_API_NAME_SIZE, "%s", name);
    api_function_names++;
    api_function_names_version++;
}

static void register_functions(lua_State *L, const zorbel_api_entry *entries, int count, int list)
{
    for (int i = 0; i < count; i++) {
        lua_pushcclosure(L, entries[i].handler, 0);
        lua_setglobal(L, entries[i].name);
        if (list && entries[i].listed)
            add_api_function_name(entries[i].name);
    }
}

void add_c_functions(lua_State *L)
{
    init_api_function_names();
    register_functions(L, api_functions, (int)(sizeof api_functions / sizeof api_functions[0]), 1);
}

void add_c_functions_system(lua_State *L)
{
    register_functions(L, system_functions,
                       (int)(sizeof system_functions / sizeof system_functions[0]), 0);
}
