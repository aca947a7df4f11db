#ifndef ZORBEL_API_PLACEHOLDERS_H
#define ZORBEL_API_PLACEHOLDERS_H

// Handlers the registration table names, declared here until the headers
// of their API files are in place; a name leaves this list with its file.

#include "zb_gfx_api.h"
#include "zb_num_api.h"
#include "zorbel_buttons.h"

struct lua_State;

// System functions, cart data, loading and files.
int zb_folder(lua_State *L);
int zb_ls(lua_State *L);
int zb_cd(lua_State *L);
int zb_mkdir(lua_State *L);
int zb_backup(lua_State *L);
int zb_install_demos(lua_State *L);
int zb_install_games(lua_State *L);
int zb_keyconfig(lua_State *L);
int zb_browse(lua_State *L);
int zb_printh(lua_State *L);
int zb_music(lua_State *L);
int zb_sfx(lua_State *L);
int zb_serial(lua_State *L);
int zb_memcpy(lua_State *L);
int zb_memset(lua_State *L);
int zb_reload(lua_State *L);
int zb_cstore(lua_State *L);
int zb_load(lua_State *L);
int zb_save(lua_State *L);
int zb_run(lua_State *L);
int zb_stop(lua_State *L);
int zb_reboot(lua_State *L);
int zb_shutdown(lua_State *L);
int zb_info(lua_State *L);
int zb_export(lua_State *L);
int zb_import(lua_State *L);
int zb_help(lua_State *L);
int zb_login(lua_State *L);
int zb_logout(lua_State *L);
int zb_bbsreq(lua_State *L);
int zb_scoresub(lua_State *L);
int zb_extcmd(lua_State *L);
int zb_radio(lua_State *L);
int zb_set_draw_slice(lua_State *L);
int zb_menuitem(lua_State *L);
int zb_cartdata(lua_State *L);
int zb_dget(lua_State *L);
int zb_dset(lua_State *L);
int zb_stat(lua_State *L);
int zb_get_menu_item_selected(lua_State *L);

#endif
