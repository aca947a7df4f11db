/*
** Values and the object records of the engine.
*/
#ifndef lobject_h
#define lobject_h

#include <stdarg.h>

#include "llimits.h"
#include "lua.h"

/* tags beyond the basic types: internal kinds */
#define LUA_TPROTO   LUA_NUMTAGS
#define LUA_TUPVAL   (LUA_NUMTAGS + 1)
#define LUA_TDEADKEY (LUA_NUMTAGS + 2)

/* number of all tags, 'no value' included */
#define LUA_TOTALTAGS (LUA_TUPVAL + 2)

/*
** Tag bits: 0-3 the basic type, 4-5 the variant, 6 whether collectable.
*/
#define LUA_TLCL (LUA_TFUNCTION | (0 << 4)) /* script closure */
/* Light native functions are variant 1 of the function type and never get the collectable bit:
   setfvalue stores the bare tag and ttislcf tests it without ctb, so the value holds only the
   function pointer in val_.f. */
#define LUA_TLCF (LUA_TFUNCTION | (1 << 4)) /* light native function */
/* Native closures are variant 2, so they set bit 5. This is what lets ttisclosure, which masks
   with 0x1F, accept script and native closures but not light functions, whose bit 4 survives the
   mask. */
#define LUA_TCCL (LUA_TFUNCTION | (2 << 4)) /* native closure */

/* Short and long strings share the basic string type, so ttisstring matches both through
   checktype. ttisshrstring and ttislngstring compare the whole tag, collectable bit included. */
#define LUA_TSHRSTR (LUA_TSTRING | (0 << 4))
#define LUA_TLNGSTR (LUA_TSTRING | (1 << 4))

/* ttype masks with 0x3F and drops this bit. rttype keeps it, so checktag against a collectable
   kind needs ctb on the expected tag. */
#define BIT_ISCOLLECTABLE (1 << 6)

/* mark a tag as collectable */
#define ctb(t) ((t) | BIT_ISCOLLECTABLE)

/* Every collectable record starts with CommonHeader, so a GCObject pointer can be read through its
   header view (gch) to get its tt before knowing its kind. */
union GCObject;
typedef union GCObject GCObject;

/* header common to every collectable object */
#define CommonHeader                                                                               \
    GCObject *next;                                                                                \
    lu_byte tt;                                                                                    \
    lu_byte marked

/* This is the header alone. righttt compares its tt with a TValue's tag after the collectable bit
   is removed. */
typedef struct GCheader {
    CommonHeader;
} GCheader;

/* Which member is live depends only on the tt_ beside it in the TValue. Each reader macro below
   pairs the member with its tag test in check_exp. */
typedef union Value {
    GCObject *gc;
    void *p;
    int b;
    lua_CFunction f;
    lua_Number n;
} Value;

/* Kept as a macro so TKey can lay out the same value and tag fields and still be read through its
   tvk view as a plain TValue. */
#define TValuefields                                                                               \
    Value value_;                                                                                  \
    int tt_

typedef struct lua_TValue {
    TValuefields;
} TValue;

/* This initializes value_ with a null gc pointer and the nil tag. luaO_nilobject_ is built from
   it. */
#define NILCONSTANT {NULL}, LUA_TNIL

#define val_(o) ((o)->value_)
#define num_(o) (val_(o).n)

#define rttype(o)    ((o)->tt_)
/* Masking with 0x0F keeps bits 0-3, the basic type. For example, ctb(LUA_TLNGSTR) reduces to
   LUA_TSTRING, because the variant bits 4-5 and the collectable bit 6 are cleared. */
#define novariant(x) ((x)&0x0F)
#define ttype(o)     (rttype(o) & 0x3F)
#define ttypenv(o)   (novariant(rttype(o)))

/* checktag needs the exact tag, variant and collectable bit included. checktype compares only the
   basic type. */
#define checktag(o, t)       (rttype(o) == (t))
#define checktype(o, t)      (ttypenv(o) == (t))
#define ttisnumber(o)        checktag((o), LUA_TNUMBER)
#define ttisnil(o)           checktag((o), LUA_TNIL)
#define ttisboolean(o)       checktag((o), LUA_TBOOLEAN)
#define ttislightuserdata(o) checktag((o), LUA_TLIGHTUSERDATA)
#define ttisstring(o)        checktype((o), LUA_TSTRING)
#define ttisshrstring(o)     checktag((o), ctb(LUA_TSHRSTR))
#define ttislngstring(o)     checktag((o), ctb(LUA_TLNGSTR))
#define ttistable(o)         checktag((o), ctb(LUA_TTABLE))
#define ttisfunction(o)      checktype(o, LUA_TFUNCTION)
/* The 0x1F mask keeps bit 4 but drops bits 5 and 6. ctb(LUA_TLCL) and ctb(LUA_TCCL) both reduce to
   LUA_TFUNCTION, while LUA_TLCF keeps bit 4 and fails. */
