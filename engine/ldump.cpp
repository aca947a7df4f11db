/*
** Writing precompiled chunks in the loader's format (see lundump.cpp).
*/
#include "lundump.h"

#include "lstate.h"

// Serializes a function prototype tree through a writer the caller supplies. luaU_dump writes the
// header, then DumpFunction walks the prototype and reaches nested prototypes through
// DumpConstants. Every write goes through DumpBlock, which stops calling the writer once it has
// returned nonzero; that shared status is what luaU_dump returns. Integers take four bytes each,
// low byte first. With strip set, the debug section keeps its three counts but writes each as
// zero, and the source goes out as a null string.
typedef struct DumpState {
    lua_State *L;
    lua_Writer writer;
    void *data;
    int strip;
    int status;
} DumpState;

static void DumpBlock(DumpState *D, const void *b, size_t size)
{
    // Zero-size blocks never reach the writer, so an empty array makes no writer call.
    if (D->status == 0 && size > 0)
        D->status = (*D->writer)(D->L, b, size, D->data);
}

static void DumpByte(DumpState *D, int y)
{
    lu_byte c = cast_byte(y);
    DumpBlock(D, &c, 1);
}

static void DumpWord(DumpState *D, uint32_t x)
{
    // The byte order does not depend on the host: 0x01020304 goes out as 04 03 02 01.
    lu_byte w[4] = {(lu_byte)x, (lu_byte)(x >> 8), (lu_byte)(x >> 16), (lu_byte)(x >> 24)};
    DumpBlock(D, w, 4);
}

static void DumpInt(DumpState *D, int x)
{
    // A negative int keeps its two's-complement bits, so -1 is written as FF FF FF FF.
    DumpWord(D, (uint32_t)x);
}

static void DumpString(DumpState *D, const TString *s)
{
    // A length of 0 marks a null string, and a real string never produces it because its length
    // counts the NUL: "ab" goes out as 3, then 'a', 'b', 0.
    if (s == NULL) {
        DumpWord(D, 0);
        return;
    }
    size_t size = s->tsv.len + 1; /* the NUL goes along */
    DumpWord(D, (uint32_t)size);
    DumpBlock(D, getstr(s), size);
}

static void DumpFunction(DumpState *D, const Proto *f);

static void DumpConstants(DumpState *D, const Proto *f)
{
    DumpInt(D, f->sizek);
    for (int i = 0; i < f->sizek; i++) {
        const TValue *o = &f->k[i];
        // The type tag precedes each payload, and nil has no payload.
        DumpByte(D, ttypenv(o));
        switch (ttypenv(o)) {
        case LUA_TBOOLEAN:
            DumpByte(D, bvalue(o));
            break;
        case LUA_TNUMBER:
            DumpWord(D, (uint32_t)nvalue(o));
            break;
        case LUA_TSTRING:
            DumpString(D, rawtsvalue(o));
            break;
        default: /* nil */
            break;
        }
    }
    // Nested prototypes sit inside the constants section, depth first, each written in full before
    // the next one starts.
    DumpInt(D, f->sizep);
    for (int i = 0; i < f->sizep; i++)
        DumpFunction(D, f->p[i]);
}

static void DumpUpvalues(DumpState *D, const Proto *f)
{
    DumpInt(D, f->sizeupvalues);
    for (int i = 0; i < f->sizeupvalues; i++) {
        DumpByte(D, f->upvalues[i].instack);
        DumpByte(D, f->upvalues[i].idx);
    }
}

static void DumpDebug(DumpState *D, const Proto *f)
{
    DumpString(D, D->strip ? NULL : f->source);
    int n = D->strip ? 0 : f->sizelineinfo;
    DumpInt(D, n);
    for (int i = 0; i < n; i++)
        DumpInt(D, f->lineinfo[i]);
    n = D->strip ? 0 : f->sizelocvars;
    DumpInt(D, n);
    for (int i = 0; i < n; i++) {
        DumpString(D, f->locvars[i].varname);
        DumpInt(D, f->locvars[i].startpc);
        DumpInt(D, f->locvars[i].endpc);
    }
    n = D->strip ? 0 : f->sizeupvalues;
    DumpInt(D, n);
    // The upvalue names follow the same order as the instack/idx pairs from DumpUpvalues, so both
    // sections index one array.
    for (int i = 0; i < n; i++)
        DumpString(D, f->upvalues[i].name);
}

static void DumpFunction(DumpState *D, const Proto *f)
{
    DumpInt(D, f->linedefined);
    DumpInt(D, f->lastlinedefined);
    DumpByte(D, f->numparams);
    DumpByte(D, f->is_vararg);
    DumpByte(D, f->maxstacksize);
    DumpInt(D, f->sizecode);
    for (int i = 0; i < f->sizecode; i++)
        DumpWord(D, f->code[i]);
    DumpConstants(D, f);
    DumpUpvalues(D, f);
    DumpDebug(D, f);
}

int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip)
{
    DumpState D;
    D.L = L;
    D.writer = w;
    D.data = data;
    D.strip = strip;
    D.status = 0;
    lu_byte h[LUAC_HEADERSIZE];
    luaU_header(h);
    // The header goes first, so a loader can check it before reading any function.
    DumpBlock(&D, h, LUAC_HEADERSIZE);
    DumpFunction(&D, f);
    return D.status;
}
