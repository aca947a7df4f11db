/*
** The parser, with the console's operators and priorities. Messages that name
** a line give the line within its code tab and the tab, through the runtime's
** find_tab_line hook.
*/
#include "lparser.h"

#include <stdio.h>
#include <string.h>

#include "lcode.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhooks.h"
#include "llex.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

int zorbel_last_line_number = -1;

/* active local variables a function may have at once */
#define MAXVARS 200

/* the operand priority of the unary operators */
#define UNARY_PRIORITY 18

#define hasmultret(k) ((k) == VCALL || (k) == VVARARG)

/* a block being compiled */
typedef struct BlockCnt {
    struct BlockCnt *previous;
    short firstlabel; /* index of the block's first label */
    short firstgoto;  /* index of the block's first pending goto */
    lu_byte nactvar;  /* active locals outside the block */
    lu_byte upval;    /* some local of the block is an upvalue */
    lu_byte isloop;
} BlockCnt;

static void statement(LexState *ls);
static void expr(LexState *ls, expdesc *v);

/* "%d" of the message formatter takes a 16.16 value */
static int fixed_arg(int n)
{
    // Shifting as unsigned avoids the undefined behaviour of shifting a signed value past its
    // range. For example, 5 becomes 5 << 16 = 327680, which the formatter prints as 5.
    return (int)((unsigned)n << 16);
}

/* a line of the program as (line within its tab, tab), ready for "%d" */
static void tab_line(int line, int *tabline, int *tab)
{
    // find_tab_line stores the tab in t and returns the line within that tab. Both are converted
    // so that each prints through its own "%d".
    int t = 0;
    *tabline = fixed_arg(zb_hooks.find_tab_line(line, &t));
    *tab = fixed_arg(t);
}

// close_func calls this after ls->fs has moved back to the enclosing function. A name or string
// token already read ahead is registered again through luaX_newstring while that function is
// current.
static void anchor_token(LexState *ls)
{
    /* the last token was anchored in a function that is now closed */
    lua_assert(ls->fs != NULL || ls->t.token == TK_EOS);
    if (ls->t.token == TK_NAME || ls->t.token == TK_STRING) {
        TString *ts = ls->t.seminfo.ts;
        luaX_newstring(ls, getstr(ts), ts->tsv.len);
    }
}

/* an error about no token in particular: no "near" part */
static l_noret semerror(LexState *ls, const char *msg)
{
    // Zeroing the token is what drops the "near" part. The parse never resumes, because
    // luaX_syntaxerror does not return.
    ls->t.token = 0;
    luaX_syntaxerror(ls, msg);
}

static l_noret error_expected(LexState *ls, int token)
{
    // luaX_syntaxerror does not return, so callers can treat this as the end of the parse.
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "%s expected", luaX_token2str(ls, token)));
}

static l_noret errorlimit(FuncState *fs, int limit, const char *what)
{
    lua_State *L = fs->ls->L;
    // A linedefined of 0 is reported as the main function. Any other value is converted to its tab
    // and the line within it.
    int line = fs->f->linedefined;
    const char *where;
    if (line == 0) {
        where = "main function";
    } else {
        int tline, tab;
        tab_line(line, &tline, &tab);
        where = luaO_pushfstring(L, "function at line %d (tab %d)", tline, tab);
    }
    /* limits can exceed what a number holds: print them as text */
    char lim[16];
    // Sixteen bytes hold the decimal digits and sign of any int.
    snprintf(lim, sizeof lim, "%d", limit);
    const char *msg = luaO_pushfstring(L, "too many %s (limit is %s) in %s", what, lim, where);
    luaX_syntaxerror(fs->ls, msg);
}

// Errors only when v is strictly above l, so a count equal to the limit is accepted.
static void checklimit(FuncState *fs, int v, int l, const char *what)
{
    if (v > l)
        errorlimit(fs, l, what);
}

// Consumes the current token only when it equals c and returns 1. Otherwise it returns 0 and
// leaves the token in place.
static int testnext(LexState *ls, int c)
{
    if (ls->t.token != c)
        return 0;
    luaX_next(ls);
    return 1;
}

// Does not advance; checknext is the form that also consumes the token.
static void check(LexState *ls, int c)
{
    if (ls->t.token != c)
        error_expected(ls, c);
}

static void checknext(LexState *ls, int c)
{
    check(ls, c);
    luaX_next(ls);
}

// Raises msg as a syntax error, with the current token as its "near" part, whenever c is false.
#define check_condition(ls, c, msg)                                                                \
    {                                                                                              \
        if (!(c))                                                                                  \
            luaX_syntaxerror(ls, msg);                                                             \
    }

/* the closing token 'what' of a construct opened by 'who' on line 'where' */
static void check_match(LexState *ls, int what, int who, int where)
{
    // If the closer is there it is consumed and nothing else happens.
    if (testnext(ls, what))
        return;
    // When the opener sits on the current line the plain "expected" message suffices. Otherwise
    // the message also names the opener with its tab line and tab.
    if (where == ls->linenumber) {
        error_expected(ls, what);
    } else {
        int tline, tab;
        tab_line(where, &tline, &tab);
        luaX_syntaxerror(
            ls, luaO_pushfstring(ls->L, "%s expected (to close %s at line %d (tab %d))",
                                 luaX_token2str(ls, what), luaX_token2str(ls, who), tline, tab));
    }
}

// Returns the interned name of the current TK_NAME token after moving past it.
static TString *str_checkname(LexState *ls)
{
    check(ls, TK_NAME);
    TString *ts = ls->t.seminfo.ts;
    luaX_next(ls);
    return ts;
}

static void init_exp(expdesc *e, expkind k, int i)
{
    // A fresh expression has no pending true or false jumps.
    e->f = e->t = NO_JUMP;
    e->k = k;
    e->u.info = i;
}

static void codestring(LexState *ls, expdesc *e, TString *s)
{
    // The string becomes a constant of the current function, and the expression keeps its index in
    // the constant table.
    init_exp(e, VK, luaK_stringK(ls->fs, s));
}

static void checkname(LexState *ls, expdesc *e)
{
    codestring(ls, e, str_checkname(ls));
}

// Appends a debug entry for a local to the prototype's locvars, which can grow up to SHRT_MAX
// entries. The returned index stays valid for the whole function, even after the local leaves
// scope.
static int registerlocalvar(LexState *ls, TString *varname)
{
    FuncState *fs = ls->fs;
    Proto *f = fs->f;
    int oldsize = f->sizelocvars;
    luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, SHRT_MAX,
                    "local variables");
    // Slots added by growth are set to NULL, so every slot past nlocvars holds a defined value.
    while (oldsize < f->sizelocvars)
        f->locvars[oldsize++].varname = NULL;
    f->locvars[fs->nlocvars].varname = varname;
    // The prototype may already be marked by the collector when it gains this reference, hence the
    // barrier.
    luaC_objbarrier(ls->L, f, varname);
    return fs->nlocvars++;
}

// Declares a local without making it visible. It goes into locvars and onto dyd->actvar, but
// nactvar counts it only after adjustlocalvars, so expressions parsed in between still see outer
// names.
static void new_localvar(LexState *ls, TString *name)
{
    FuncState *fs = ls->fs;
    Dyndata *dyd = ls->dyd;
    int reg = registerlocalvar(ls, name);
    // The limit is per function because dyd->actvar is shared by nested functions and firstlocal
    // marks where this one's entries start. For example, with firstlocal 10 and actvar.n 209 the
    // new local is the 200th, which is still allowed.
    checklimit(fs, dyd->actvar.n + 1 - fs->firstlocal, MAXVARS, "local variables");
    luaM_growvector(ls->L, dyd->actvar.arr, dyd->actvar.n + 1, dyd->actvar.size, Vardesc, MAX_INT,
                    "local variables");
    // actvar keeps only the locvars index, stored as a short.
    dyd->actvar.arr[dyd->actvar.n++].idx = cast(short, reg);
}

