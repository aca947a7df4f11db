#ifndef ZORBEL_API_H
#define ZORBEL_API_H

// Registration of the console's functions into a script state, and the list
// of API names the tokenizer knows.

struct lua_State;

#define ZORBEL_API_NAMES_MAX 256
#define ZORBEL_API_NAME_SIZE 64

extern char api_function_name[ZORBEL_API_NAMES_MAX][ZORBEL_API_NAME_SIZE];
extern int api_function_names;
// Moves on whenever the list changes, so a table built from it can tell it
// is out of date.
extern int api_function_names_version;

// Every global of the console into L, rebuilding the API name list.
void add_c_functions(lua_State *L);
// The hidden functions and the console commands, again before a compile.
void add_c_functions_system(lua_State *L);
void init_api_function_names();
void add_api_function_name(const char *name);

#endif
