/*
** The code generator: turns expression descriptors into instructions.
*/
#ifndef lcode_h
#define lcode_h

#include "llex.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"

/* the end of a jump list */
#define NO_JUMP (-1)

/*
** Binary operators. Codes 0-18 are the arithmetic codes (14 and 16-18 are
** unary and come from no binary token), so the opcode of code c is OP_ADD + c.
*/
typedef enum BinOpr {
    OPR_ADD,
    OPR_SUB,
    OPR_MUL,
    OPR_DIV,
    OPR_MOD,
    OPR_POW,
    OPR_BAND,
    OPR_BOR,
    OPR_BXOR,
    OPR_SHL,
    OPR_SHR,
    OPR_LSHR,
    OPR_ROTL,
    OPR_ROTR,
    /* This entry only holds code 14, so that OPR_IDIV keeps code 15 and the unary OPR_BNOT in
       UnOpr can share 14 with its arithmetic opcode. */
    OPR_BNOT_UNUSED,
    OPR_IDIV,
    /* These three entries reserve codes 16 to 18 for the unary OPR_PEEK, OPR_PEEK2 and OPR_PEEK4. */
    OPR_PEEK_UNUSED,
    OPR_PEEK2_UNUSED,
    OPR_PEEK4_UNUSED,
    /* From code 19 on, the operators fall outside the OP_ADD + c rule. */
    OPR_CONCAT,
    OPR_EQ,
    OPR_LT,
    OPR_LE,
    OPR_NE,
    OPR_GT,
    OPR_GE,
    OPR_AND,
    OPR_OR,
    /* OPR_NOBINOPR is code 28 and marks a token that is no binary operator. */
    OPR_NOBINOPR
} BinOpr;

typedef enum UnOpr {
    OPR_MINUS = 0,
    OPR_NOT = 1,
    OPR_LEN = 2,
    /* These values equal the reserved slots of BinOpr, so OP_ADD plus the value gives their opcode
       as it does for the arithmetic codes. OPR_MINUS, OPR_NOT and OPR_LEN are numbered 0 to 2 and
       are not tied to that rule. */
    OPR_BNOT = 14,
    OPR_PEEK = 16,
    OPR_PEEK2 = 17,
    OPR_PEEK4 = 18,
    /* OPR_NOUNOPR is one past the highest unary code and marks a token that is no unary operator. */
    OPR_NOUNOPR = 19
} UnOpr;

/* Reads the instruction at index e->u.info of the function being built. It is meaningful only for
   descriptors whose u.info holds an instruction index. */
#define getcode(fs, e) ((fs)->f->code[(e)->u.info])

/* A signed sBx is stored with MAXARG_sBx added so that it fits the unsigned Bx field; for example,
   sBx -1 is stored as MAXARG_sBx - 1. */
#define luaK_codeAsBx(fs, o, A, sBx) luaK_codeABx(fs, o, A, (sBx) + MAXARG_sBx)

/* Asks the call or vararg in e for all of its results rather than a fixed count. */
#define luaK_setmultret(fs, e) luaK_setreturns(fs, e, LUA_MULTRET)

/* Emits a jump and at once patches it to land on t. */
#define luaK_jumpto(fs, t) luaK_patchlist(fs, luaK_jump(fs), t)

int luaK_codeABx(FuncState *fs, OpCode o, int A, unsigned int Bx);
int luaK_codeABC(FuncState *fs, OpCode o, int A, int B, int C);
int luaK_codek(FuncState *fs, int reg, int k);
void luaK_fixline(FuncState *fs, int line);
void luaK_nil(FuncState *fs, int from, int n);
void luaK_reserveregs(FuncState *fs, int n);
void luaK_checkstack(FuncState *fs, int n);
int luaK_stringK(FuncState *fs, TString *s);
int luaK_numberK(FuncState *fs, lua_Number r);
void luaK_dischargevars(FuncState *fs, expdesc *e);
int luaK_exp2anyreg(FuncState *fs, expdesc *e);
void luaK_exp2anyregup(FuncState *fs, expdesc *e);
void luaK_exp2nextreg(FuncState *fs, expdesc *e);
void luaK_exp2val(FuncState *fs, expdesc *e);
int luaK_exp2RK(FuncState *fs, expdesc *e);
void luaK_self(FuncState *fs, expdesc *e, expdesc *key);
void luaK_indexed(FuncState *fs, expdesc *t, expdesc *k);
void luaK_goiftrue(FuncState *fs, expdesc *e);
void luaK_goiffalse(FuncState *fs, expdesc *e);
void luaK_storevar(FuncState *fs, expdesc *var, expdesc *e);
void luaK_setreturns(FuncState *fs, expdesc *e, int nresults);
void luaK_setoneret(FuncState *fs, expdesc *e);
int luaK_jump(FuncState *fs);
void luaK_ret(FuncState *fs, int first, int nret);
void luaK_patchlist(FuncState *fs, int list, int target);
void luaK_patchtohere(FuncState *fs, int list);
void luaK_patchclose(FuncState *fs, int list, int level);
void luaK_concat(FuncState *fs, int *l1, int l2);
int luaK_getlabel(FuncState *fs);
void luaK_prefix(FuncState *fs, UnOpr op, expdesc *v, int line);
void luaK_infix(FuncState *fs, BinOpr op, expdesc *v);
void luaK_posfix(FuncState *fs, BinOpr op, expdesc *v1, expdesc *v2, int line);
void luaK_setlist(FuncState *fs, int base, int nelems, int tostore);

#endif