static void new_localvarliteral_(LexState *ls, const char *name, size_t sz)
{
    new_localvar(ls, luaX_newstring(ls, name, sz));
}

// The "" prefix only compiles with a string literal. sizeof minus the terminator gives its length,
// so "self" gives 4.
#define new_localvarliteral(ls, v) new_localvarliteral_(ls, "" v, (sizeof(v) / sizeof(char)) - 1)

static LocVar *getlocvar(FuncState *fs, int i)
{
    // i counts this function's active locals from 0; adding firstlocal reaches its entry in the
    // shared actvar array.
    int idx = fs->ls->dyd->actvar.arr[fs->firstlocal + i].idx;
    lua_assert(idx < fs->nlocvars);
    return &fs->f->locvars[idx];
}

// Makes the last nvars declared locals visible and records the current pc as the start of each
// one's scope.
static void adjustlocalvars(LexState *ls, int nvars)
{
    FuncState *fs = ls->fs;
    // nactvar is a byte; new_localvar's check against MAXVARS (200) keeps it in range.
    fs->nactvar = cast_byte(fs->nactvar + nvars);
    for (; nvars; nvars--)
        getlocvar(fs, fs->nactvar - nvars)->startpc = fs->pc;
}

// Pops active locals down to tolevel, from both the shared actvar list and nactvar. Each popped
// local's scope ends at the current pc.
static void removevars(FuncState *fs, int tolevel)
{
    fs->ls->dyd->actvar.n -= (fs->nactvar - tolevel);
    while (fs->nactvar > tolevel)
        getlocvar(fs, --fs->nactvar)->endpc = fs->pc;
}

// Linear search by name over the upvalues fs already has; returns the index, or -1.
static int searchupvalue(FuncState *fs, TString *name)
{
    Upvaldesc *up = fs->f->upvalues;
    for (int i = 0; i < fs->nups; i++) {
        if (luaS_eqstr(up[i].name, name))
            return i;
    }
    return -1;
}

static int newupvalue(FuncState *fs, TString *name, expdesc *v)
{
    Proto *f = fs->f;
    int oldsize = f->sizeupvalues;
    // nups+1 is tested before growing, so MAXUPVAL is the largest number of upvalues a function
    // can have.
    checklimit(fs, fs->nups + 1, MAXUPVAL, "upvalues");
    luaM_growvector(fs->ls->L, f->upvalues, fs->nups, f->sizeupvalues, Upvaldesc, MAXUPVAL,
                    "upvalues");
    while (oldsize < f->sizeupvalues)
        f->upvalues[oldsize++].name = NULL;
    f->upvalues[fs->nups].instack = (v->k == VLOCAL);
    f->upvalues[fs->nups].idx = cast_byte(v->u.info);
    f->upvalues[fs->nups].name = name;
    luaC_objbarrier(fs->ls->L, f, name);
    return fs->nups++;
}

static int searchvar(FuncState *fs, TString *n)
{
    // Scanning from the newest active local down makes the innermost declaration win when a name
    // is declared again.
    for (int i = cast_int(fs->nactvar) - 1; i >= 0; i--) {
        if (luaS_eqstr(n, getlocvar(fs, i)->varname))
            return i;
    }
    return -1;
}

/* the block that declares local 'level' must close it as an upvalue */
static void markupval(FuncState *fs, int level)
{
    // Walks out to the block that declared the local: the innermost block whose count of outer
    // locals is at most level.
    BlockCnt *bl = fs->bl;
    while (bl->nactvar > level)
        bl = bl->previous;
    bl->upval = 1;
}

/* finds a name as a local or upvalue of fs, creating upvalues on the way;
   VVOID when it is global */
static int singlevaraux(FuncState *fs, TString *n, expdesc *var, int base)
{
    // There is no function beyond the main one, so the name is global.
    if (fs == NULL)
        return VVOID;
    int v = searchvar(fs, n);
    if (v >= 0) {
        init_exp(var, VLOCAL, v);
        // base is 1 only in the function where the name is used. A hit in an enclosing function
        // means a closure captures the local, so its block must close it.
        if (!base)
            markupval(fs, v); /* used by an inner function */
        return VLOCAL;
    }
    int idx = searchupvalue(fs, n);
    if (idx < 0) {
        // The name is resolved in the enclosing function first, then an upvalue pointing at that
        // result is added. With three nested functions and the name local in the outermost, the
        // middle one gets an instack upvalue to the local and the innermost gets one to the
        // middle's upvalue.
        if (singlevaraux(fs->prev, n, var, 0) == VVOID)
            return VVOID;
        idx = newupvalue(fs, n, var);
    }
    init_exp(var, VUPVAL, idx);
    return VUPVAL;
}

static void singlevar(LexState *ls, expdesc *var)
{
    TString *varname = str_checkname(ls);
    FuncState *fs = ls->fs;
    // The environment's name, ls->envn, is resolved like any variable. The global then becomes an
    // indexed access on it, keyed by the name as a string constant.
    if (singlevaraux(fs, varname, var, 1) == VVOID) { /* a global: _ENV.name */
        expdesc key;
        singlevaraux(fs, ls->envn, var, 1);
        lua_assert(var->k == VLOCAL || var->k == VUPVAL);
        codestring(ls, &key, varname);
        luaK_indexed(fs, var, &key);
    }
}

// Balances nexps values against nvars targets through the last expression e, leaving the values in
// consecutive registers. "local a, b, c = f()" has extra 2, raised to 3 for the call, so f gives 3
// results. "local a, b, c = 1" loads 1 and sets two more registers to nil. "local a = 1, 2" has
// extra -1 and adds nothing.
static void adjust_assign(LexState *ls, int nvars, int nexps, expdesc *e)
{
    FuncState *fs = ls->fs;
    int extra = nvars - nexps;
    if (hasmultret(e->k)) {
        extra++; /* the call or vararg itself */
        if (extra < 0)
            extra = 0;
        luaK_setreturns(fs, e, extra);
        // The call or vararg already holds one register, so only extra-1 more are reserved.
        if (extra > 1)
            luaK_reserveregs(fs, extra - 1);
    } else {
        if (e->k != VVOID)
            luaK_exp2nextreg(fs, e);
        if (extra > 0) {
            int reg = fs->freereg;
            luaK_reserveregs(fs, extra);
            luaK_nil(fs, reg, extra);
        }
    }
}

// Every statement and subexpression counts one level in nCcalls, which bounds the parser's
// recursion by LUAI_MAXCCALLS. leavelevel must undo it on each normal exit.
static void enterlevel(LexState *ls)
{
    lua_State *L = ls->L;
    ++L->nCcalls;
    checklimit(ls->fs, L->nCcalls, LUAI_MAXCCALLS, "C levels");
}

#define leavelevel(ls) ((ls)->L->nCcalls--)

/* resolves pending goto g to label, and removes it from the list */
static void closegoto(LexState *ls, int g, Labeldesc *label)
{
    FuncState *fs = ls->fs;
    Labellist *gl = &ls->dyd->gt;
    Labeldesc *gt = &gl->arr[g];
    lua_assert(luaS_eqstr(gt->name, label->name));
    // A goto made with fewer active locals than its label would enter their scope. The first such
    // local, at position gt->nactvar, is named in the error.
    if (gt->nactvar < label->nactvar) {
        TString *vname = getlocvar(fs, gt->nactvar)->varname;
        int tline, tab;
        tab_line(gt->line, &tline, &tab);
        const char *msg = luaO_pushfstring(
            ls->L, "<goto %s> at line %d (tab %d) jumps into the scope of local '%s'",
            getstr(gt->name), tline, tab, getstr(vname));
        semerror(ls, msg);
    }
    // The goto's jump is patched to the label's pc. The entry is then removed by shifting later
    // entries down, so every index above g drops by one.
    luaK_patchlist(fs, gt->pc, label->pc);
    for (int i = g; i < gl->n - 1; i++)
        gl->arr[i] = gl->arr[i + 1];
    gl->n--;
}

