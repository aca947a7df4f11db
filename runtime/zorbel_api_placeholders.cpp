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

ZORBEL_PLACEHOLDER(zb_serial)
