/*
** Code generation for what only the console has: its operators, their
** priorities, the unary opcodes with their constant operand, and constant
** folding (none for division or remainder by a constant zero).
*/
#include <gtest/gtest.h>

#include <string>

#include "lopcodes.h"
#include "lstate.h"
#include "test_code_support.h"

namespace
{

class CodeGolden : public CompilerTest
{
  protected:
    /* the main function's instructions, or the error */
    std::string code(const std::string &src)
    {
        std::string err;
        // zbt_compile leaves the proto on the stack only when it succeeds; the L->top-- below pops
        // it.
        Proto *p = zbt_compile(L, src, "=t", &err);
        if (!p)
            return "error: " + err;
        std::string out = zbt_code(p);
        L->top--;
        return out;
    }
};

struct Golden {
    const char *src;
    const char *code;
};

// When the whole expression folds, the constant goes straight into SETTABUP as RK operand -2,
// after "x" at -1.
#define ASSIGN_K(k) "SETTABUP 0 -1 -2\t; _ENV \"x\" " k "\nRETURN 0 1\n"

TEST_F(CodeGolden, FoldingOfNumerals)
{
    // The folds fix priorities and ranges: 1 << 4 | 1 = 17 puts << above |, 1 + 2 << 3 = 24 puts +
    // above <<, in 5 ^^ 3 & 6, 3 & 6 = 2 and 5 ^^ 2 = 7, 2 ^ 3 ^ 2 = 2 ^ 9 = 512 groups to the
    // right, and 32767 + 1 wrapping to -32768 shows a 16-bit whole part.
    const Golden cases[] = {
        {"x = 3 + 4 * 2", ASSIGN_K("11")},
        {"x = 1 << 4 | 1", ASSIGN_K("17")},
        {"x = 7 \\ 2", ASSIGN_K("3")},
        {"x = 7.5 \\ 2", ASSIGN_K("3")},
        {"x = 1 \\ 0", ASSIGN_K("32767")}, /* integer division folds even by zero */
        {"x = -1 \\ 0", ASSIGN_K("-32768")},
        {"x = 32767 + 1", ASSIGN_K("-32768")}, /* wraps */
        {"x = -32768", ASSIGN_K("-32768")},    /* 32768 reads as -32768; negation wraps */
        {"x = 0x5f00 + 64", ASSIGN_K("24384")},
        {"x = 5 ^^ 3 & 6", ASSIGN_K("7")},
        {"x = 1 >>> 1", ASSIGN_K("0.5")},
        {"x = -1 >> 1", ASSIGN_K("-0.5")},
        {"x = 1 <<> 1", ASSIGN_K("2")},
        {"x = 1 >>< 1", ASSIGN_K("0.5")},
        {"x = 2 ^ 3 ^ 2", ASSIGN_K("512")},
        {"x = 1 + 2 << 3", ASSIGN_K("24")},
        /* division and remainder by a constant zero are left to run time */
        {"x = 1 / 0", "DIV 0 -3 -2\t; 1 0\nSETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
        {"x = 1 % 0", "MOD 0 -3 -2\t; 1 0\nSETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
    };
    for (const Golden &g : cases)
        EXPECT_EQ(code(g.src), g.code) << g.src;
}

TEST_F(CodeGolden, UnaryOpcodesNameTheConstantZero)
{
    // Each unary opcode takes a constant 0 as its C operand, -3, after "x" and the operand's own
    // constant; ~~a emits ZBBNOT twice.
    const Golden cases[] = {
        {"x = ~5", "LOADK 0 -2\t; 5\nZBBNOT 0 0 -3\t; 0\nSETTABUP 0 -1 0\t; _ENV \"x\"\n"
                   "RETURN 0 1\n"},
        {"x = @0x5f00", "LOADK 0 -2\t; 24320\nPEEK 0 0 -3\t; 0\nSETTABUP 0 -1 0\t; _ENV \"x\"\n"
                        "RETURN 0 1\n"},
        {"x = %a", "GETTABUP 0 0 -2\t; _ENV \"a\"\nPEEK2 0 0 -3\t; 0\n"
                   "SETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
        {"x = $a", "GETTABUP 0 0 -2\t; _ENV \"a\"\nPEEK4 0 0 -3\t; 0\n"
                   "SETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
        {"x = ~~a", "GETTABUP 0 0 -2\t; _ENV \"a\"\nZBBNOT 0 0 -3\t; 0\nZBBNOT 0 0 -3\t; 0\n"
                    "SETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
        /* '%' after an operand is the remainder */
        {"x = a % b", "GETTABUP 0 0 -2\t; _ENV \"a\"\nGETTABUP 1 0 -3\t; _ENV \"b\"\nMOD 0 0 1\n"
                      "SETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"},
    };
    for (const Golden &g : cases)
        EXPECT_EQ(code(g.src), g.code) << g.src;
}

// GET(r, n) loads the global whose name is constant n - 1 into register r; STORE writes register 0
// to x and returns.
#define GET(r, n) "GETTABUP " #r " 0 -" #n "\t; _ENV \""
#define STORE     "SETTABUP 0 -1 0\t; _ENV \"x\"\nRETURN 0 1\n"

TEST_F(CodeGolden, Priorities)
{
    // From these listings: + sits above <<, & above ==, & above ^^ above |, ^ above unary minus,
    // .. above <<; 1 + 2 folds to the constant 3; .. chains into a single CONCAT.
    const Golden cases[] = {
        {"x = a + b << c",
         GET(0, 2) "a\"\n" GET(1, 3) "b\"\nADD 0 0 1\n" GET(1, 4) "c\"\n"
                                                                  "ZBSHL 0 0 1\n" STORE},
        {"x = a & b == c", GET(0, 2) "a\"\n" GET(1, 3) "b\"\nZBBAND 0 0 1\n" GET(
                               1, 4) "c\"\n"
                                     "EQ 1 0 1\nJMP 0 1\t; to 8\nLOADBOOL 0 0 1\n"
                                     "LOADBOOL 0 1 0\n" STORE},
        {"x = a | b ^^ c & d", GET(0, 2) "a\"\n" GET(1, 3) "b\"\n" GET(2, 4) "c\"\n" GET(
                                   3, 5) "d\"\nZBBAND 2 2 3\nZBBXOR 1 1 2\nZBBOR 0 0 1\n" STORE},
        {"x = -a ^ 2", GET(0, 2) "a\"\nPOW 0 0 -3\t; - 2\nUNM 0 0\n" STORE},
        {"x = @a + 1", GET(0, 2) "a\"\nPEEK 0 0 -3\t; 0\nADD 0 0 -4\t; - 1\n" STORE},
        {"x = ~a + 1", GET(0, 2) "a\"\nZBBNOT 0 0 -3\t; 0\nADD 0 0 -4\t; - 1\n" STORE},
        {"x = #t * 2", GET(0, 2) "t\"\nLEN 0 0\nMUL 0 0 -3\t; - 2\n" STORE},
        {"x = a .. b .. c",
         GET(0, 2) "a\"\n" GET(1, 3) "b\"\n" GET(2, 4) "c\"\nCONCAT 0 0 2\n" STORE},
        {"x = a << b .. c", GET(0, 2) "a\"\n" GET(1, 3) "b\"\n" GET(2, 4) "c\"\nCONCAT 1 1 2\n"
                                                                          "ZBSHL 0 0 1\n" STORE},
        {"x = a >> 1 + 2", GET(0, 2) "a\"\nZBSHR 0 0 -3\t; - 3\n" STORE},
        {"x = a \\ b", GET(0, 2) "a\"\n" GET(1, 3) "b\"\nIDIV 0 0 1\n" STORE},
    };
    for (const Golden &g : cases)
        EXPECT_EQ(code(g.src), g.code) << g.src;
}

TEST_F(CodeGolden, NumericForStepsByOne)
{
    // With no step given, the step reuses the constant 1 at -1 that also gives the start.
    EXPECT_EQ(code("for i = 1, 3 do end"), "LOADK 0 -1\t; 1\nLOADK 1 -2\t; 3\nLOADK 2 -1\t; 1\n"
                                           "FORPREP 0 0\t; to 5\nFORLOOP 0 -1\t; to 5\n"
                                           "RETURN 0 1\n");
}

/* constants from slot 32768 on are still found again (their slot is kept
   raw in the lookup table, not as a 16.16 number) */
TEST_F(CodeGolden, ConstantSlotsBeyond32767AreReused)
{
    // There are 33000 distinct strings plus "t", so the constant slots go past 32767; the three
    // repeats at the end name the last slot, a small slot and the first.
    const int n = 33000;
    std::string src = "t = {";
    for (int i = 0; i < n; i++)
        src += "'c" + std::to_string(i) + "',";
    src += "'c32999', 'c40', 'c0'}";
    std::string err;
    Proto *p = zbt_compile(L, src, "=t", &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(p->sizek, n + 1); /* "t" and the n strings */
    std::vector<int> loads;
    for (int pc = 0; pc < p->sizecode; pc++) {
        Instruction i = p->code[pc];
        if (GET_OPCODE(i) == OP_LOADK)
            loads.push_back(GETARG_Bx(i));
    }
    // Each item of the constructor is loaded by one LOADK, giving n plus the three repeats.
    ASSERT_EQ(loads.size(), (size_t)n + 3);
    // The repeated 'c32999' must load the same slot as its first use, and likewise 'c40' and 'c0'.
    EXPECT_EQ(loads[n], loads[n - 1]);
    EXPECT_EQ(loads[n + 1], loads[40]);
    EXPECT_EQ(loads[n + 2], loads[0]);
    // Pops the proto that zbt_compile left on the stack.
    L->top--;
}

} // namespace