/* tries to resolve pending goto g with a label visible in the current block */
static int findlabel(LexState *ls, int g)
{
    // Only labels from the current block's firstlabel on are searched. A label of an enclosing
    // block is reached later, when movegotosout hands the goto outward.
    BlockCnt *bl = ls->fs->bl;
    Dyndata *dyd = ls->dyd;
    Labeldesc *gt = &dyd->gt.arr[g];
    for (int i = bl->firstlabel; i < dyd->label.n; i++) {
        Labeldesc *lb = &dyd->label.arr[i];
        if (luaS_eqstr(lb->name, gt->name)) {
            // When the goto leaves locals the label does not see, its jump is marked to close
            // upvalues from the label's level, under the condition tested here.
            if (gt->nactvar > lb->nactvar && (bl->upval || dyd->label.n > bl->firstlabel))
                luaK_patchclose(ls->fs, gt->pc, lb->nactvar);
            closegoto(ls, g, lb);
            return 1;
        }
    }
    return 0;
}

// Records a label or goto with the function's current number of active locals, which later scope
// checks compare. Returns the new entry's index.
static int newlabelentry(LexState *ls, Labellist *l, TString *name, int line, int pc)
{
    int n = l->n;
    luaM_growvector(ls->L, l->arr, n, l->size, Labeldesc, SHRT_MAX, "labels/gotos");
    l->arr[n].name = name;
    l->arr[n].line = line;
    l->arr[n].nactvar = ls->fs->nactvar;
    l->arr[n].pc = pc;
    l->n++;
    return n;
}

/* resolves the pending gotos of the current block that go to a new label */
static void findgotos(LexState *ls, Labeldesc *lb)
{
    Labellist *gl = &ls->dyd->gt;
    // Only gotos from the current block's firstgoto onward can see the new label.
    int i = ls->fs->bl->firstgoto;
    // i is not advanced after closegoto, because the removal moves the next entry into slot i.
    while (i < gl->n) {
        if (luaS_eqstr(gl->arr[i].name, lb->name))
            closegoto(ls, i, lb);
        else
            i++;
    }
}

/* hands the unresolved gotos of a closing block to the enclosing one */
static void movegotosout(FuncState *fs, BlockCnt *bl)
{
    // leaveblock calls this after fs->bl has moved to the enclosing block, so findlabel here
    // searches that block.
    int i = bl->firstgoto;
    Labellist *gl = &fs->ls->dyd->gt;
    while (i < gl->n) {
        Labeldesc *gt = &gl->arr[i];
        // The closing block's locals vanish, so the goto now counts only the locals outside it. If
        // the block had captured locals, the goto's jump also closes them.
        if (gt->nactvar > bl->nactvar) {
            if (bl->upval)
                luaK_patchclose(fs, gt->pc, bl->nactvar);
            gt->nactvar = bl->nactvar;
        }
        // Either the goto resolves in the enclosing block and is removed, leaving i on the next
        // entry, or it stays pending and i moves on.
        if (!findlabel(fs->ls, i))
            i++;
    }
}

// Pushes bl as the innermost block and records the current lengths of the label and goto lists.
// This lets leaveblock tell which entries belong to the block.
static void enterblock(FuncState *fs, BlockCnt *bl, lu_byte isloop)
{
    bl->isloop = isloop;
    bl->nactvar = fs->nactvar;
    bl->firstlabel = cast(short, fs->ls->dyd->label.n);
    bl->firstgoto = cast(short, fs->ls->dyd->gt.n);
    bl->upval = 0;
    bl->previous = fs->bl;
    fs->bl = bl;
    // Blocks open only between statements, when no temporaries are held.
    lua_assert(fs->freereg == fs->nactvar);
}

/* a loop ends with the label "break" */
static void breaklabel(LexState *ls)
{
    // "break" is a reserved word, so no user label can carry this name; gotostat gives every break
    // this name.
    TString *n = luaS_new(ls->L, "break");
    // The line is 0 because this label is not written in the source.
    int l = newlabelentry(ls, &ls->dyd->label, n, 0, ls->fs->pc);
    // Pending breaks of the loop resolve here, at the pc right after the loop body.
    findgotos(ls, &ls->dyd->label.arr[l]);
}

static l_noret undefgoto(LexState *ls, Labeldesc *gt)
{
    int tline, tab;
    tab_line(gt->line, &tline, &tab);
    const char *msg;
    // Only break produces a goto with a reserved name, so the message says it is outside a loop.
    if (isreserved(gt->name))
        msg = luaO_pushfstring(ls->L, "<%s> at line %d not inside a loop", getstr(gt->name), tline);
    else
        msg = luaO_pushfstring(ls->L, "no visible label '%s' for <goto> at line %d (tab %d)",
                               getstr(gt->name), tline, tab);
    semerror(ls, msg);
}

static void leaveblock(FuncState *fs)
{
    BlockCnt *bl = fs->bl;
    LexState *ls = fs->ls;
    if (bl->previous && bl->upval) { /* a jump that closes the block's upvalues */
        // The jump targets the very next instruction. It exists only to carry the close of
        // upvalues from bl->nactvar.
        int j = luaK_jump(fs);
        luaK_patchclose(fs, j, bl->nactvar);
        luaK_patchtohere(fs, j);
    }
    if (bl->isloop)
        breaklabel(ls);
    fs->bl = bl->previous;
    // Locals are removed before the list of gotos is handed out, so the goto checks see the
    // enclosing block's count.
    removevars(fs, bl->nactvar);
    lua_assert(bl->nactvar == fs->nactvar);
    // Temporaries are freed too: freereg falls back to the number of remaining locals.
    fs->freereg = fs->nactvar;
    // The block's labels go out of scope with it.
    ls->dyd->label.n = bl->firstlabel;
    // Gotos that no label inside the block resolved move to the enclosing block. At a function's
    // outermost block, previous is NULL and the first goto left over is reported.
    if (bl->previous)
        movegotosout(fs, bl);
    else if (bl->firstgoto < ls->dyd->gt.n) /* a goto left at the function's end */
        undefgoto(ls, &ls->dyd->gt.arr[bl->firstgoto]);
}

static Proto *addprototype(LexState *ls)
{
    lua_State *L = ls->L;
    FuncState *fs = ls->fs;
    Proto *f = fs->f;
    // The array of child prototypes grows only when full, up to MAXARG_Bx entries, the limit of
    // OP_CLOSURE's Bx operand. New slots are set to NULL.
    if (fs->np >= f->sizep) {
        int oldsize = f->sizep;
        luaM_growvector(L, f->p, fs->np, f->sizep, Proto *, MAXARG_Bx, "functions");
        while (oldsize < f->sizep)
            f->p[oldsize++] = NULL;
    }
    Proto *clp = luaF_newproto(L);
    f->p[fs->np++] = clp;
    // Barrier because the parent prototype may already be marked when it gains the child.
    luaC_objbarrier(L, f, clp);
    return clp;
}

/* the CLOSURE of the function just parsed, in the enclosing function */
static void codeclosure(LexState *ls, expdesc *v)
{
    // Runs while ls->fs is still the child, so the enclosing function is fs->prev and the child is
    // its last prototype, index np-1. The closure goes into that function's next free register.
    FuncState *fs = ls->fs->prev;
    init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
    luaK_exp2nextreg(fs, v);
}

