// The console's globals: a cart's state holds these and what the header
// script defines, and no standard library.
#include "zorbel_api.h"

#include <cstdio>

#include "lua.h"
#include "lualib.h"
#include "zb_gfx_api.h"
#include "zb_num_api.h"
#include "zb_sys_api.h"
#include "zorbel_api_table.h"
#include "zorbel_buttons.h"
#include "zorbel_run.h"
#include "zorbel_serial.h"

// Each name is cut by snprintf to at most ZORBEL_API_NAME_SIZE - 1 characters and always ends in a
// terminator.
char api_function_name[ZORBEL_API_NAMES_MAX][ZORBEL_API_NAME_SIZE];
int api_function_names;
int api_function_names_version;

#define API_ENTRY(name, handler, listed) {name, handler, listed},

struct zorbel_api_entry {
    const char *name;
    lua_CFunction handler;
    // Whether the tokenizer knows the name as an API call.
    int listed;
};

// Both API and LIB entries expand to the same initializer, so this array holds them alike, in the
// table's order, which becomes both the registration order and the order of the name list.
static const zorbel_api_entry api_functions[] = {ZORBEL_API_FUNCTIONS(API_ENTRY, API_ENTRY)};

static const zorbel_api_entry system_functions[] = {
    ZORBEL_API_SYSTEM_FUNCTIONS(API_ENTRY, API_ENTRY)};

void init_api_function_names()
{
    api_function_names = 0;
    api_function_name[0][0] = 0;
    api_function_names_version++;
}

void add_api_function_name(const char *name)
{
    // A name past the cap is dropped without notice, though register_functions has already bound
    // its global.
    if (api_function_names >= ZORBEL_API_NAMES_MAX)
        return;
    snprintf(api_function_name[api_function_names], ZORBEL_API_NAME_SIZE, "%s", name);
    api_function_names++;
    api_function_names_version++;
}

static void register_functions(lua_State *L, const zorbel_api_entry *entries, int count, int list)
{
    for (int i = 0; i < count; i++) {
        // When a later entry has the same name, it replaces the earlier global.
        lua_pushcclosure(L, entries[i].handler, 0);
        lua_setglobal(L, entries[i].name);
        if (list && entries[i].listed)
            add_api_function_name(entries[i].name);
    }
}

void add_c_functions(lua_State *L)
{
    // Clearing first keeps each new cart state from appending a second copy of every name.
    init_api_function_names();
    register_functions(L, api_functions, (int)(sizeof api_functions / sizeof api_functions[0]), 1);
}

void add_c_functions_system(lua_State *L)
{
    // The name list is left alone here; for example, "load" is simply bound to zb_load again.
    register_functions(L, system_functions,
                       (int)(sizeof system_functions / sizeof system_functions[0]), 0);
}
