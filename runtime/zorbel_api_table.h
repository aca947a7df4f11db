/*
 * The two lists are X-macros: a user passes one macro for API entries and one for LIB entries and
 * gets one expansion per entry. Some handlers appear under several names, as with ls and dir, map
 * and mapdraw, time and t, shutdown and exit, and holdframe and _startframe. Names with leading
 * underscores, such as __print and __load, are unlisted copies of listed functions, which the
 * tokenizer never treats as API calls. The system list repeats many names of the first list with
 * listed 0. Moving or inserting a listed entry in the first list changes the names' positions in
 * api_function_name.
 */
#ifndef ZORBEL_API_TABLE_H
#define ZORBEL_API_TABLE_H

// The globals the console gives a cart, in the order they are registered:
// the tokenizer's list of API names follows it. Each entry is
// API(name, handler, listed) for a handler of the console or
// LIB(name, handler, listed) for a function of the engine's libraries, where
// listed tells whether the tokenizer knows the name as an API call. A host of
// the engine alone (zvm, the engine's tests) takes the LIB entries and adds
// its own stand-ins for the rest, so it needs no console code.

// Registered into every new cart state.
#define ZORBEL_API_FUNCTIONS(API, LIB)                                                             \
    API("flip", zb_flip, 1)                                                                        \
    API("camera", zb_camera, 1)                                                                    \
    API("clip", zb_clip, 1)                                                                        \
    API("cls", zb_cls, 1)                                                                          \
    API("folder", zb_folder, 1)                                                                    \
    API("ls", zb_ls, 1)                                                                            \
    API("dir", zb_ls, 1)                                                                           \
    API("cd", zb_cd, 1)                                                                            \
    API("mkdir", zb_mkdir, 1)                                                                      \
    API("backup", zb_backup, 1)                                                                    \
    API("install_demos", zb_install_demos, 1)                                                      \
    API("install_games", zb_install_games, 1)                                                      \
    API("keyconfig", zb_keyconfig, 1)                                                              \
    API("browse", zb_browse, 1)                                                                    \
    API("pset", zb_pset, 1)                                                                        \
    API("pget", zb_pget, 1)                                                                        \
    API("color", zb_color, 1)                                                                      \
    API("print", zb_print, 1)                                                                      \
    API("printh", zb_printh, 1)                                                                    \
    API("tostr", zb_tostr, 1)                                                                      \
    API("__print", zb_print, 0)                                                                    \
    API("__printh", zb_printh, 0)                                                                  \
    API("__tostr", zb_tostr, 0)                                                                    \
    API("cursor", zb_cursor, 1)                                                                    \
    API("tonum", zb_tonum, 1)                                                                      \
    API("spr", zb_spr, 1)                                                                          \
    API("sspr", zb_sspr, 1)                                                                        \
    API("rect", zb_rect, 1)                                                                        \
    API("rectfill", zb_rectfill, 1)                                                                \
    API("circ", zb_circ, 1)                                                                        \
    API("circfill", zb_circfill, 1)                                                                \
    API("line", zb_line, 1)                                                                        \
    API("tline", zb_tline, 1)                                                                      \
    API("pal", zb_pal, 1)                                                                          \
    API("palt", zb_palt, 1)                                                                        \
    API("fillp", zb_fillp, 1)                                                                      \
    API("mapdraw", zb_map, 1)                                                                      \
    API("map", zb_map, 1)                                                                          \
    API("mget", zb_mget, 1)                                                                        \
    API("mset", zb_mset, 1)                                                                        \
    API("fget", zb_fget, 1)                                                                        \
    API("fset", zb_fset, 1)                                                                        \
    API("sget", zb_sget, 1)                                                                        \
    API("sset", zb_sset, 1)                                                                        \
    API("music", zb_music, 1)                                                                      \
    API("sfx", zb_sfx, 1)                                                                          \
    API("peek", zb_peek, 1)                                                                        \
    API("poke", zb_poke, 1)                                                                        \
    API("serial", zb_serial, 1)                                                                    \
    API("peek2", zb_peek2, 1)                                                                      \
    API("poke2", zb_poke2, 1)                                                                      \
    API("peek4", zb_peek4, 1)                                                                      \
    API("poke4", zb_poke4, 1)                                                                      \
    API("memcpy", zb_memcpy, 1)                                                                    \
    API("memset", zb_memset, 1)                                                                    \
    API("reload", zb_reload, 1)                                                                    \
    API("cstore", zb_cstore, 1)                                                                    \
    API("rnd", zb_rnd, 1)                                                                          \
    API("srand", zb_srand, 1)                                                                      \
    API("flr", zb_flr, 1)                                                                          \
    API("ceil", zb_ceil, 1)                                                                        \
    API("sgn", zb_sgn, 1)                                                                          \
    API("abs", zb_abs, 1)                                                                          \
    API("min", zb_min, 1)                                                                          \
    API("max", zb_max, 1)                                                                          \
    API("mid", zb_mid, 1)                                                                          \
    API("cos", zb_cos, 1)                                                                          \
    API("sin", zb_sin, 1)                                                                          \
    API("sqrt", zb_sqrt, 1)                                                                        \
    API("atan2", zb_atan2, 1)                                                                      \
    API("band", zb_band, 1)                                                                        \
    API("bor", zb_bor, 1)                                                                          \
    API("bxor", zb_bxor, 1)                                                                        \
    API("bnot", zb_bnot, 1)                                                                        \
    API("shl", zb_shl, 1)                                                                          \
    API("shr", zb_shr, 1)                                                                          \
    API("lshr", zb_lshr, 1)                                                                        \
    API("rotl", zb_rotl, 1)                                                                        \
    API("rotr", zb_rotr, 1)                                                                        \
    API("__load", zb_load, 0)                                                                      \
    API("load", zb_load, 1)                                                                        \
    API("save", zb_save, 1)                                                                        \
    API("run", zb_run, 1)                                                                          \
    API("stop", zb_stop, 1)                                                                        \
    API("__stop", zb_stop, 0)                                                                      \
    API("reboot", zb_reboot, 0)                                                                    \
    API("shutdown", zb_shutdown, 0)                                                                \
    API("exit", zb_shutdown, 0)                                                                    \
    API("info", zb_info, 0)                                                                        \
    API("export", zb_export, 0)                                                                    \
    API("import", zb_import, 0)                                                                    \
    API("help", zb_help, 0)                                                                        \
    API("time", zb_time, 1)                                                                        \
    API("t", zb_time, 0)                                                                           \
    API("login", zb_login, 1)                                                                      \
    API("logout", zb_logout, 1)                                                                    \
    API("bbsreq", zb_bbsreq, 1)                                                                    \
    API("scoresub", zb_scoresub, 1)                                                                \
    API("extcmd", zb_extcmd, 1)                                                                    \
    API("__extcmd", zb_extcmd, 0)                                                                  \
    API("radio", zb_radio, 0)                                                                      \
    API("set_draw_slice", zb_set_draw_slice, 1)                                                    \
    API("btn", zb_btn, 1)                                                                          \
    API("btnp", zb_btnp, 1)                                                                        \
    API("_menuitem", zb_menuitem, 0)                                                               \
    API("cartdata", zb_cartdata, 1)                                                                \
    API("dget", zb_dget, 1)                                                                        \
    API("dset", zb_dset, 1)                                                                        \
    API("stat", zb_stat, 1)                                                                        \
    LIB("sub", str_sub, 1)                                                                         \
    API("chr", zb_chr, 1)                                                                          \
    API("ord", zb_ord, 1)                                                                          \
    LIB("__pairs__", luaB_pairs, 0)                                                                \
    LIB("__ipairs__", luaB_ipairs, 0)                                                              \
    LIB("type", luaB_type, 1)                                                                      \
    LIB("next", luaB_next, 1)                                                                      \
    LIB("setmetatable", luaB_setmetatable, 1)                                                      \
    LIB("getmetatable", luaB_getmetatable, 1)                                                      \
    LIB("rawequal", luaB_rawequal, 1)                                                              \
    LIB("rawlen", luaB_rawlen, 1)                                                                  \
    LIB("rawget", luaB_rawget, 1)                                                                  \
    LIB("rawset", luaB_rawset, 1)                                                                  \
    LIB("assert", luaB_assert, 1)                                                                  \
    LIB("cocreate", luaB_cocreate, 1)                                                              \
    API("coresume", zb_coresume, 1)                                                                \
    API("yield", zb_yield, 1)                                                                      \
    LIB("costatus", luaB_costatus, 1)                                                              \
    LIB("unpack", unpack, 1)                                                                       \
    LIB("pack", pack, 1)                                                                           \
    LIB("__trace", db_traceback, 0)                                                                \
    LIB("trace", db_traceback, 0)                                                                  \
    API("holdframe", zb_holdframe, 0)                                                              \
    API("_startframe", zb_holdframe, 0)                                                            \
    API("_get_menu_item_selected", zb_get_menu_item_selected, 0)                                   \
    API("_update_buttons", zb_update_buttons, 0)                                                   \
    API("_update_framerate", zb_update_frame_rate, 0)                                              \
    API("_set_mainloop_exists", zb_set_mainloop_exists, 0)                                         \
    API("_set_fps", zb_set_fps, 0)                                                                 \
    API("_mark_cpu", zb_mark_cpu, 0)                                                               \
    API("_map_display", zb_map_display, 0)                                                         \
    API("__refund_cpu__", zb_refund_cpu, 0)

