/*
** Loading precompiled chunks. Every read checks for the end of the stream,
** and every count is checked before anything is allocated for it, so a
** damaged chunk is refused with a message and never read past its end.
** Arrays and strings grow with the data actually read: a count that the
** stream cannot back costs no more memory than the stream itself.
*/
#include "lundump.h"

#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lstring.h"

typedef struct LoadState {
    lua_State *L;
    ZIO *Z;
    Mbuffer *b;
    const char *name;
} LoadState;

static l_noret load_error(LoadState *S, const char *why)
{
    luaO_pushfstring(S->L, "%s: %s precompiled chunk", S->name, why);
    luaD_throw(S->L, LUA_ERRSYNTAX);
}

static void LoadBlock(LoadState *S, void *b, size_t size)
{
    if (luaZ_read(S->Z, b, size) != 0)
        load_error(S, "truncated");
}

static int LoadByte(LoadState *S)
{
    lu_byte c;
    LoadBlock(S, &c, 1);
    return c;
}

static uint32_t LoadWord(LoadState *S)
{
    lu_byte w[4];
    LoadBlock(S, w, 4);
    return (uint32_t)w[0] | ((uint32_t)w[1] << 8) | ((uint32_t)w[2] << 16) | ((uint32_t)w[3] << 24);
}

static int LoadInt(LoadState *S)
{
    return (int)(int32_t)LoadWord(S);
}

/* a count of elements of fig bytes each on the console: never negative, and
   the array it sizes must be addressable in 32 bits */
static int LoadCount(LoadState *S, size_t fig)
{
    int n = LoadInt(S);
    if (n < 0)
        load_error(S, "corrupted");
    if ((uint64_t)n * fig >= (uint64_t)UINT32_MAX)
        luaM_toobig(S->L);
    return n;
}

/* makes room for element i of an array that will hold n; the caller gives
   the new slots their initial values */
template <typename T> static void grow(LoadState *S, T *&v, int &size, int i, int n)
{
    if (i < size)
        return;
    int newsize = size < 32 ? 32 : (size > n / 2 ? n : size * 2);
    if (newsize > n)
        newsize = n;
    luaM_reallocvector(S->L, v, size, newsize, T);
    size = newsize;
}

static TString *LoadStringQim(LoadState *S)
{
    int size = LoadInt(S);
    if (size < 0)
        load_error(S, "corrupted");
    if (size == 0)
        return NULL;
    size_t got = 0;
    while (got < (size_t)size) {
        size_t step = (size_t)size - got;
        if (step > 4096 && step > got)
            step = got > 4096 ? got : 4096;
        char *b = luaZ_openspace(S->L, S->b, got + step);
        LoadBlock(S, b + got, step);
        got += step;
    }
    /* the stored NUL is dropped */
    return luaS_newlstr(S->L, luaZ_buffer(S->b), (size_t)size - 1);
}

static void LoadFunction(LoadState *S, Proto *f);

static void LoadCode(LoadState *S, Proto *f)
{
    int n = LoadCount(S, 4);
    for (int i = 0; i < n; i++) {
        grow(S, f->code, f->sizecode, i, n);
        f->code[i] = LoadWord(S);
    }
}

static void LoadConstants(LoadState *S, Proto *f)
{
    lua_State *L = S->L;
    int n = LoadCount(S, FIG_TVALUE);
    for (int i = 0; i < n; i++) {
        int old = f->sizek;
        grow(S, f->k, f->sizek, i, n);
        for (int j = old; j < f->sizek; j++)
            setnilvalue(&f->k[j]);
        TValue *o = &f->k[i];
        switch (LoadByte(S)) {
        case LUA_TNIL:
            break;
        case LUA_TBOOLEAN:
            setbvalue(o, LoadByte(S) != 0);
            break;
        case LUA_TNUMBER:
            setnvalue(o, (lua_Number)LoadWord(S));
            break;
        case LUA_TSTRING: {
            TString *ts = LoadStringQim(S);
            if (ts == NULL)
                load_error(S, "corrupted");
            setsvalue2n(L, o, ts);
            luaC_objbarrier(L, f, ts);
            break;
        }
        default:
            load_error(S, "corrupted");
        }
    }
    n = LoadCount(S, 4);
    for (int i = 0; i < n; i++) {
        int old = f->sizep;
        grow(S, f->p, f->sizep, i, n);
        for (int j = old; j < f->sizep; j++)
            f->p[j] = NULL;
        f->p[i] = luaF_newproto(L);
        luaC_objbarrier(L, f, f->p[i]);
        LoadFunction(S, f->p[i]);
    }
}

