/*
** Shared helpers of the engine's own tests: a recording allocator and a
** state made with it.
*/
#ifndef engine_state_fixture_h
#define engine_state_fixture_h

#include <stdlib.h>

#include <map>
#include <vector>

#include "ldo.h"
#include "lgc.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

/*
** Counts what the engine asks for, checks that every free or resize names
** the host size the block really has, and charges each new block the way the
** console's allocator does (by type code, from the figure).
*/
struct TestAlloc {
    struct Block {
        size_t size;
        size_t figure;
        size_t charge;
    };
    std::map<void *, Block> blocks;
    size_t host_bytes = 0;
    size_t figures = 0;
    size_t charged = 0;
    size_t host_limit = (size_t)-1; /* refuse what would go past this */
    bool refuse_all = false;        /* refuse every block and resize, shrinks too */
    long refusals = 0;
    long size_mismatches = 0;
    struct New {
        size_t type;
        size_t size;
        size_t figure;
    };
    std::vector<New> news;

    static size_t charge_for(size_t type, size_t figure)
    {
        if (type == 2 || type >= 20)
            return 0;
        if (type >= 7)
            return 32;
        return figure;
    }
};

static inline void *test_alloc(void *ud, void *block, size_t old, size_t size, size_t figure)
{
    TestAlloc *a = static_cast<TestAlloc *>(ud);
    if (block != NULL) {
        auto it = a->blocks.find(block);
        if (it == a->blocks.end() || it->second.size != old)
            a->size_mismatches++;
    }
    if (size == 0) {
        if (block == NULL)
            return NULL;
        TestAlloc::Block b = a->blocks[block];
        a->blocks.erase(block);
        a->host_bytes -= b.size;
        a->figures -= b.figure;
        a->charged -= b.charge;
        free(block);
        return NULL;
    }
    if (a->refuse_all) {
        a->refusals++;
        return NULL;
    }
    size_t oldsize = block ? a->blocks[block].size : 0;
    if (size > oldsize && a->host_bytes - oldsize + size > a->host_limit) {
        a->refusals++;
        return NULL;
    }
    void *nb = realloc(block, size);
    if (nb == NULL)
        return NULL;
    TestAlloc::Block b;
    if (block != NULL) {
        b = a->blocks[block];
        a->blocks.erase(block);
        a->host_bytes -= b.size;
        a->figures -= b.figure;
        a->charged -= b.charge;
        b.charge = b.charge ? figure : 0;
    } else {
        b.charge = TestAlloc::charge_for(old, figure);
        a->news.push_back({old, size, figure});
    }
    b.size = size;
    b.figure = figure;
    a->blocks[nb] = b;
    a->host_bytes += size;
    a->figures += figure;
    a->charged += b.charge;
    return nb;
}

struct EngineState {
    TestAlloc alloc;
    lua_State *L;
    EngineState()
    {
        L = lua_newstate(test_alloc, &alloc);
    }
    ~EngineState()
    {
        if (L)
            lua_close(L);
    }
    global_State *g()
    {
        return G(L);
    }
    /* a fresh stack slot */
    TValue *push()
    {
        luaD_checkstack(L, 1);
        setnilvalue(L->top);
        return L->top++;
    }
    Table *push_table()
    {
        Table *t = luaH_new(L);
        sethvalue(L, push(), t);
        return t;
    }
    TString *push_string(const char *s)
    {
        TString *ts = luaS_new(L, s);
        setsvalue(L, push(), ts);
        return ts;
    }
    void pop(int n = 1)
    {
        L->top -= n;
    }
    void fullgc()
    {
        luaC_fullgc(L, 0);
    }
};

/* store v under k the way a raw set through the API does */
static inline void table_set(lua_State *L, Table *t, const TValue *k, const TValue *v)
{
    TValue *cell = luaH_set(L, t, k);
    setobj(L, cell, v);
    invalidateTMcache(t);
    luaC_barrierback(L, obj2gco(t), v);
}

static inline TValue num_value(lua_Number raw)
{
    TValue v;
    setnvalue(&v, raw);
    return v;
}

/* run f(L, ud) protected; returns its status and leaves any error value on the top */
static inline int run_protected(lua_State *L, Pfunc f, void *ud = NULL)
{
    return luaD_pcall(L, f, ud, savestack(L, L->top), 0);
}

#endif
