/*
** The parser: recursive descent over the lexer's tokens, driving the code
** generator.
*/
#ifndef lparser_h
#define lparser_h

#include "llimits.h"
#include "lobject.h"
#include "lzio.h"

/* kinds of expression descriptor */
typedef enum {
    VVOID, /* no value (an empty list) */
    VNIL,
    VTRUE,
    VFALSE,
    VK,         /* info = index of the constant */
    VKNUM,      /* nval = numerical value */
    VNONRELOC,  /* info = result register */
    VLOCAL,     /* info = local register */
    VUPVAL,     /* info = index of the upvalue */
    VINDEXED,   /* t = table register or upvalue, idx = key register or constant */
    VJMP,       /* info = pc of the jump */
    VRELOCABLE, /* info = pc of the instruction whose A is still to be set */
    VCALL,      /* info = pc of the call */
    VVARARG     /* info = pc of the VARARG */
} expkind;

#define vkisvar(k)   (VLOCAL <= (k) && (k) <= VINDEXED)
#define vkisinreg(k) ((k) == VNONRELOC || (k) == VLOCAL)

typedef struct expdesc {
    expkind k;
    union {
        struct {
            short idx;  /* index: register or constant (RK) */
            lu_byte t;  /* table: register or upvalue */
            lu_byte vt; /* whether t is a register (VLOCAL) or an upvalue (VUPVAL) */
        } ind;
        int info;
        lua_Number nval; /* raw 16.16 word of a numeral */
    } u;
    int t; /* patch list of the exits when true */
    int f; /* patch list of the exits when false */
} expdesc;

/* an active local variable: its index among the prototype's locals */
typedef struct Vardesc {
    short idx;
} Vardesc;

/* a pending goto or a visible label */
typedef struct Labeldesc {
    TString *name;
    int pc;
    int line;
    lu_byte nactvar; /* active locals at that point */
} Labeldesc;

typedef struct Labellist {
    Labeldesc *arr;
    int n;
    int size;
} Labellist;

/* the parser's growable lists, shared by all functions being compiled */
typedef struct Dyndata {
    struct {
        Vardesc *arr;
        int n;
        int size;
    } actvar;
    Labellist gt;
    Labellist label;
} Dyndata;

template <> struct luaM_fig<Vardesc> {
    static const size_t size = 2;
};
template <> struct luaM_fig<Labeldesc> {
    static const size_t size = 16;
};

struct BlockCnt;

/* the state of one function being compiled */
typedef struct FuncState {
    Proto *f;
    Table *h; /* constant -> slot, and the anchor of the strings the lexer made */
    struct FuncState *prev;
    struct LexState *ls;
    struct BlockCnt *bl;
    int pc;         /* next instruction */
    int lasttarget; /* pc of the last jump target */
    int jpc;        /* jumps waiting for the next instruction */
    int nk;         /* constants */
    int np;         /* nested prototypes */
    int firstlocal; /* this function's first entry in the active-local list */
    short nlocvars; /* entries in f->locvars */
    lu_byte nactvar;
    lu_byte nups;
    lu_byte freereg; /* first free register */
} FuncState;

/* the line of the statement begun last, for compile-error reports */
extern int zorbel_last_line_number;

Closure *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, Dyndata *dyd, const char *name,
                     int firstchar);

#endif
