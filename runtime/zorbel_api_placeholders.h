#ifndef ZORBEL_API_PLACEHOLDERS_H
#define ZORBEL_API_PLACEHOLDERS_H

// Handlers the registration table names, declared here until the headers
// of their API files are in place; a name leaves this list with its file.

#include "zb_gfx_api.h"
#include "zb_num_api.h"
#include "zorbel_buttons.h"

struct lua_State;

// The serial channels.
int zb_serial(lua_State *L);

#endif
