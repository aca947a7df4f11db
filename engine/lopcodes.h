/*
** The instruction set: opcodes, the layout of an instruction word and the
** mode byte of every opcode.
*/
#ifndef lopcodes_h
#define lopcodes_h

#include "llimits.h"

/*
** An instruction is 32 bits: opcode in bits 0-5, then either
**   A (8 bits) C (9 bits) B (9 bits)       format iABC
**   A (8 bits) Bx (18 bits)                format iABx / iAsBx
**   Ax (26 bits)                           format iAx
** sBx is Bx less MAXARG_sBx, so it covers both directions.
*/
enum OpMode { iABC, iABx, iAsBx, iAx };

#define SIZE_C  9
#define SIZE_B  9
#define SIZE_Bx (SIZE_C + SIZE_B)
#define SIZE_A  8
#define SIZE_Ax (SIZE_C + SIZE_B + SIZE_A)
#define SIZE_OP 6

#define POS_OP 0
#define POS_A  (POS_OP + SIZE_OP)
#define POS_C  (POS_A + SIZE_A)
#define POS_B  (POS_C + SIZE_C)
#define POS_Bx POS_C
#define POS_Ax POS_A

#define MAXARG_Bx  ((1 << SIZE_Bx) - 1)
#define MAXARG_sBx (MAXARG_Bx >> 1)
#define MAXARG_Ax  ((1 << SIZE_Ax) - 1)
#define MAXARG_A   ((1 << SIZE_A) - 1)
#define MAXARG_B   ((1 << SIZE_B) - 1)
#define MAXARG_C   ((1 << SIZE_C) - 1)

/* n one bits starting at bit p, and their complement */
#define MASK1(n, p) ((~((~(Instruction)0) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define getarg_(i, pos, size) (cast_int(((i) >> (pos)) & MASK1(size, 0)))
#define setarg_(i, v, pos, size)                                                                   \
    ((i) = (((i)&MASK0(size, pos)) | ((cast(Instruction, v) << (pos)) & MASK1(size, pos))))

#define GET_OPCODE(i)    (cast(OpCode, getarg_(i, POS_OP, SIZE_OP)))
#define SET_OPCODE(i, o) setarg_(i, o, POS_OP, SIZE_OP)

#define GETARG_A(i)      getarg_(i, POS_A, SIZE_A)
#define SETARG_A(i, v)   setarg_(i, v, POS_A, SIZE_A)
#define GETARG_B(i)      getarg_(i, POS_B, SIZE_B)
#define SETARG_B(i, v)   setarg_(i, v, POS_B, SIZE_B)
#define GETARG_C(i)      getarg_(i, POS_C, SIZE_C)
#define SETARG_C(i, v)   setarg_(i, v, POS_C, SIZE_C)
#define GETARG_Bx(i)     getarg_(i, POS_Bx, SIZE_Bx)
#define SETARG_Bx(i, v)  setarg_(i, v, POS_Bx, SIZE_Bx)
#define GETARG_Ax(i)     getarg_(i, POS_Ax, SIZE_Ax)
#define SETARG_Ax(i, v)  setarg_(i, v, POS_Ax, SIZE_Ax)
#define GETARG_sBx(i)    (GETARG_Bx(i) - MAXARG_sBx)
#define SETARG_sBx(i, b) SETARG_Bx((i), cast(unsigned int, (b) + MAXARG_sBx))

#define CREATE_ABC(o, a, b, c)                                                                     \
    ((cast(Instruction, o) << POS_OP) | (cast(Instruction, a) << POS_A) |                          \
     (cast(Instruction, b) << POS_B) | (cast(Instruction, c) << POS_C))
#define CREATE_ABx(o, a, bc)                                                                       \
    ((cast(Instruction, o) << POS_OP) | (cast(Instruction, a) << POS_A) |                          \
     (cast(Instruction, bc) << POS_Bx))
#define CREATE_Ax(o, a) ((cast(Instruction, o) << POS_OP) | (cast(Instruction, a) << POS_Ax))

/* a B or C operand with this bit set names a constant */
#define BITRK     (1 << (SIZE_B - 1))
#define ISK(x)    ((x)&BITRK)
#define INDEXK(r) (cast_int(r) & ~BITRK)
/* the largest constant slot an operand can name directly */
#define MAXINDEXRK (BITRK - 1)
#define RKASK(x)   ((x) | BITRK)

/* the register count of a LOADNIL, or a B/C meaning "none" */
#define NO_REG MAXARG_A