#define ttisclosure(o)       ((rttype(o) & 0x1F) == LUA_TFUNCTION)
#define ttisCclosure(o)      checktag((o), ctb(LUA_TCCL))
#define ttisLclosure(o)      checktag((o), ctb(LUA_TLCL))
#define ttislcf(o)           checktag((o), LUA_TLCF)
#define ttisuserdata(o)      checktag((o), ctb(LUA_TUSERDATA))
#define ttisthread(o)        checktag((o), ctb(LUA_TTHREAD))
#define ttisdeadkey(o)       checktag((o), LUA_TDEADKEY)

/* This compares full tags, so a short and a long string, or a light function and a closure, never
   count as the same kind here. */
#define ttisequal(o1, o2) (rttype(o1) == rttype(o2))

#define gcvalue(o)    check_exp(iscollectable(o), val_(o).gc)
#define pvalue(o)     check_exp(ttislightuserdata(o), val_(o).p)
#define nvalue(o)     check_exp(ttisnumber(o), num_(o))
#define rawtsvalue(o) check_exp(ttisstring(o), &val_(o).gc->ts)
/* rawtsvalue yields the TString union, and tsvalue its inner tsv record with hash and len. */
#define tsvalue(o)    (&rawtsvalue(o)->tsv)
#define rawuvalue(o)  check_exp(ttisuserdata(o), &val_(o).gc->u)
#define uvalue(o)     (&rawuvalue(o)->uv)
#define clvalue(o)    check_exp(ttisclosure(o), &val_(o).gc->cl)
#define clLvalue(o)   check_exp(ttisLclosure(o), &val_(o).gc->cl.l)
#define clCvalue(o)   check_exp(ttisCclosure(o), &val_(o).gc->cl.c)
#define fvalue(o)     check_exp(ttislcf(o), val_(o).f)
#define hvalue(o)     check_exp(ttistable(o), &val_(o).gc->h)
#define bvalue(o)     check_exp(ttisboolean(o), val_(o).b)
#define thvalue(o)    check_exp(ttisthread(o), &val_(o).gc->th)
/* a dead key keeps its object's address for 'next' */
#define deadvalue(o) check_exp(ttisdeadkey(o), cast(void *, val_(o).gc))

/* Only nil and false are false. The number 0 and the empty string count as true. */
#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

#define iscollectable(o) (rttype(o) & BIT_ISCOLLECTABLE)

/* The object's header stores its tag without the collectable bit, so the TValue side is read
   through ttype. */
#define righttt(obj) (ttype(obj) == gcvalue(obj)->gch.tt)

/* This writes the tag only. setnilvalue and setdeadvalue leave value_ untouched, which is how a
   dead key keeps its old pointer for deadvalue. */
#define settt_(o, t) ((o)->tt_ = (t))

/* obj is evaluated once into io_, so an argument such as L->top++ advances only once. */
#define setnvalue(obj, x)                                                                          \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        num_(io_) = (x);                                                                           \
        settt_(io_, LUA_TNUMBER);                                                                  \
    }
#define setnilvalue(obj) settt_(obj, LUA_TNIL)
#define setfvalue(obj, x)                                                                          \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).f = (x);                                                                         \
        settt_(io_, LUA_TLCF);                                                                     \
    }
#define setpvalue(obj, x)                                                                          \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).p = (x);                                                                         \
        settt_(io_, LUA_TLIGHTUSERDATA);                                                           \
    }
#define setbvalue(obj, x)                                                                          \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).b = (x);                                                                         \
        settt_(io_, LUA_TBOOLEAN);                                                                 \
    }
/* The tag comes from the object's own header plus the collectable bit, so the TValue always
   matches what righttt checks. */
#define setgcovalue(L, obj, x)                                                                     \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        GCObject *i_g = (x);                                                                       \
        val_(io_).gc = i_g;                                                                        \
        settt_(io_, ctb(gch(i_g)->tt));                                                            \
    }
/* The string's own tt carries the short or long variant into the value's tag. */
#define setsvalue(L, obj, x)                                                                       \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        TString *x_ = (x);                                                                         \
        val_(io_).gc = cast(GCObject *, x_);                                                       \
        settt_(io_, ctb(x_->tsv.tt));                                                              \
    }
#define setuvalue(L, obj, x)                                                                       \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).gc = cast(GCObject *, (x));                                                      \
        settt_(io_, ctb(LUA_TUSERDATA));                                                           \
    }
#define setthvalue(L, obj, x)                                                                      \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).gc = cast(GCObject *, (x));                                                      \
        settt_(io_, ctb(LUA_TTHREAD));                                                             \
    }