// Makes fs the current function, linked to the previous one, with every counter at zero and its
// locals starting at the current end of dyd->actvar. close_func must follow to undo the link and
// pop the constant table.
static void open_func(LexState *ls, FuncState *fs, BlockCnt *bl)
{
    lua_State *L = ls->L;
    fs->prev = ls->fs;
    fs->ls = ls;
    ls->fs = fs;
    fs->pc = 0;
    fs->lasttarget = 0;
    fs->jpc = NO_JUMP;
    fs->freereg = 0;
    fs->nk = 0;
    fs->np = 0;
    fs->nups = 0;
    fs->nlocvars = 0;
    fs->nactvar = 0;
    fs->firstlocal = ls->dyd->actvar.n;
    fs->bl = NULL;
    Proto *f = fs->f;
    f->source = ls->source;
    f->maxstacksize = 2; /* registers 0 and 1 are always valid */
    fs->h = luaH_new(L);
    /* the constant table stays on the stack while the function is compiled */
    sethvalue2s(L, L->top, fs->h);
    incr_top(L);
    // Each function body is one outer block whose previous is NULL.
    enterblock(fs, bl, 0);
}

static void close_func(LexState *ls)
{
    lua_State *L = ls->L;
    FuncState *fs = ls->fs;
    Proto *f = fs->f;
    // Every function ends with a return of no values, even one that already returned.
    luaK_ret(fs, 0, 0); /* the final return */
    // Leaving the outer block reports any unresolved goto before the arrays shrink.
    leaveblock(fs);
    // Each array is cut to exactly its used length.
    luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
    f->sizecode = fs->pc;
    luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
    f->sizelineinfo = fs->pc;
    luaM_reallocvector(L, f->k, f->sizek, fs->nk, TValue);
    f->sizek = fs->nk;
    luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto *);
    f->sizep = fs->np;
    luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
    f->sizelocvars = fs->nlocvars;
    luaM_reallocvector(L, f->upvalues, f->sizeupvalues, fs->nups, Upvaldesc);
    f->sizeupvalues = fs->nups;
    lua_assert(fs->bl == NULL);
    ls->fs = fs->prev;
    anchor_token(ls);
    L->top--; /* the constant table */
    // The collector is checked last, after the function is complete and its constant table is no
    // longer on the stack.
    luaC_checkGC(L);
}

/* Statements */

static int block_follow(LexState *ls, int withuntil)
{
    // Tokens that end a block. 'until' counts only when withuntil is set.
    switch (ls->t.token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_EOS:
        return 1;
    case TK_UNTIL:
        return withuntil;
    default:
        return 0;
    }
}

// Parses statements until a block-ending token and leaves that token for the caller to check.
// After a return, any token that does not close the block makes the caller's check fail.
static void statlist(LexState *ls)
{
    while (!block_follow(ls, 1)) {
        if (ls->t.token == TK_RETURN) {
            statement(ls);
            return; /* 'return' must be the last statement */
        }
        statement(ls);
    }
}

static void fieldsel(LexState *ls, expdesc *v)
{
    FuncState *fs = ls->fs;
    expdesc key;
    // The indexed value must be in a register or be an upvalue before luaK_indexed can use it.
    // This function serves both '.' and ':', skipping whichever is current.
    luaK_exp2anyregup(fs, v);
    luaX_next(ls); /* '.' or ':' */
    checkname(ls, &key);
    luaK_indexed(fs, v, &key);
}

static void yindex(LexState *ls, expdesc *v)
{
    luaX_next(ls); /* '[' */
    expr(ls, v);
    // The key is made a value rather than a variable before ']' is checked.
    luaK_exp2val(ls->fs, v);
    checknext(ls, ']');
}

/* a table constructor being compiled */
struct ConsControl {
    // Held back by one item: it is placed in a register only when the next item starts, so the
    // last item can stay open for multiple results.
    expdesc v;   /* the last list item read */
    expdesc *t;  /* the table */
    int nh;      /* record items */
    int na;      /* list items */
    // Items already in registers but not yet stored. Reset after each SETLIST flush.
    int tostore; /* list items waiting for a SETLIST */
};

static void recfield(LexState *ls, ConsControl *cc)
{
    FuncState *fs = ls->fs;
    // reg is restored at the end, so the key and value temporaries are freed.
    int reg = ls->fs->freereg;
    expdesc key, val;
    if (ls->t.token == TK_NAME) {
        checklimit(fs, cc->nh, MAX_INT, "items in a constructor");
        checkname(ls, &key);
    } else {
        yindex(ls, &key);
    }
    cc->nh++;
    checknext(ls, '=');
    // The key is fixed in a register or constant before the value is parsed.
    int rkkey = luaK_exp2RK(fs, &key);
    expr(ls, &val);
    luaK_codeABC(fs, OP_SETTABLE, cc->t->u.info, rkkey, luaK_exp2RK(fs, &val));
    fs->freereg = reg;
}

static void closelistfield(FuncState *fs, ConsControl *cc)
{
    // Moves the previous list item into its register when a new item begins. Once
    // LFIELDS_PER_FLUSH items are waiting, they are stored with a SETLIST.
    if (cc->v.k == VVOID)
        return;
    luaK_exp2nextreg(fs, &cc->v);
    cc->v.k = VVOID;
    if (cc->tostore == LFIELDS_PER_FLUSH) {
        luaK_setlist(fs, cc->t->u.info, cc->na, cc->tostore);
        cc->tostore = 0;
    }
}

static void lastlistfield(FuncState *fs, ConsControl *cc)
{
    if (cc->tostore == 0)
        return;
    // A final call or '...' stores all its results with LUA_MULTRET.
    if (hasmultret(cc->v.k)) {
        luaK_setmultret(fs, &cc->v);
        luaK_setlist(fs, cc->t->u.info, cc->na, LUA_MULTRET);
        cc->na--; /* the open item is not counted in the size */
    } else {
        if (cc->v.k != VVOID)
            luaK_exp2nextreg(fs, &cc->v);
        luaK_setlist(fs, cc->t->u.info, cc->na, cc->tostore);
    }
}

static void listfield(LexState *ls, ConsControl *cc)
{
    // Only parses the item; closelistfield or lastlistfield later puts it in a register.
    expr(ls, &cc->v);
    checklimit(ls->fs, cc->na, MAX_INT, "items in a constructor");
    cc->na++;
    cc->tostore++;
}

static void field(LexState *ls, ConsControl *cc)
{
    switch (ls->t.token) {
    case TK_NAME:
        // A name is a record key only when '=' follows it. "{x = 1}" is a record field, while
        // "{x}" and "{x + 1}" are list items. luaX_lookahead peeks without consuming.
        if (luaX_lookahead(ls) != '=')
            listfield(ls, cc);
        else
            recfield(ls, cc);
        break;
    case '[':
        recfield(ls, cc);
        break;
    default:
        listfield(ls, cc);
        break;
    }
}

static void constructor(LexState *ls, expdesc *t)
{
    FuncState *fs = ls->fs;
    int line = ls->linenumber;
    // NEWTABLE is emitted with zero sizes. Once all items are counted, B gets the list size and C
    // the record size, both encoded by luaO_int2fb.
    int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
    ConsControl cc;
    cc.na = cc.nh = cc.tostore = 0;
    cc.t = t;
    init_exp(t, VRELOCABLE, pc);
    init_exp(&cc.v, VVOID, 0);
    luaK_exp2nextreg(ls->fs, t);
    checknext(ls, '{');
    do {
        lua_assert(cc.v.k == VVOID || cc.tostore > 0);
        // A '}' right after a separator ends the loop, so a trailing ',' or ';' is accepted.
        if (ls->t.token == '}')
            break;
        closelistfield(fs, &cc);
        field(ls, &cc);
    } while (testnext(ls, ',') || testnext(ls, ';'));
    check_match(ls, '}', '{', line);
    lastlistfield(fs, &cc);
    SETARG_B(fs->f->code[pc], luaO_int2fb(cc.na));
    SETARG_C(fs->f->code[pc], luaO_int2fb(cc.nh));
}