/*
** R(x) register, Kst(x) constant, RK(x) register or constant, UpValue[x].
** The console's opcodes sit between POW and UNM in the order of their
** arithmetic codes, so the opcode of arithmetic code c is OP_ADD + c.
*/
typedef enum {
    OP_MOVE,     /* A B     R(A) := R(B) */
    OP_LOADK,    /* A Bx    R(A) := Kst(Bx) */
    OP_LOADKX,   /* A       R(A) := Kst(extra arg) */
    OP_LOADBOOL, /* A B C   R(A) := (Bool)B; if (C) pc++ */
    OP_LOADNIL,  /* A B     R(A), ..., R(A+B) := nil */
    OP_GETUPVAL, /* A B     R(A) := UpValue[B] */
    OP_GETTABUP, /* A B C   R(A) := UpValue[B][RK(C)] */
    OP_GETTABLE, /* A B C   R(A) := R(B)[RK(C)] */
    OP_SETTABUP, /* A B C   UpValue[A][RK(B)] := RK(C) */
    OP_SETUPVAL, /* A B     UpValue[B] := R(A) */
    OP_SETTABLE, /* A B C   R(A)[RK(B)] := RK(C) */
    OP_NEWTABLE, /* A B C   R(A) := {} (array size B, hash size C) */
    OP_SELF,     /* A B C   R(A+1) := R(B); R(A) := R(B)[RK(C)] */
    OP_ADD,      /* A B C   R(A) := RK(B) + RK(C) */
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_POW,
    OP_ZBBAND,   /* & */
    OP_ZBBOR,    /* | */
    OP_ZBBXOR,   /* ^^ */
    OP_ZBSHL,    /* << */
    OP_ZBSHR,    /* >> */
    OP_ZBLSHR,   /* >>> */
    OP_ZBROTL,   /* <<> */
    OP_ZBROTR,   /* >>< */
    OP_ZBBNOT,   /* unary ~ */
    OP_IDIV,     /* \ */
    OP_PEEK,     /* unary @ */
    OP_PEEK2,    /* unary % */
    OP_PEEK4,    /* unary $ */
    OP_UNM,      /* A B     R(A) := -R(B) */
    OP_NOT,      /* A B     R(A) := not R(B) */
    OP_LEN,      /* A B     R(A) := length of R(B) */
    OP_CONCAT,   /* A B C   R(A) := R(B).. ... ..R(C) */
    OP_JMP,      /* A sBx   pc += sBx; if (A) close upvalues >= R(A - 1) */
    OP_EQ,       /* A B C   if ((RK(B) == RK(C)) ~= A) then pc++ */
    OP_LT,       /* A B C   if ((RK(B) <  RK(C)) ~= A) then pc++ */
    OP_LE,       /* A B C   if ((RK(B) <= RK(C)) ~= A) then pc++ */
    OP_TEST,     /* A C     if not (R(A) <=> C) then pc++ */
    OP_TESTSET,  /* A B C   if (R(B) <=> C) then R(A) := R(B) else pc++ */
    OP_CALL,     /* A B C   R(A), ..., R(A+C-2) := R(A)(R(A+1), ..., R(A+B-1)) */
    OP_TAILCALL, /* A B C  return R(A)(R(A+1), ..., R(A+B-1)) */
    OP_RETURN,   /* A B    return R(A), ..., R(A+B-2) */
    OP_FORLOOP,  /* A sBx  R(A) += R(A+2); if in range { pc += sBx; R(A+3) := R(A) } */
    OP_FORPREP,  /* A sBx  R(A) -= R(A+2); pc += sBx */
    OP_TFORCALL, /* A C    R(A+3), ..., R(A+2+C) := R(A)(R(A+1), R(A+2)) */
    OP_TFORLOOP, /* A sBx  if R(A+1) ~= nil then { R(A) := R(A+1); pc += sBx } */
    OP_SETLIST,  /* A B C  R(A)[(C-1)*FPF+i] := R(A+i), 1 <= i <= B */
    OP_CLOSURE,  /* A Bx   R(A) := closure(KPROTO[Bx]) */
    OP_VARARG,   /* A B    R(A), R(A+1), ..., R(A+B-2) = vararg */
    OP_EXTRAARG  /* Ax     extra (larger) argument for the previous opcode */
} OpCode;

#define NUM_OPCODES (cast_int(OP_EXTRAARG) + 1)

/*
** B or C 0 in CALL, TAILCALL, RETURN and SETLIST, and B 0 in VARARG, mean
** "up to the stack top"; the previous instruction (CALL or VARARG) set it.
*/

/*
** Mode byte: bit 7 test (the next instruction is a jump), bit 6 sets
** register A, bits 4-5 use of B, bits 2-3 use of C, bits 0-1 the format.
*/
enum OpArgMask {
    OpArgN, /* not used */
    OpArgU, /* used */
    OpArgR, /* a register or a jump offset */
    OpArgK  /* a constant or a register/constant */
};

extern const lu_byte luaP_opmodes[NUM_OPCODES];

#define getOpMode(m) (cast(enum OpMode, luaP_opmodes[m] & 3))
#define getBMode(m)  (cast(enum OpArgMask, (luaP_opmodes[m] >> 4) & 3))
#define getCMode(m)  (cast(enum OpArgMask, (luaP_opmodes[m] >> 2) & 3))
#define testAMode(m) (luaP_opmodes[m] & (1 << 6))
#define testTMode(m) (luaP_opmodes[m] & (1 << 7))

/* opcode names, for listings */
extern const char *const luaP_opnames[NUM_OPCODES + 1];

/* cycles charged for each opcode by the interpreter: one for the additive
   and bitwise opcodes and the peeks, two for the rest; known to the compiler,
   so that each opcode's charge is a constant */
inline constexpr lu_byte luaP_opcosts[NUM_OPCODES] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, /* MOVE .. SELF */
    1, 1, 2, 2, 2, 2,                      /* ADD SUB MUL DIV MOD POW */
    1, 1, 1, 1, 1, 1, 1, 1, 1,             /* ZBBAND .. ZBBNOT */
    2,                                     /* IDIV */
    1, 1, 1,                               /* PEEK PEEK2 PEEK4 */
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, /* UNM .. RETURN */
    2, 2, 2, 2, 2, 2, 2, 2,                /* FORLOOP .. EXTRAARG */
};

/* values a SETLIST stores per batch */
#define LFIELDS_PER_FLUSH 50

#endif