static void LoadUpvalues(LoadState *S, Proto *f)
{
    int n = LoadCount(S, FIG_UPVALDESC);
    /* a closure keeps its upvalue count in a byte */
    if (n > MAXUPVAL)
        load_error(S, "corrupted");
    for (int i = 0; i < n; i++) {
        int old = f->sizeupvalues;
        grow(S, f->upvalues, f->sizeupvalues, i, n);
        for (int j = old; j < f->sizeupvalues; j++)
            f->upvalues[j].name = NULL;
        f->upvalues[i].instack = cast_byte(LoadByte(S));
        f->upvalues[i].idx = cast_byte(LoadByte(S));
    }
}

static void LoadDebug(LoadState *S, Proto *f)
{
    lua_State *L = S->L;
    f->source = LoadStringQim(S);
    if (f->source)
        luaC_objbarrier(L, f, f->source);
    int n = LoadCount(S, 4);
    for (int i = 0; i < n; i++) {
        grow(S, f->lineinfo, f->sizelineinfo, i, n);
        f->lineinfo[i] = LoadInt(S);
    }
    n = LoadCount(S, FIG_LOCVAR);
    for (int i = 0; i < n; i++) {
        int old = f->sizelocvars;
        grow(S, f->locvars, f->sizelocvars, i, n);
        for (int j = old; j < f->sizelocvars; j++)
            f->locvars[j].varname = NULL;
        f->locvars[i].varname = LoadStringQim(S);
        if (f->locvars[i].varname)
            luaC_objbarrier(L, f, f->locvars[i].varname);
        f->locvars[i].startpc = LoadInt(S);
        f->locvars[i].endpc = LoadInt(S);
    }
    n = LoadCount(S, 4);
    if (n > f->sizeupvalues) /* a name for an upvalue the function lacks */
        load_error(S, "corrupted");
    for (int i = 0; i < n; i++) {
        f->upvalues[i].name = LoadStringQim(S);
        if (f->upvalues[i].name)
            luaC_objbarrier(L, f, f->upvalues[i].name);
    }
}

static void LoadFunction(LoadState *S, Proto *f)
{
    f->linedefined = LoadInt(S);
    f->lastlinedefined = LoadInt(S);
    f->numparams = cast_byte(LoadByte(S));
    f->is_vararg = cast_byte(LoadByte(S));
    f->maxstacksize = cast_byte(LoadByte(S));
    LoadCode(S, f);
    LoadConstants(S, f);
    LoadUpvalues(S, f);
    LoadDebug(S, f);
}

static void LoadHeader(LoadState *S)
{
    lu_byte h[LUAC_HEADERSIZE];
    lu_byte s[LUAC_HEADERSIZE];
    luaU_header(h);
    s[0] = h[0]; /* the caller has seen the first byte */
    LoadBlock(S, s + 1, LUAC_HEADERSIZE - 1);
    if (memcmp(h, s, LUAC_HEADERSIZE) == 0)
        return;
    if (memcmp(h, s, 4) != 0)
        load_error(S, "not a");
    if (memcmp(h + 4, s + 4, 2) != 0)
        load_error(S, "version mismatch in");
    if (memcmp(h + 6, s + 6, 6) != 0)
        load_error(S, "incompatible");
    load_error(S, "corrupted");
}

Closure *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff, const char *name)
{
    LoadState S;
    if (*name == '@' || *name == '=')
        S.name = name + 1;
    else if (*name == LUA_SIGNATURE[0])
        S.name = "binary string";
    else
        S.name = name;
    S.L = L;
    S.Z = Z;
    S.b = buff;
    LoadHeader(&S);
    Closure *cl = luaF_newLclosure(L, 1);
    setclLvalue(L, L->top, cl);
    incr_top(L);
    cl->l.p = luaF_newproto(L);
    luaC_objbarrier(L, cl, cl->l.p);
    LoadFunction(&S, cl->l.p);
    if (cl->l.p->sizeupvalues != 1) {
        Proto *p = cl->l.p;
        cl = luaF_newLclosure(L, p->sizeupvalues);
        cl->l.p = p;
        setclLvalue(L, L->top - 1, cl);
    }
    return cl;
}

void luaU_header(lu_byte *h)
{
    memcpy(h, LUA_SIGNATURE, 4);
    h[4] = 0x52; /* version 5.2 */
    h[5] = 0;    /* the official format */
    h[6] = 1;    /* little-endian */
    h[7] = 4;    /* int */
    h[8] = 4;    /* size field */
    h[9] = 4;    /* instruction */
    h[10] = 4;   /* number */
    h[11] = 1;   /* numbers are integral: the fixed-point word */
    memcpy(h + 12, LUAC_TAIL, LUAC_TAILSIZE);
}
