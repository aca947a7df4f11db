// Stand-ins for handlers still to be written: each does nothing and returns
// no results. Delete a stand-in when its handler is written.
#include "zorbel_api_placeholders.h"

#include "lua.h"

#define ZORBEL_PLACEHOLDER(name)                                                                   \
    int name(lua_State *L)                                                                         \
    {                                                                                              \
        (void)L;                                                                                   \
        return 0;                                                                                  \
    }

ZORBEL_PLACEHOLDER(zb_folder)
ZORBEL_PLACEHOLDER(zb_ls)
ZORBEL_PLACEHOLDER(zb_cd)
ZORBEL_PLACEHOLDER(zb_mkdir)
ZORBEL_PLACEHOLDER(zb_backup)
ZORBEL_PLACEHOLDER(zb_install_demos)
ZORBEL_PLACEHOLDER(zb_install_games)
ZORBEL_PLACEHOLDER(zb_keyconfig)
ZORBEL_PLACEHOLDER(zb_browse)
ZORBEL_PLACEHOLDER(zb_printh)
ZORBEL_PLACEHOLDER(zb_music)
ZORBEL_PLACEHOLDER(zb_sfx)
ZORBEL_PLACEHOLDER(zb_serial)
ZORBEL_PLACEHOLDER(zb_memcpy)
ZORBEL_PLACEHOLDER(zb_memset)
ZORBEL_PLACEHOLDER(zb_reload)
ZORBEL_PLACEHOLDER(zb_cstore)
ZORBEL_PLACEHOLDER(zb_load)
ZORBEL_PLACEHOLDER(zb_save)
ZORBEL_PLACEHOLDER(zb_run)
ZORBEL_PLACEHOLDER(zb_stop)
ZORBEL_PLACEHOLDER(zb_reboot)
ZORBEL_PLACEHOLDER(zb_shutdown)
ZORBEL_PLACEHOLDER(zb_info)
ZORBEL_PLACEHOLDER(zb_export)
ZORBEL_PLACEHOLDER(zb_import)
ZORBEL_PLACEHOLDER(zb_help)
ZORBEL_PLACEHOLDER(zb_login)
ZORBEL_PLACEHOLDER(zb_logout)
ZORBEL_PLACEHOLDER(zb_bbsreq)
ZORBEL_PLACEHOLDER(zb_scoresub)
ZORBEL_PLACEHOLDER(zb_extcmd)
ZORBEL_PLACEHOLDER(zb_radio)
ZORBEL_PLACEHOLDER(zb_set_draw_slice)
ZORBEL_PLACEHOLDER(zb_menuitem)
ZORBEL_PLACEHOLDER(zb_cartdata)
ZORBEL_PLACEHOLDER(zb_dget)
ZORBEL_PLACEHOLDER(zb_dset)
ZORBEL_PLACEHOLDER(zb_stat)
ZORBEL_PLACEHOLDER(zb_get_menu_item_selected)
