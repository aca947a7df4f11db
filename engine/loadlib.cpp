/*
** The package library: require and the table "package" with its searchers.
** Nothing in the console opens it. Native libraries cannot be loaded: the
** native searchers and loadlib report so.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#define LUA_ROOT "/usr/local/"
#define LUA_LDIR LUA_ROOT "share/lua/5.2/"
#define LUA_CDIR LUA_ROOT "lib/lua/5.2/"
#define LUA_PATH_DEFAULT                                                                           \
    LUA_LDIR "?.lua;" LUA_LDIR "?/init.lua;" LUA_CDIR "?.lua;" LUA_CDIR "?/init.lua;"              \
             "./?.lua"
#define LUA_CPATH_DEFAULT                                                                          \
    LUA_CDIR "?.so;" LUA_CDIR "loadall.so;"                                                        \
             "./?.so"

#define LUA_DIRSEP    "/"
#define LUA_PATH_SEP  ";"
#define LUA_PATH_MARK "?"
#define LUA_EXEC_DIR  "!"
#define LUA_IGMARK    "-"

/* stands for the default path where a path from the environment has ";;" */
#define AUXMARK "\1"

#define DLMSG "dynamic libraries not enabled; check your Lua installation"

/* where loadlib failed: there is no loader of native libraries at all */
#define LIB_FAIL "absent"

static int ll_loadlib(lua_State *L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushnil(L);
    lua_pushliteral(L, DLMSG);
    lua_pushliteral(L, LIB_FAIL);
    return 3;
}

static int readable(const char *filename)
{
    FILE *f = fopen(filename, "r");
    if (f == NULL)
        return 0;
    fclose(f);
    return 1;
}

/* the next template of path (pushed), or null when there is none */
static const char *pushnexttemplate(lua_State *L, const char *path)
{
    while (*path == *LUA_PATH_SEP)
        path++;
    if (*path == '\0')
        return NULL;
    const char *l = strchr(path, *LUA_PATH_SEP);
    if (l == NULL)
        l = path + strlen(path);
    lua_pushlstring(L, path, (size_t)(l - path));
    return l;
}

/* the first readable file of path for name (pushed), or null with the list
   of files tried pushed */
static const char *searchpath(lua_State *L, const char *name, const char *path, const char *sep,
                              const char *dirsep)
{
    luaL_Buffer msg;
    luaL_buffinit(L, &msg);
    if (*sep != '\0' && strchr(name, *sep) != NULL)
        name = luaL_gsub(L, name, sep, dirsep);
    while ((path = pushnexttemplate(L, path)) != NULL) {
        const char *filename = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        lua_remove(L, -2); /* the template */
        if (readable(filename))
            return filename;
        lua_pushfstring(L, "\n\tno file " LUA_QS, filename);
        lua_remove(L, -2);
        luaL_addvalue(&msg);
    }
    luaL_pushresult(&msg);
    return NULL;
}

static int ll_searchpath(lua_State *L)
{
    const char *f = searchpath(L, luaL_checkstring(L, 1), luaL_checkstring(L, 2),
                               luaL_optstring(L, 3, "."), luaL_optstring(L, 4, LUA_DIRSEP));
    if (f != NULL)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2; /* nil and the files tried */
}

/* the path in field pname of the package table (upvalue 1) searched for name */
static const char *findfile(lua_State *L, const char *name, const char *pname)
{
    lua_getfield(L, lua_upvalueindex(1), pname);
    const char *path = lua_tostring(L, -1);
    if (path == NULL)
        luaL_error(L, LUA_QL("package.%s") " must be a string", pname);
    return searchpath(L, name, path, ".", LUA_DIRSEP);
}

static int checkload(lua_State *L, int stat, const char *filename)
{
    if (stat) { /* the loader and, as its extra value, the file */
        lua_pushstring(L, filename);
        return 2;
    }
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s",
                      lua_tostring(L, 1), filename, lua_tostring(L, -1));
}

static int searcher_Lua(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    const char *filename = findfile(L, name, "path");
    if (filename == NULL)
        return 1; /* the files tried */
    return checkload(L, (luaL_loadfile(L, filename) == LUA_OK), filename);
}

/* a native library would be opened here; none can be */
static int loadfunc(lua_State *L, const char *filename, const char *modname)
{
    (void)filename;
    (void)modname;
    lua_pushliteral(L, DLMSG);
    return 1;
}

static int searcher_C(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    const char *filename = findfile(L, name, "cpath");
    if (filename == NULL)
        return 1;
    return checkload(L, (loadfunc(L, filename, name) == 0), filename);
}

