#ifndef ZORBEL_API_H
#define ZORBEL_API_H

// Registration of the console's functions into a script state.

struct lua_State;

void add_c_functions(lua_State *L);

#endif