#define setclLvalue(L, obj, x)                                                                     \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).gc = cast(GCObject *, (x));                                                      \
        settt_(io_, ctb(LUA_TLCL));                                                                \
    }
#define setclCvalue(L, obj, x)                                                                     \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).gc = cast(GCObject *, (x));                                                      \
        settt_(io_, ctb(LUA_TCCL));                                                                \
    }
#define sethvalue(L, obj, x)                                                                       \
    {                                                                                              \
        TValue *io_ = (obj);                                                                       \
        val_(io_).gc = cast(GCObject *, (x));                                                      \
        settt_(io_, ctb(LUA_TTABLE));                                                              \
    }
#define setdeadvalue(obj) settt_(obj, LUA_TDEADKEY)

/* Value and tag are copied together, so a collectable object ends up referenced from two places
   rather than duplicated. */
#define setobj(L, obj1, obj2)                                                                      \
    {                                                                                              \
        const TValue *io2_ = (obj2);                                                               \
        TValue *io1_ = (obj1);                                                                     \
        io1_->value_ = io2_->value_;                                                               \
        io1_->tt_ = io2_->tt_;                                                                     \
    }

/* the kinds of copy, named by where they go: s stack, t table, 2 "to" */
#define setobjs2s   setobj
/* Every alias expands to the same copy. The names only record where the value goes. */
#define setobj2s    setobj
#define setsvalue2s setsvalue
#define sethvalue2s sethvalue
#define setobjt2t   setobj
#define setobj2t    setobj
#define setobj2n    setobj
#define setsvalue2n setsvalue

typedef TValue *StkId; /* index into the stack */

/*
** Strings. Short ones (up to LUAI_MAXSHORTLEN bytes) are interned; 'extra'
** marks a reserved word in a short string and a computed hash in a long one.
** The bytes follow the record.
*/
typedef union TString {
    double dummy; /* keeps the bytes aligned as on the console */
    struct {
        CommonHeader;
        /* extra is read as a reserved-word mark for short strings and as a hash-computed mark for
           long ones. */
        lu_byte extra;
        unsigned int hash;
        /* len is the byte count used by concatpieces and luaS_newlstr. getstr finds the bytes
           themselves right after the union. */
        size_t len;
    } tsv;
} TString;

/* ts + 1 steps past the whole union, so the bytes sit at an address aligned like the double in
   dummy. */
#define getstr(ts) cast(const char *, (ts) + 1)
#define svalue(o)  getstr(rawtsvalue(o))

/* full userdata; the block follows the record */
typedef union Udata {
    double dummy;
    struct {
        CommonHeader;
        /* The userdata's own metatable, separate from any table's. */
        struct Table *metatable;
        struct Table *env;
        /* The size in bytes of the block that follows the record. */
        size_t len;
    } uv;
} Udata;

/* description of an upvalue of a prototype */
typedef struct Upvaldesc {
    TString *name;
    lu_byte instack; /* in the enclosing function's stack (register) */
    lu_byte idx;
} Upvaldesc;

/* a local variable of a prototype, active from startpc to endpc */
typedef struct LocVar {
    TString *varname;
    int startpc;
    int endpc;
} LocVar;

/* Each pointer array below has its own size field: k with sizek, code with sizecode, p with sizep,
   lineinfo with sizelineinfo, locvars with sizelocvars and upvalues with sizeupvalues. */
typedef struct Proto {
    CommonHeader;
    /* Constants, named by Kst(Bx) and by RK operands through INDEXK. */
    TValue *k;
    Instruction *code;
    /* Nested prototypes, named by the Bx operand of OP_CLOSURE. */
    struct Proto **p;
    int *lineinfo;
    LocVar *locvars;
    Upvaldesc *upvalues;
    union Closure *cache; /* the last closure made from this prototype */
    TString *source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int linedefined;
    int lastlinedefined;
    GCObject *gclist;
    lu_byte numparams;
    lu_byte is_vararg;
    /* maxstacksize is a byte, so it fits the 8-bit A operand, whose maximum MAXARG_A is 255. */
    lu_byte maxstacksize;
} Proto;

/*
** An upvalue. Open, it points into a stack and sits on its thread's list
** (through 'next') and on the global list (through u.l); closed, it holds
** the value itself.
*/
typedef struct UpVal {
    CommonHeader;
    /* v points at the stack slot while the upvalue is open, or at u.value once closed, so readers
       go through v in both states. */
    TValue *v;
    union {
        TValue value;
        struct {
            struct UpVal *prev;
            struct UpVal *next;
        } l;
    } u;
} UpVal;

/* nupvalues is a byte, so a closure has at most 255 upvalues. It gives the real length of the
   one-element trailing arrays below. */
