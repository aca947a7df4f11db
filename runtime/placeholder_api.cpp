// Placeholder for the registration of the console's API: no handler exists
// yet, so a new script state gets no globals.
#include "zorbel_api.h"

void add_c_functions(lua_State *L)
{
    (void)L;
}
