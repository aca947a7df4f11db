/*
** Prototypes, closures and upvalues.
*/
#include "lfunc.h"

#include "lgc.h"
#include "lmem.h"
#include "lstate.h"

// Creates and frees the objects behind functions: prototypes, native and script closures, and
// upvalues. Each object comes from luaC_newobj, so it joins a collector list as soon as it exists.
// An open upvalue points at a stack slot and sits on two lists at once: the thread's openupval
// chain, sorted by level from highest down, and the ring headed by g->uvhead. luaF_findupval
// reuses an entry or inserts into both lists. luaF_close detaches the upvalues at or above a
// level, copies each slot's value into the upvalue itself and moves it to the list of all objects.
// An upvalue is closed exactly when v points at its own u.value.
Closure *luaF_newCclosure(lua_State *L, int n)
{
    Closure *c = &luaC_newobj(L, LUA_TCCL, sizeCclosure(n), FIG_CCLOSURE(n), NULL)->cl;
    c->c.nupvalues = cast_byte(n);
    return c;
}

Closure *luaF_newLclosure(lua_State *L, int n)
{
    Closure *c = &luaC_newobj(L, LUA_TLCL, sizeLclosure(n), FIG_LCLOSURE(n), NULL)->cl;
    // Null fields let the collector traverse the closure before its prototype and upvalues are
    // filled in.
    c->l.p = NULL;
    c->l.nupvalues = cast_byte(n);
    while (n--)
        c->l.upvals[n] = NULL;
    return c;
}

UpVal *luaF_newupval(lua_State *L)
{
    UpVal *uv = &luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), FIG_UPVAL, NULL)->uv;
    // A fresh upvalue here starts closed and holds nil, and it never joins the open lists.
    uv->v = &uv->u.value;
    setnilvalue(uv->v);
    return uv;
}

UpVal *luaF_findupval(lua_State *L, StkId level)
{
    global_State *g = G(L);
    GCObject **pp = &L->openupval;
    UpVal *p;
    /* the list is sorted by stack level, highest first */
    while (*pp != NULL && (p = gco2uv(*pp))->v >= level) {
        GCObject *o = obj2gco(p);
        lua_assert(p->v != &p->u.value);
        /* the sweep that made it old swept its thread too */
        lua_assert(!isold(o) || isold(obj2gco(L)));
        // Each closure that captures the same slot shares this one UpVal.
        if (p->v == level) {
            if (isdead(g, o)) /* not yet swept: bring it back */
                changewhite(o);
            return p;
        }
        pp = &p->next;
    }
    // Passing pp links the new upvalue where the walk stopped, which keeps the order. With open
    // upvalues at slots 9 and 5, one for slot 7 goes between them.
    UpVal *uv = &luaC_newobj(L, LUA_TUPVAL, sizeof(UpVal), FIG_UPVAL, pp)->uv;
    uv->v = level;
    // The upvalue is also pushed onto the front of the global ring, where remarkupvals can reach
    // it even when its thread is not marked.
    uv->u.l.prev = &g->uvhead;
    uv->u.l.next = g->uvhead.u.l.next;
    uv->u.l.next->u.l.prev = uv;
    g->uvhead.u.l.next = uv;
    lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
    return uv;
}

static void unlinkupval(UpVal *uv)
{
    lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
    uv->u.l.next->u.l.prev = uv->u.l.prev;
    uv->u.l.prev->u.l.next = uv->u.l.next;
}

void luaF_freeupval(lua_State *L, UpVal *uv)
{
    if (uv->v != &uv->u.value) /* still open */
        unlinkupval(uv);
    luaM_freemem(L, uv, sizeof(UpVal), FIG_UPVAL);
}

void luaF_close(lua_State *L, StkId level)
{
    UpVal *uv;
    global_State *g = G(L);
    // Upvalues are popped from the head of the chain, and because the chain is sorted, the loop
    // stops at the first one below level.
    while (L->openupval != NULL && (uv = gco2uv(L->openupval))->v >= level) {
        GCObject *o = obj2gco(uv);
        lua_assert(!isblack(o) && uv->v != &uv->u.value);
        L->openupval = uv->next;
        // An upvalue the collector already finds dead is freed instead of closed.
        if (isdead(g, o)) {
            luaF_freeupval(L, uv);
        } else {
            unlinkupval(uv);
            // The value is copied in before v is redirected, so closures still see it after the
            // frame is gone.
            setobj(L, &uv->u.value, uv->v);
            uv->v = &uv->u.value;
            /* a closed upvalue lives on the list of all objects */
            gch(o)->next = g->allgc;
            g->allgc = o;
            luaC_checkupvalcolor(g, uv);
        }
    }
}

Proto *luaF_newproto(lua_State *L)
{
    Proto *f = &luaC_newobj(L, LUA_TPROTO, sizeof(Proto), FIG_PROTO, NULL)->p;
    f->k = NULL;
    f->sizek = 0;
    f->p = NULL;
    f->sizep = 0;
    f->code = NULL;
    f->cache = NULL;
    f->sizecode = 0;
    f->lineinfo = NULL;
    f->sizelineinfo = 0;
    f->upvalues = NULL;
    f->sizeupvalues = 0;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->locvars = NULL;
    f->sizelocvars = 0;
    f->linedefined = 0;
    f->lastlinedefined = 0;
    f->source = NULL;
    f->gclist = NULL;
    return f;
}

void luaF_freeproto(lua_State *L, Proto *f)
{
    // Only the arrays are freed here; nested prototypes and strings are collector objects and are
    // freed on their own.
    luaM_freearray(L, f->code, f->sizecode);
    luaM_freearray(L, f->p, f->sizep);
    luaM_freearray(L, f->k, f->sizek);
    luaM_freearray(L, f->lineinfo, f->sizelineinfo);
    luaM_freearray(L, f->locvars, f->sizelocvars);
    luaM_freearray(L, f->upvalues, f->sizeupvalues);
    luaM_freemem(L, f, sizeof(Proto), FIG_PROTO);
}

const char *luaF_getlocalname(const Proto *f, int local_number, int pc)
{
    // Variables are ordered by startpc, so the loop stops at the first one not yet begun.
    // local_number counts from 1 among the variables active at pc. With a active on [0,10) and b
    // on [2,5): at pc 3, number 2 is b; at pc 6, number 2 is not found and NULL is returned.
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) { /* active at pc */
            local_number--;
            if (local_number == 0)
                return getstr(f->locvars[i].varname);
        }
    }
    return NULL;
}
