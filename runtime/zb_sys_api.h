#ifndef ZB_SYS_API_H
#define ZB_SYS_API_H

// The script functions that talk to the machine as a whole: stat and
// extcmd, program control, cart data and bulk memory, loading and saving,
// files, sound, the pause menu's items, and the stubs of this build.

#include <cstddef>

struct lua_State;

// File names the script functions take are shorter than this; longer ones
// are refused.
#define ZB_NAME_LIMIT 512

int zb_stat(lua_State *L);
int zb_extcmd(lua_State *L);
int zb_run(lua_State *L);
int zb_stop(lua_State *L);
int zb_shutdown(lua_State *L);
int zb_reboot(lua_State *L);
int zb_help(lua_State *L);
int zb_backup(lua_State *L);
int zb_menuitem(lua_State *L);
int zb_get_menu_item_selected(lua_State *L);
int zb_keyconfig(lua_State *L);
int zb_install_games(lua_State *L);
int zb_install_demos(lua_State *L);
int zb_browse(lua_State *L);
int zb_login(lua_State *L);
int zb_logout(lua_State *L);
int zb_radio(lua_State *L);
int zb_scoresub(lua_State *L);
int zb_bbsreq(lua_State *L);
int zb_export(lua_State *L);
int zb_import(lua_State *L);
int zb_folder(lua_State *L);
int zb_set_draw_slice(lua_State *L);

int zb_load(lua_State *L);
int zb_save(lua_State *L);
int zb_info(lua_State *L);
int zb_cartdata(lua_State *L);
int zb_dget(lua_State *L);
int zb_dset(lua_State *L);
int zb_memcpy(lua_State *L);
int zb_memset(lua_State *L);
int zb_reload(lua_State *L);
int zb_cstore(lua_State *L);

int zb_ls(lua_State *L);
int zb_cd(lua_State *L);
int zb_mkdir(lua_State *L);
int zb_printh(lua_State *L);

int zb_sfx(lua_State *L);
int zb_music(lua_State *L);

// Forgets the status messages already shown once (scoresub, bbsreq), the
// last accepted reset, the save confirmation and printh's log files and
// byte total: the state a fresh player starts with.
void zb_sys_api_reset();
// The parts of it that the cart-data and file functions keep.
void zb_cart_api_reset();
void zb_file_api_reset();

// root_path + working_folder + name into out (capacity bytes), resolved; 0,
// or 1 when it does not fit or leads outside the root folder.
int zorbel_root_file_path(const char *name, char *out, size_t capacity);

#endif