static void parlist(LexState *ls)
{
    FuncState *fs = ls->fs;
    Proto *f = fs->f;
    int nparams = 0;
    f->is_vararg = 0;
    // Names become locals. '...' ends the list, since the loop stops once is_vararg is set.
    if (ls->t.token != ')') {
        do {
            switch (ls->t.token) {
            case TK_NAME:
                new_localvar(ls, str_checkname(ls));
                nparams++;
                break;
            case TK_DOTS:
                luaX_next(ls);
                f->is_vararg = 1;
                break;
            default:
                luaX_syntaxerror(ls, "<name> or '...' expected");
            }
        } while (!f->is_vararg && testnext(ls, ','));
    }
    adjustlocalvars(ls, nparams);
    // numparams counts all active locals, so a method's implicit self is included.
    f->numparams = cast_byte(fs->nactvar);
    // Parameters take the function's first registers.
    luaK_reserveregs(fs, fs->nactvar);
}

static void body(LexState *ls, expdesc *e, int ismethod, int line)
{
    FuncState new_fs;
    BlockCnt bl;
    // The child prototype is added to the enclosing function before open_func makes it current.
    new_fs.f = addprototype(ls);
    new_fs.f->linedefined = line;
    open_func(ls, &new_fs, &bl);
    checknext(ls, '(');
    if (ismethod) {
        new_localvarliteral(ls, "self");
        adjustlocalvars(ls, 1);
    }
    parlist(ls);
    checknext(ls, ')');
    statlist(ls);
    // lastlinedefined is read before 'end' is consumed.
    new_fs.f->lastlinedefined = ls->linenumber;
    check_match(ls, TK_END, TK_FUNCTION, line);
    // codeclosure must run before close_func, while ls->fs is still the child and prev is the
    // enclosing function.
    codeclosure(ls, e);
    close_func(ls);
}

static int explist(LexState *ls, expdesc *v)
{
    // Returns the number of expressions. All but the last go into consecutive registers; the last
    // is left unplaced in v so the caller can set its result count.
    int n = 1;
    expr(ls, v);
    while (testnext(ls, ',')) {
        luaK_exp2nextreg(ls->fs, v);
        expr(ls, v);
        n++;
    }
    return n;
}

static void funcargs(LexState *ls, expdesc *f, int line)
{
    FuncState *fs = ls->fs;
    expdesc args;
    switch (ls->t.token) {
    case '(':
        luaX_next(ls);
        if (ls->t.token == ')') {
            // An empty "()" gives no arguments.
            args.k = VVOID;
        } else {
            explist(ls, &args);
            // A trailing call or '...' passes all its results.
            luaK_setmultret(fs, &args);
        }
        check_match(ls, ')', '(', line);
        break;
    case '{':
        constructor(ls, &args);
        break;
    case TK_STRING:
        codestring(ls, &args, ls->t.seminfo.ts);
        luaX_next(ls);
        break;
    default:
        luaX_syntaxerror(ls, "function arguments expected");
    }
    lua_assert(f->k == VNONRELOC);
    int base = f->u.info; /* the function's register */
    int nparams;
    if (hasmultret(args.k)) {
        nparams = LUA_MULTRET;
    } else {
        if (args.k != VVOID)
            luaK_exp2nextreg(fs, &args);
        // With the function in register 5 and arguments in 6 and 7, freereg is 8 and nparams is 2.
        // B is then nparams+1 = 3, and C of 2 asks for one result.
        nparams = fs->freereg - (base + 1);
    }
    init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
    luaK_fixline(fs, line);
    fs->freereg = base + 1; /* the call leaves one result */
}

/* Expressions */

static void primaryexp(LexState *ls, expdesc *v)
{
    switch (ls->t.token) {
    case '(': {
        int line = ls->linenumber;
        luaX_next(ls);
        expr(ls, v);
        check_match(ls, ')', '(', line);
        // Discharging makes the parenthesized expression a plain value, so "(a) = 1" fails
        // assignment's vkisvar check.
        luaK_dischargevars(ls->fs, v);
        return;
    }
    case TK_NAME:
        singlevar(ls, v);
        return;
    default:
        luaX_syntaxerror(ls, "unexpected symbol");
    }
}

static void suffixedexp(LexState *ls, expdesc *v)
{
    FuncState *fs = ls->fs;
    // The line where the expression began is used for the line info of each call in the chain.
    int line = ls->linenumber;
    primaryexp(ls, v);
    for (;;) {
        switch (ls->t.token) {
        case '.':
            fieldsel(ls, v);
            break;
        case '[': {
            expdesc key;
            luaK_exp2anyregup(fs, v);
            yindex(ls, &key);
            luaK_indexed(fs, v, &key);
            break;
        }
        case ':': {
            expdesc key;
            luaX_next(ls);
            checkname(ls, &key);
            // luaK_self prepares the object and the named method for the call that must follow.
            luaK_self(fs, v, &key);
            funcargs(ls, v, line);
            break;
        }
        case '(':
        case TK_STRING:
        case '{':
            // The callee must be in the next free register, with its arguments after it.
            luaK_exp2nextreg(fs, v);
            funcargs(ls, v, line);
            break;
        default:
            return;
        }
    }
}

static void simpleexp(LexState *ls, expdesc *v)
{
    switch (ls->t.token) {
    case TK_NUMBER:
        init_exp(v, VKNUM, 0);
        // A number stays a compile-time constant until it is used.
        v->u.nval = ls->t.seminfo.r;
        break;
    case TK_STRING:
        codestring(ls, v, ls->t.seminfo.ts);
        break;
    case TK_NIL:
        init_exp(v, VNIL, 0);
        break;
    case TK_TRUE:
        init_exp(v, VTRUE, 0);
        break;
    case TK_FALSE:
        init_exp(v, VFALSE, 0);
        break;
    case TK_DOTS: {
        FuncState *fs = ls->fs;
        check_condition(ls, fs->f->is_vararg, "cannot use '...' outside a vararg function");
        init_exp(v, VVARARG, luaK_codeABC(fs, OP_VARARG, 0, 1, 0));
        break;
    }
    // These forms consume their own tokens, so they return without reaching the common luaX_next.
    case '{':
        constructor(ls, v);
        return;
    case TK_FUNCTION:
        luaX_next(ls);
        body(ls, v, 0, ls->linenumber);
        return;
    default:
        suffixedexp(ls, v);
        return;
    }
    luaX_next(ls);
}

static UnOpr getunopr(int op)
{
    // '-' and '%' are both unary and binary. getunopr is asked only where an operand starts and
    // getbinopr only after one, so in "- a - b" the first '-' is negation.
    switch (op) {
    case TK_NOT:
        return OPR_NOT;
    case '-':
        return OPR_MINUS;
    case '#':
        return OPR_LEN;
    case '~':
        return OPR_BNOT;
    case '@':
        return OPR_PEEK;
    case '%':
        return OPR_PEEK2;
    case '$':
        return OPR_PEEK4;
    default:
        return OPR_NOUNOPR;
    }
}

static BinOpr getbinopr(int op)
{
    switch (op) {
    case '+':
        return OPR_ADD;
    case '-':
        return OPR_SUB;
    case '*':
        return OPR_MUL;
    case '/':
        return OPR_DIV;
    case '%':
        return OPR_MOD;
    case '^':
        return OPR_POW;
    case '&':
        return OPR_BAND;
    case '|':
        return OPR_BOR;
    case TK_BXOR:
        return OPR_BXOR;
    case TK_SHL:
        return OPR_SHL;
    case TK_SHR:
        return OPR_SHR;
    case TK_LSHR:
        return OPR_LSHR;
    case TK_ROTL:
        return OPR_ROTL;
    case TK_ROTR:
        return OPR_ROTR;
    case '\\':
        return OPR_IDIV;
    case TK_CONCAT:
        return OPR_CONCAT;
    case TK_EQ:
        return OPR_EQ;
    case '<':
        return OPR_LT;
    case TK_LE:
        return OPR_LE;
    case TK_NE:
        return OPR_NE;
    case '>':
        return OPR_GT;
    case TK_GE:
        return OPR_GE;
    case TK_AND:
        return OPR_AND;
    case TK_OR:
        return OPR_OR;
    default:
        return OPR_NOBINOPR;
    }
}

