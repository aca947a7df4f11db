/*
** Opcode names, mode bytes and cycle costs.
*/
#include "lopcodes.h"

const char *const luaP_opnames[NUM_OPCODES + 1] = {
    "MOVE",     "LOADK",    "LOADKX",   "LOADBOOL", "LOADNIL",  "GETUPVAL", "GETTABUP", "GETTABLE",
    "SETTABUP", "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",     "ADD",      "SUB",      "MUL",
    "DIV",      "MOD",      "POW",      "ZBBAND",   "ZBBOR",    "ZBBXOR",   "ZBSHL",    "ZBSHR",
    "ZBLSHR",   "ZBROTL",   "ZBROTR",   "ZBBNOT",   "IDIV",     "PEEK",     "PEEK2",    "PEEK4",
    "UNM",      "NOT",      "LEN",      "CONCAT",   "JMP",      "EQ",       "LT",       "LE",
    "TEST",     "TESTSET",  "CALL",     "TAILCALL", "RETURN",   "FORLOOP",  "FORPREP",  "TFORCALL",
    "TFORLOOP", "SETLIST",  "CLOSURE",  "VARARG",   "EXTRAARG", nullptr};

#define opmode(t, a, b, c, m) (((t) << 7) | ((a) << 6) | ((b) << 4) | ((c) << 2) | (m))

/* the console's binary operators, and its unary ones whose C is the constant 0
   (read like a second operand, though only B matters) */
#define BINARY opmode(0, 1, OpArgK, OpArgK, iABC)
#define UNARY  opmode(0, 1, OpArgR, OpArgN, iABC)

const lu_byte luaP_opmodes[NUM_OPCODES] = {
    opmode(0, 1, OpArgR, OpArgN, iABC),  /* MOVE */
    opmode(0, 1, OpArgK, OpArgN, iABx),  /* LOADK */
    opmode(0, 1, OpArgN, OpArgN, iABx),  /* LOADKX */
    opmode(0, 1, OpArgU, OpArgU, iABC),  /* LOADBOOL */
    opmode(0, 1, OpArgU, OpArgN, iABC),  /* LOADNIL */
    opmode(0, 1, OpArgU, OpArgN, iABC),  /* GETUPVAL */
    opmode(0, 1, OpArgU, OpArgK, iABC),  /* GETTABUP */
    opmode(0, 1, OpArgR, OpArgK, iABC),  /* GETTABLE */
    opmode(0, 0, OpArgK, OpArgK, iABC),  /* SETTABUP */
    opmode(0, 0, OpArgU, OpArgN, iABC),  /* SETUPVAL */
    opmode(0, 0, OpArgK, OpArgK, iABC),  /* SETTABLE */
    opmode(0, 1, OpArgU, OpArgU, iABC),  /* NEWTABLE */
    opmode(0, 1, OpArgR, OpArgK, iABC),  /* SELF */
    BINARY,                              /* ADD */
    BINARY,                              /* SUB */
    BINARY,                              /* MUL */
    BINARY,                              /* DIV */
    BINARY,                              /* MOD */
    BINARY,                              /* POW */
    BINARY,                              /* ZBBAND */
    BINARY,                              /* ZBBOR */
    BINARY,                              /* ZBBXOR */
    BINARY,                              /* ZBSHL */
    BINARY,                              /* ZBSHR */
    BINARY,                              /* ZBLSHR */
    BINARY,                              /* ZBROTL */
    BINARY,                              /* ZBROTR */
    UNARY,                               /* ZBBNOT */
    BINARY,                              /* IDIV */
    UNARY,                               /* PEEK */
    UNARY,                               /* PEEK2 */
    UNARY,                               /* PEEK4 */
    opmode(0, 1, OpArgR, OpArgN, iABC),  /* UNM */
    opmode(0, 1, OpArgR, OpArgN, iABC),  /* NOT */
    opmode(0, 1, OpArgR, OpArgN, iABC),  /* LEN */
    opmode(0, 1, OpArgR, OpArgR, iABC),  /* CONCAT */
    opmode(0, 0, OpArgR, OpArgN, iAsBx), /* JMP */
    opmode(1, 0, OpArgK, OpArgK, iABC),  /* EQ */
    opmode(1, 0, OpArgK, OpArgK, iABC),  /* LT */
    opmode(1, 0, OpArgK, OpArgK, iABC),  /* LE */
    opmode(1, 0, OpArgN, OpArgU, iABC),  /* TEST */
    opmode(1, 1, OpArgR, OpArgU, iABC),  /* TESTSET */
    opmode(0, 1, OpArgU, OpArgU, iABC),  /* CALL */
    opmode(0, 1, OpArgU, OpArgU, iABC),  /* TAILCALL */
    opmode(0, 0, OpArgU, OpArgN, iABC),  /* RETURN */
    opmode(0, 1, OpArgR, OpArgN, iAsBx), /* FORLOOP */
    opmode(0, 1, OpArgR, OpArgN, iAsBx), /* FORPREP */
    opmode(0, 0, OpArgN, OpArgU, iABC),  /* TFORCALL */
    opmode(0, 1, OpArgR, OpArgN, iAsBx), /* TFORLOOP */
    opmode(0, 0, OpArgU, OpArgU, iABC),  /* SETLIST */
    opmode(0, 1, OpArgU, OpArgN, iABx),  /* CLOSURE */
    opmode(0, 1, OpArgU, OpArgN, iABC),  /* VARARG */
    opmode(0, 0, OpArgU, OpArgU, iAx),   /* EXTRAARG */
};
