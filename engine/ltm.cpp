/*
** Tag methods.
*/
#include "ltm.h"

#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

static const char udatatypename[] = "userdata";

// Indexed through ttypename as tag plus one, so "no value" answers LUA_TNONE (-1); light and full
// userdata share one name.
const char *const luaT_typenames_[LUA_TOTALTAGS] = {
    "no value", "nil",      "boolean",     udatatypename, "number", "string",
    "table",    "function", udatatypename, "thread",      "proto",  "upval"};

// Kept in the order of TMS, since luaT_init interns entry i as the name of event i.
const char *const luaT_eventname[TM_N] = {
    "__index", "__newindex", "__gc",   "__mode", "__len",    "__eq",   "__add",  "__sub",
    "__mul",   "__div",      "__mod",  "__pow",  "__and",    "__or",   "__xor",  "__shl",
    "__shr",   "__lshr",     "__rotl", "__rotr", "__not",    "__idiv", "__peek", "__peek2",
    "__peek4", "__unm",      "__lt",   "__le",   "__concat", "__call"};

void luaT_init(lua_State *L)
{
    for (int i = 0; i < TM_N; i++) {
        G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
        luaS_fix(G(L)->tmname[i]); /* never collected */
    }
}

const TValue *luaT_gettm(Table *events, TMS event, TString *ename)
{
    // Only events up to TM_EQ have a bit in flags; gfasttm tests that bit before calling here, so
    // a miss sets it and later lookups skip the table.
    const TValue *tm = luaH_getshrstr(events, ename);
    lua_assert(event <= TM_EQ);
    if (ttisnil(tm)) {
        events->flags |= cast_byte(1u << event); /* remember the absence */
        return NULL;
    }
    return tm;
}

const TValue *luaT_gettmbyobj(lua_State *L, const TValue *o, TMS event)
{
    Table *mt;
    // Tables and full userdata carry their own metatable; every other type shares the one G(L)->mt
    // holds for its tag.
    switch (ttypenv(o)) {
    case LUA_TTABLE:
        mt = hvalue(o)->metatable;
        break;
    case LUA_TUSERDATA:
        mt = uvalue(o)->metatable;
        break;
    default:
        mt = G(L)->mt[ttypenv(o)];
    }
    // With no metatable the answer is luaO_nilobject, not NULL, so callers test it with ttisnil.
    return mt ? luaH_getshrstr(mt, G(L)->tmname[event]) : luaO_nilobject;
}