static int searcher_Croot(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    const char *p = strchr(name, '.');
    if (p == NULL)
        return 0; /* not a submodule */
    lua_pushlstring(L, name, (size_t)(p - name));
    const char *filename = findfile(L, lua_tostring(L, -1), "cpath");
    if (filename == NULL)
        return 1;
    if (loadfunc(L, filename, name) != 0) {
        lua_pushfstring(L, "\n\tno module " LUA_QS " in file " LUA_QS, name, filename);
        return 1;
    }
    lua_pushstring(L, filename);
    return 2;
}

static int searcher_preload(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1))
        lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

/* the loader of name and its extra value, found by package.searchers */
static void findloader(lua_State *L, const char *name)
{
    luaL_Buffer msg;
    luaL_buffinit(L, &msg);
    lua_getfield(L, lua_upvalueindex(1), "searchers");
    if (!lua_istable(L, 3))
        luaL_error(L, LUA_QL("package.searchers") " must be a table");
    for (int i = 1;; i++) {
        lua_rawgeti(L, 3, i);
        if (lua_isnil(L, -1)) { /* no searcher left */
            lua_pop(L, 1);
            luaL_pushresult(&msg);
            luaL_error(L, "module " LUA_QS " not found:%s", name, lua_tostring(L, -1));
        }
        lua_pushstring(L, name);
        lua_call(L, 1, 2);
        if (lua_isfunction(L, -2))
            return;
        if (lua_isstring(L, -2)) {
            lua_pop(L, 1);
            luaL_addvalue(&msg);
        } else {
            lua_pop(L, 2);
        }
    }
}

static int ll_require(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, 2, name);
    if (lua_toboolean(L, -1))
        return 1; /* already loaded */
    lua_pop(L, 1);
    findloader(L, name);
    lua_pushstring(L, name);
    lua_insert(L, -2); /* name, then the loader's extra value */
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        lua_setfield(L, 2, name);
    lua_getfield(L, 2, name);
    if (lua_isnil(L, -1)) { /* the module set nothing: it counts as loaded */
        lua_pushboolean(L, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, 2, name);
    }
    return 1;
}

/* whether the registry asks to ignore the environment */
static int noenv(lua_State *L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    int b = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return b;
}

static void setpath(lua_State *L, const char *fieldname, const char *envname1, const char *envname2,
                    const char *def)
{
    const char *path = getenv(envname1);
    if (path == NULL)
        path = getenv(envname2);
    if (path == NULL || noenv(L)) {
        lua_pushstring(L, def);
    } else {
        path = luaL_gsub(L, path, LUA_PATH_SEP LUA_PATH_SEP, LUA_PATH_SEP AUXMARK LUA_PATH_SEP);
        luaL_gsub(L, path, AUXMARK, def);
        lua_remove(L, -2);
    }
    lua_setfield(L, -2, fieldname);
}

static const luaL_Reg pk_funcs[] = {
    {"loadlib", ll_loadlib}, {"searchpath", ll_searchpath}, {NULL, NULL}};

static const luaL_Reg ll_funcs[] = {{"require", ll_require}, {NULL, NULL}};

int luaopen_package(lua_State *L)
{
    static const lua_CFunction searchers[] = {searcher_preload, searcher_Lua, searcher_C,
                                              searcher_Croot, NULL};
    luaL_newlib(L, pk_funcs);
    lua_createtable(L, sizeof(searchers) / sizeof(searchers[0]) - 1, 0);
    for (int i = 0; searchers[i] != NULL; i++) {
        lua_pushvalue(L, -2); /* each searcher sees the package table */
        lua_pushcclosure(L, searchers[i], 1);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "searchers");
    setpath(L, "path", "LUA_PATH_5_2", "LUA_PATH", LUA_PATH_DEFAULT);
    setpath(L, "cpath", "LUA_CPATH_5_2", "LUA_CPATH", LUA_CPATH_DEFAULT);
    lua_pushliteral(L, LUA_DIRSEP "\n" LUA_PATH_SEP "\n" LUA_PATH_MARK "\n" LUA_EXEC_DIR
                                  "\n" LUA_IGMARK "\n");
    lua_setfield(L, -2, "config");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_setfield(L, -2, "loaded");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_setfield(L, -2, "preload");
    lua_pushglobaltable(L);
    lua_pushvalue(L, -2);
    luaL_setfuncs(L, ll_funcs, 1); /* require sees the package table too */
    lua_pop(L, 1);
    return 1;
}