/* left and right priority of each binary operator, by code */
static const struct {
    // Indexed by the BinOpr value from getbinopr, so the rows must stay in that enum's order,
    // including the (0, 0) rows for codes getbinopr never returns. A left priority above the right
    // one makes the operator right associative.
    lu_byte left;
    lu_byte right;
} priority[] = {
    {16, 16}, {16, 16},           /* + - */
    {17, 17}, {17, 17}, {17, 17}, /* * / % */
    {20, 19},                     /* ^ (right associative) */
    {8, 8},                       /* & */
    {6, 6},                       /* | */
    {7, 7},                       /* ^^ */
    {9, 9},   {9, 9},   {9, 9},   /* << >> >>> */
    {9, 9},   {9, 9},             /* <<> >>< */
    {0, 0},                       /* (unary ~) */
    {17, 17},                     /* \ */
    {0, 0},   {0, 0},   {0, 0},   /* (peeks) */
    {15, 14},                     /* .. (right associative) */
    {3, 3},   {3, 3},   {3, 3},   /* == < <= */
    {3, 3},   {3, 3},   {3, 3},   /* ~= > >= */
    {2, 2},   {1, 1}              /* and or */
};

/*
** subexpr -> (simpleexp | unop subexpr) { binop subexpr }
** where each binop binds tighter than 'limit'. Returns the first operator
** it did not take.
*/
static BinOpr subexpr(LexState *ls, expdesc *v, int limit)
{
    enterlevel(ls);
    UnOpr uop = getunopr(ls->t.token);
    if (uop != OPR_NOUNOPR) {
        int line = ls->linenumber;
        luaX_next(ls);
        // A unary operand is parsed with limit UNARY_PRIORITY 18. In "-a ^ b" the '^' (left 20) is
        // taken inside, giving -(a ^ b), while in "-a * b" the '*' (left 17) is not, giving (-a) *
        // b.
        subexpr(ls, v, UNARY_PRIORITY);
        luaK_prefix(ls->fs, uop, v, line);
    } else {
        simpleexp(ls, v);
    }
    BinOpr op = getbinopr(ls->t.token);
    // An operator is taken only if its left priority exceeds limit. In "a + b * c", '+' (16) beats
    // 0 and its right side is parsed with limit 16, where '*' (17) is taken, so b * c groups
    // first. In "a ^ b ^ c" the right side has limit 19, the second '^' (20) is still taken, so it
    // groups rightward.
    while (op != OPR_NOBINOPR && priority[op].left > limit) {
        expdesc v2;
        int line = ls->linenumber;
        luaX_next(ls);
        // luaK_infix prepares the left operand before the right one is compiled, and luaK_posfix
        // then combines them.
        luaK_infix(ls->fs, op, v);
        BinOpr nextop = subexpr(ls, &v2, priority[op].right);
        luaK_posfix(ls->fs, op, v, &v2, line);
        // The operator that stopped the right side is tried at this level. In "a * b + c", parsing
        // b stops at '+', which returns here.
        op = nextop;
    }
    leavelevel(ls);
    return op;
}

static void expr(LexState *ls, expdesc *v)
{
    subexpr(ls, v, 0);
}

/* Rules for statements */

static void block(LexState *ls)
{
    FuncState *fs = ls->fs;
    BlockCnt bl;
    enterblock(fs, &bl, 0);
    statlist(ls);
    leaveblock(fs);
}

/* the targets of a multiple assignment, last first */
struct LHS_assign {
    struct LHS_assign *prev;
    // The target as suffixedexp parsed it.
    expdesc v;
};