// Registered again before each compile: the hidden functions the header
// script takes copies of, and the console commands.
#define ZORBEL_API_SYSTEM_FUNCTIONS(API, LIB)                                                      \
    API("__refund_cpu__", zb_refund_cpu, 0)                                                        \
    LIB("__pairs__", luaB_pairs, 0)                                                                \
    LIB("__ipairs__", luaB_ipairs, 0)                                                              \
    API("__stop", zb_stop, 0)                                                                      \
    API("__print", zb_print, 0)                                                                    \
    API("__printh", zb_printh, 0)                                                                  \
    API("__tostr", zb_tostr, 0)                                                                    \
    API("__load", zb_load, 0)                                                                      \
    API("__extcmd", zb_extcmd, 0)                                                                  \
    LIB("__tostring__", luaB_tostring, 0)                                                          \
    LIB("tostring", luaB_tostring, 0)                                                              \
    LIB("__type", luaB_type, 0)                                                                    \
    API("__coresume", zb_coresume, 0)                                                              \
    API("__yielded_to_escape_slice", zb__yielded_to_escape_slice, 0)                               \
    API("cd", zb_cd, 0)                                                                            \
    API("mkdir", zb_mkdir, 0)                                                                      \
    API("run", zb_run, 0)                                                                          \
    API("ls", zb_ls, 0)                                                                            \
    API("login", zb_login, 0)                                                                      \
    API("load", zb_load, 0)                                                                        \
    API("save", zb_save, 0)                                                                        \
    API("help", zb_help, 0)                                                                        \
    API("reboot", zb_reboot, 0)                                                                    \
    API("shutdown", zb_shutdown, 0)                                                                \
    API("exit", zb_shutdown, 0)                                                                    \
    API("info", zb_info, 0)                                                                        \
    API("export", zb_export, 0)                                                                    \
    API("import", zb_import, 0)

// For a host of the engine alone: its luaL_Reg entries are the LIB entries,
// ZORBEL_API_FUNCTIONS(ZORBEL_API_SKIP, ZORBEL_API_LIB_REG) and the same of
// the system functions.
#define ZORBEL_API_SKIP(name, handler, listed)
// For example, LIB("type", luaB_type, 1) becomes {"type", luaB_type}, and the listed flag is
// dropped. A luaL_Reg array built this way still needs its closing null entry after the expansion.
// __pairs__ and __ipairs__ appear in both lists, so joining the two expansions names them twice.
#define ZORBEL_API_LIB_REG(name, handler, listed) {name, handler},

#endif