#define ClosureHeader                                                                              \
    CommonHeader;                                                                                  \
    lu_byte nupvalues;                                                                             \
    GCObject *gclist

typedef struct CClosure {
    ClosureHeader;
    lua_CFunction f;
    /* This is a trailing array of nupvalues TValues. FIG_CCLOSURE counts 8 bytes for each. */
    TValue upvalue[1];
} CClosure;

typedef struct LClosure {
    ClosureHeader;
    struct Proto *p;
    /* This is a trailing array of nupvalues pointers. FIG_LCLOSURE counts 4 bytes for each. */
    UpVal *upvals[1];
} LClosure;

/* Both variants begin with ClosureHeader, so nupvalues and the tag can be read before knowing
   which one it is. */
typedef union Closure {
    CClosure c;
    LClosure l;
} Closure;

#define isLfunction(o) ttisLclosure(o)

#define getproto(o) (clLvalue(o)->p)

/* tables */
typedef union TKey {
    struct {
        TValuefields;
        struct Node *next;
    } nk;
    TValue tvk;
} TKey;

typedef struct Node {
    TValue i_val;
    TKey i_key;
} Node;

typedef struct Table {
    CommonHeader;
    lu_byte flags; /* bit e set: the metamethod of event e is known to be absent */
    /* This holds the base-2 log of the node count. sizenode turns 3 into 1 << 3 = 8 nodes. */
    lu_byte lsizenode;
    struct Table *metatable;
    /* The array part, with sizearray slots. */
    TValue *array;
    Node *node;
    Node *lastfree; /* every node above this one is in use */
    GCObject *gclist;
    int sizearray;
} Table;

/* 'module' operation for hashing (size is a power of 2) */
#define lmod(s, size) (check_exp((size & (size - 1)) == 0, (cast(int, (s) & ((size)-1)))))

#define twoto(x)    (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

/*
** Sizes on the 32-bit console, for the memory figures.
*/
#define FIG_TVALUE      8
#define FIG_NODE        20
#define FIG_TABLE       32
#define FIG_TSTRING     16
#define FIG_UDATA       24
#define FIG_UPVAL       20
#define FIG_PROTO       80
/* Here a script closure with 3 upvalues counts 16 + 4 * 3 = 28 bytes. */
#define FIG_LCLOSURE(n) (16 + 4 * (size_t)(n))
/* Here a native closure with 2 upvalues counts 16 + 8 * 2 = 32 bytes. */
#define FIG_CCLOSURE(n) (16 + 8 * (size_t)(n))
#define FIG_LOCVAR      12
#define FIG_UPVALDESC   8

/* These specializations give luaM_fig the console sizes above for these element types. */
template <> struct luaM_fig<TValue> {
    static const size_t size = FIG_TVALUE;
};
template <> struct luaM_fig<Node> {
    static const size_t size = FIG_NODE;
};
template <> struct luaM_fig<LocVar> {
    static const size_t size = FIG_LOCVAR;
};
template <> struct luaM_fig<Upvaldesc> {
    static const size_t size = FIG_UPVALDESC;
};

/* the shared nil object */
#define luaO_nilobject (&luaO_nilobject_)
/* This is defined in lobject.cpp as a const nil built from NILCONSTANT. Every user shares the one
   object, so it is never to be written. */
extern const TValue luaO_nilobject_;

/* Tracing 100: the loop halves, rounding up, to 50, 25 and 13 with e = 3, giving (4 << 3) | 5 =
   37. Values below 8 are returned unchanged. */
int luaO_int2fb(unsigned int x);
/* Tracing 37: e = 4, so the result is (5 + 8) << 3 = 104. This shows that 100 rounds up to 104. */
int luaO_fb2int(int x);
/* The function decrements x first, then adds 8 for each full byte and the table's bit count. For
   5, that is 4, which has 3 bits, so the result is 3. For 1 it is v[0] = 0. */
int luaO_ceillog2(unsigned int x);
/* Digits map to 0-9 and letters are folded to lower case before subtracting 'a'. For example, 'F'
   gives 15. c is expected to be a hexadecimal digit. */
int luaO_hexavalue(int c);
/* Each directive pushes the text before it and one piece, two slots per round; the tail text is
   pushed last. For "x=%d" that is "x=", the number and "", so n + 1 = 3 values are joined into
   one. The string stays on the stack top and the returned pointer points into it. */
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp);
const char *luaO_pushfstring(lua_State *L, const char *fmt, ...);
/* With a length of 60, an "@file" name keeps its last 56 bytes after "...". Source text keeps at
   most 60 - 9 - 3 - 2 - 1 = 45 bytes inside [string "..."]. */
void luaO_chunkid(char *out, const char *source, size_t len);

#endif