/*
** When a later target of a multiple assignment is a local (or upvalue) that
** an earlier indexed target uses as its table or key, that use is moved to a
** copy made before the assignment changes it.
*/
static void check_conflict(LexState *ls, LHS_assign *lh, expdesc *v)
{
    FuncState *fs = ls->fs;
    // The copy goes into the first free register, which luaK_reserveregs claims only if a conflict
    // is found.
    int extra = fs->freereg; /* where the copy goes */
    int conflict = 0;
    for (; lh; lh = lh->prev) {
        if (lh->v.k == VINDEXED) {
            // The earlier target's table is the same local or upvalue as v.
            if (lh->v.u.ind.vt == v->k && lh->v.u.ind.t == v->u.info) {
                conflict = 1;
                lh->v.u.ind.vt = VLOCAL;
                lh->v.u.ind.t = cast_byte(extra);
            }
            // The earlier target's key register is the local v.
            if (v->k == VLOCAL && lh->v.u.ind.idx == v->u.info) {
                conflict = 1;
                lh->v.u.ind.idx = cast(short, extra);
            }
        }
    }
    if (conflict) {
        // In "t[i], i = 1, 2" the store to i happens before the store to t[i]. Without the copy,
        // t[i] would use the new i.
        OpCode op = (v->k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
        luaK_codeABC(fs, op, extra, v->u.info, 0);
        luaK_reserveregs(fs, 1);
    }
}

static void assignment(LexState *ls, LHS_assign *lh, int nvars)
{
    expdesc e;
    // Each target must be assignable; a call or a parenthesized value is rejected.
    check_condition(ls, vkisvar(lh->v.k), "syntax error");
    if (testnext(ls, ',')) {
        LHS_assign nv;
        nv.prev = lh;
        suffixedexp(ls, &nv.v);
        // Only a local or upvalue target can clobber an earlier target's table or key.
        if (nv.v.k != VINDEXED)
            check_conflict(ls, lh, &nv.v);
        // Each extra target adds a level of C recursion, counted together with the current depth.
        checklimit(ls->fs, nvars + ls->L->nCcalls, LUAI_MAXCCALLS, "C levels");
        assignment(ls, &nv, nvars + 1);
    } else {
        checknext(ls, '=');
        int nexps = explist(ls, &e);
        if (nexps != nvars) {
            adjust_assign(ls, nvars, nexps, &e);
            if (nexps > nvars)
                ls->fs->freereg -= nexps - nvars; /* drop the extra values */
        } else {
            luaK_setoneret(ls->fs, &e);
            luaK_storevar(ls->fs, &lh->v, &e);
            return; /* the other targets take the registers below */
        }
    }
    // This target's value is the top register. luaK_storevar leaves the next one down for the
    // target before it.
    init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
    luaK_storevar(ls->fs, &lh->v, &e);
}

static int cond(LexState *ls)
{
    expdesc v;
    // Returns the condition's false-exit jump list for the caller to patch where the false path
    // continues.
    expr(ls, &v);
    if (v.k == VNIL)
        v.k = VFALSE; /* falses are all equal here */
    luaK_goiftrue(ls->fs, &v);
    return v.f;
}

static void gotostat(LexState *ls, int pc)
{
    // pc is the jump already emitted for the goto, or, from test_then_block, the condition's
    // true-jump list.
    int line = ls->linenumber;
    TString *label;
    if (testnext(ls, TK_GOTO)) {
        label = str_checkname(ls);
    } else {
        luaX_next(ls); /* 'break' */
        label = luaS_new(ls->L, "break");
    }
    int g = newlabelentry(ls, &ls->dyd->gt, label, line, pc);
    // The goto resolves now only if its label is already visible in the current block; otherwise
    // it stays pending.
    findlabel(ls, g);
}

static void checkrepeated(FuncState *fs, Labellist *ll, TString *label)
{
    // Only labels of the current block are compared, so an inner block can reuse a label name of
    // an outer block.
    for (int i = fs->bl->firstlabel; i < ll->n; i++) {
        if (luaS_eqstr(label, ll->arr[i].name)) {
            int tline, tab;
            tab_line(ll->arr[i].line, &tline, &tab);
            const char *msg =
                luaO_pushfstring(fs->ls->L, "label '%s' already defined on line %d (tab %d)",
                                 getstr(label), tline, tab);
            semerror(fs->ls, msg);
        }
    }
}

static void skipnoopstat(LexState *ls)
{
    // Parses a run of ';' and labels, so a label or goto can be seen to be the last statement of
    // its block.
    while (ls->t.token == ';' || ls->t.token == TK_DBCOLON)
        statement(ls);
}

static void labelstat(LexState *ls, TString *label, int line)
{
    FuncState *fs = ls->fs;
    Labellist *ll = &ls->dyd->label;
    checkrepeated(fs, ll, label);
    checknext(ls, TK_DBCOLON);
    int l = newlabelentry(ls, ll, label, line, fs->pc);
    skipnoopstat(ls);
    if (block_follow(ls, 0)) /* a label at a block's end: its locals are out of scope */
        ll->arr[l].nactvar = fs->bl->nactvar;
    // Resolves earlier gotos of the current block that jump forward to this label.
    findgotos(ls, &ll->arr[l]);
}

static void whilestat(LexState *ls, int line)
{
    FuncState *fs = ls->fs;
    BlockCnt bl;
    luaX_next(ls);
    // The loop's start, which the body jumps back to.
    int whileinit = luaK_getlabel(fs);
    int condexit = cond(ls);
    // The loop block starts after the condition, so the condition is outside the loop's scope.
    enterblock(fs, &bl, 1);
    checknext(ls, TK_DO);
    block(ls);
    luaK_jumpto(fs, whileinit);
    check_match(ls, TK_END, TK_WHILE, line);
    leaveblock(fs);
    // The false exit lands after the loop, at the same pc as the loop's break label.
    luaK_patchtohere(fs, condexit);
}

static void repeatstat(LexState *ls, int line)
{
    FuncState *fs = ls->fs;
    int repeat_init = luaK_getlabel(fs);
    BlockCnt bl1, bl2;
    enterblock(fs, &bl1, 1); /* the loop */
    // The until condition is parsed before bl2 closes, so it can read the body's locals.
    enterblock(fs, &bl2, 0); /* its scope, which the condition sees */
    luaX_next(ls);
    statlist(ls);
    check_match(ls, TK_UNTIL, TK_REPEAT, line);
    int condexit = cond(ls);
    // If the body's locals are captured, the jump back to the start must close them first.
    if (bl2.upval)
        luaK_patchclose(fs, condexit, bl2.nactvar);
    leaveblock(fs);
    // A false condition jumps back to repeat_init; a true one falls through out of the loop.
    luaK_patchlist(fs, condexit, repeat_init);
    leaveblock(fs);
}

static int exp1(LexState *ls)
{
    expdesc e;
    expr(ls, &e);
    // Forces the value into the next register, so the numeric for's three values sit consecutively
    // from base.
    luaK_exp2nextreg(ls->fs, &e);
    lua_assert(e.k == VNONRELOC);
    return e.u.info;
}

static void forbody(LexState *ls, int base, int line, int nvars, int isnum)
{
    BlockCnt bl;
    FuncState *fs = ls->fs;
    adjustlocalvars(ls, 3); /* the control variables */
    checknext(ls, TK_DO);
    // A numeric loop opens with FORPREP at base. A generic loop opens with a plain jump to the
    // TFORCALL at its end.
    int prep = isnum ? luaK_codeAsBx(fs, OP_FORPREP, base, NO_JUMP) : luaK_jump(fs);
    enterblock(fs, &bl, 0);
    adjustlocalvars(ls, nvars);
    // The declared loop variables take registers after the three control values.
    luaK_reserveregs(fs, nvars);
    block(ls);
    leaveblock(fs);
    // The opening jump lands just after the body, where the loop instruction is emitted.
    luaK_patchtohere(fs, prep);
    int endfor;
    if (isnum) {
        endfor = luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP);
    } else {
        luaK_codeABC(fs, OP_TFORCALL, base, 0, nvars);
        luaK_fixline(fs, line);
        // TFORLOOP works on base+2, the control value's register.
        endfor = luaK_codeAsBx(fs, OP_TFORLOOP, base + 2, NO_JUMP);
    }
    // The loop instruction jumps back to prep+1, the first instruction of the body.
    luaK_patchlist(fs, endfor, prep + 1);
    luaK_fixline(fs, line);
}

static void fornum(LexState *ls, TString *varname, int line)
{
    FuncState *fs = ls->fs;
    // The three control values must occupy consecutive registers from here.
    int base = fs->freereg;
    new_localvarliteral(ls, "(for index)");
    new_localvarliteral(ls, "(for limit)");
    new_localvarliteral(ls, "(for step)");
    new_localvar(ls, varname);
    checknext(ls, '=');
    exp1(ls); /* initial value */
    checknext(ls, ',');
    exp1(ls); /* limit */
    if (testnext(ls, ',')) {
        exp1(ls);
    } else { /* the step 1 */
        // The step goes into the register after the limit, as the constant VEMO_FIX_ONE.
        luaK_codek(fs, fs->freereg, luaK_numberK(fs, VEMO_FIX_ONE));
        luaK_reserveregs(fs, 1);
    }
    forbody(ls, base, line, 1, 1);
}

static void forlist(LexState *ls, TString *indexname)
{
    FuncState *fs = ls->fs;
    expdesc e;
    int nvars = 4; /* generator, state, control and the first name */
    int base = fs->freereg;
    new_localvarliteral(ls, "(for generator)");
    new_localvarliteral(ls, "(for state)");
    new_localvarliteral(ls, "(for control)");
    new_localvar(ls, indexname);
    while (testnext(ls, ',')) {
        new_localvar(ls, str_checkname(ls));
        nvars++;
    }
    checknext(ls, TK_IN);
    int line = ls->linenumber;
    // The 'in' list is adjusted to exactly three values: generator, state and control. A single
    // call there returns 3 results.
    adjust_assign(ls, 3, explist(ls, &e), &e);
    luaK_checkstack(fs, 3); /* room for the iterator call */
    // nvars-3 is the number of declared names.
    forbody(ls, base, line, nvars - 3, 0);
}

static void forstat(LexState *ls, int line)
{
    FuncState *fs = ls->fs;
    BlockCnt bl;
    // One loop block for both forms holds the hidden control locals and gives break its target
    // after the loop.
    enterblock(fs, &bl, 1);
    luaX_next(ls);
    TString *varname = str_checkname(ls);
    switch (ls->t.token) {
    case '=':
        fornum(ls, varname, line);
        break;
    case ',':
    case TK_IN:
        forlist(ls, varname);
        break;
    default:
        luaX_syntaxerror(ls, "'=' or 'in' expected");
    }
    check_match(ls, TK_END, TK_FOR, line);
    leaveblock(fs);
}

static void test_then_block(LexState *ls, int *escapelist)
{
    BlockCnt bl;
    FuncState *fs = ls->fs;
    expdesc v;
    int jf;        /* the jump over the block when the condition is false */
    luaX_next(ls); /* 'if' or 'elseif' */
    expr(ls, &v);
    checknext(ls, TK_THEN);
    if (ls->t.token == TK_GOTO || ls->t.token == TK_BREAK) {
        // luaK_goiffalse leaves the true exits in v.t, and gotostat takes that list as the goto's
        // jump, so a true condition jumps straight to the label.
        luaK_goiffalse(ls->fs, &v); /* the goto is the true exit itself */
        enterblock(fs, &bl, 0);
        gotostat(ls, v.t);
        skipnoopstat(ls);
        // If nothing follows the goto, the false path simply falls through to what comes next.
        if (block_follow(ls, 0)) {
            leaveblock(fs);
            return;
        }
        // On the false path, this jump skips the statements after the goto.
        jf = luaK_jump(fs);
    } else {
        luaK_goiftrue(ls->fs, &v);
        enterblock(fs, &bl, 0);
        jf = v.f;
    }
    statlist(ls);
    leaveblock(fs);
    // A taken block jumps past the remaining elseif and else parts; escapelist collects these
    // jumps.
    if (ls->t.token == TK_ELSE || ls->t.token == TK_ELSEIF)
        luaK_concat(fs, escapelist, luaK_jump(fs));
    // The false path lands here, at the next elseif, the else, or the end.
    luaK_patchtohere(fs, jf);
}

static void ifstat(LexState *ls, int line)
{
    FuncState *fs = ls->fs;
    int escapelist = NO_JUMP; /* the exits of the blocks */
    test_then_block(ls, &escapelist);
    while (ls->t.token == TK_ELSEIF)
        test_then_block(ls, &escapelist);
    if (testnext(ls, TK_ELSE))
        block(ls);
    check_match(ls, TK_END, TK_IF, line);
    // Every escape from a taken block lands after 'end'.
    luaK_patchtohere(fs, escapelist);
}

static void localfunc(LexState *ls)
{
    expdesc b;
    FuncState *fs = ls->fs;
    new_localvar(ls, str_checkname(ls));
    adjustlocalvars(ls, 1); /* visible inside its own body */
    body(ls, &b, 0, ls->linenumber);
    // The closure lands in register nactvar-1, which is the new local's, so b.u.info also indexes
    // that local. Its debug scope starts after the closure exists.
    getlocvar(fs, b.u.info)->startpc = fs->pc;
}

static void localstat(LexState *ls)
{
    int nvars = 0;
    int nexps;
    expdesc e;
    do {
        new_localvar(ls, str_checkname(ls));
        nvars++;
    } while (testnext(ls, ','));
    if (testnext(ls, '=')) {
        nexps = explist(ls, &e);
    } else {
        e.k = VVOID;
        nexps = 0;
    }
    adjust_assign(ls, nvars, nexps, &e);
    // Locals become visible only after their values, so "local x = x" reads the outer x.
    adjustlocalvars(ls, nvars);
}

static int funcname(LexState *ls, expdesc *v)
{
    int ismethod = 0;
    singlevar(ls, v);
    while (ls->t.token == '.')
        fieldsel(ls, v);
    // A ':' can appear once and only last. The result tells body to declare self.
    if (ls->t.token == ':') {
        ismethod = 1;
        fieldsel(ls, v);
    }
    return ismethod;
}

static void funcstat(LexState *ls, int line)
{
    expdesc v, b;
    luaX_next(ls);
    int ismethod = funcname(ls, &v);
    body(ls, &b, ismethod, line);
    // The closure is stored into the named variable or field.
    luaK_storevar(ls->fs, &v, &b);
    luaK_fixline(ls->fs, line); /* the definition "happens" on its first line */
}

static void exprstat(LexState *ls)
{
    FuncState *fs = ls->fs;
    LHS_assign v;
    suffixedexp(ls, &v.v);
    // A suffixed expression followed by '=' or ',' starts an assignment; anything else must be a
    // call.
    if (ls->t.token == '=' || ls->t.token == ',') {
        v.prev = NULL;
        assignment(ls, &v, 1);
    } else {
        check_condition(ls, v.v.k == VCALL, "syntax error");
        SETARG_C(getcode(fs, &v.v), 1); /* a call statement keeps no result */
    }
}

static void retstat(LexState *ls)
{
    FuncState *fs = ls->fs;
    expdesc e;
    int first, nret;
    if (block_follow(ls, 1) || ls->t.token == ';') {
        first = nret = 0;
    } else {
        nret = explist(ls, &e);
        if (hasmultret(e.k)) {
            luaK_setmultret(fs, &e);
            // A single call as the only return value becomes a tail call. Its register must be the
            // first one after the locals.
            if (e.k == VCALL && nret == 1) {
                SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
                lua_assert(GETARG_A(getcode(fs, &e)) == fs->nactvar);
            }
            // Open results start at the first register after the locals.
            first = fs->nactvar;
            nret = LUA_MULTRET;
        } else if (nret == 1) {
            // A single value can be returned from whatever register holds it.
            first = luaK_exp2anyreg(fs, &e);
        } else {
            luaK_exp2nextreg(fs, &e); /* the values must be consecutive */
            first = fs->nactvar;
            lua_assert(nret == fs->freereg - first);
        }
    }
    luaK_ret(fs, first, nret);
    // An optional ';' may end the return.
    testnext(ls, ';');
}

static void statement(LexState *ls)
{
    int line = ls->linenumber;
    // Updated at the start of every statement, before it is parsed.
    zorbel_last_line_number = line;
    enterlevel(ls);
    switch (ls->t.token) {
    case ';':
        luaX_next(ls);
        break;
    case TK_IF:
        ifstat(ls, line);
        break;
    case TK_WHILE:
        whilestat(ls, line);
        break;
    case TK_DO:
        luaX_next(ls);
        block(ls);
        check_match(ls, TK_END, TK_DO, line);
        break;
    case TK_FOR:
        forstat(ls, line);
        break;
    case TK_REPEAT:
        repeatstat(ls, line);
        break;
    case TK_FUNCTION:
        funcstat(ls, line);
        break;
    case TK_LOCAL:
        luaX_next(ls);
        if (testnext(ls, TK_FUNCTION))
            localfunc(ls);
        else
            localstat(ls);
        break;
    case TK_DBCOLON:
        luaX_next(ls);
        labelstat(ls, str_checkname(ls), line);
        break;
    case TK_RETURN:
        luaX_next(ls);
        retstat(ls);
        break;
    case TK_BREAK:
    case TK_GOTO:
        // break and goto emit their jump first, and gotostat records it.
        gotostat(ls, luaK_jump(ls->fs));
        break;
    default:
        exprstat(ls);
        break;
    }
    lua_assert(ls->fs->f->maxstacksize >= ls->fs->freereg && ls->fs->freereg >= ls->fs->nactvar);
    ls->fs->freereg = ls->fs->nactvar; /* temporaries are free again */
    leavelevel(ls);
}

/* the main function: vararg, with _ENV as its only upvalue */
static void mainfunc(LexState *ls, FuncState *fs)
{
    BlockCnt bl;
    expdesc v;
    open_func(ls, fs, &bl);
    fs->f->is_vararg = 1;
    init_exp(&v, VLOCAL, 0);
    // The environment becomes upvalue 0, marked instack at index 0, so singlevar reaches every
    // global through it.
    newupvalue(fs, ls->envn, &v);
    luaX_next(ls);
    statlist(ls);
    // The whole input must be consumed.
    check(ls, TK_EOS);
    close_func(ls);
}

Closure *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, Dyndata *dyd, const char *name,
                     int firstchar)
{
    LexState lexstate;
    FuncState funcstate;
    // One upvalue slot, for the environment.
    Closure *cl = luaF_newLclosure(L, 1);
    setclLvalue(L, L->top, cl); /* anchored on the stack */
    incr_top(L);
    funcstate.f = cl->l.p = luaF_newproto(L);
    funcstate.f->source = luaS_new(L, name);
    lexstate.buff = buff;
    lexstate.dyd = dyd;
    // The shared lists are reused with their counts reset; the asserts after mainfunc expect them
    // empty again.
    dyd->actvar.n = dyd->gt.n = dyd->label.n = 0;
    luaX_setinput(L, &lexstate, z, funcstate.f->source, firstchar);
    mainfunc(&lexstate, &funcstate);
    lua_assert(!funcstate.prev && funcstate.nups == 1 && !lexstate.fs);
    lua_assert(dyd->actvar.n == 0 && dyd->gt.n == 0 && dyd->label.n == 0);
    // The closure is still on the stack when the function returns.
    return cl;
}
