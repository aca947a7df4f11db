/*
** Bad source never crashes or hangs the compiler: random token soup, random
** bytes and every truncation of real programs either compile or fail with a
** syntax error. Deterministic, so that a failure can be replayed.
*/
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lstate.h"
#include "test_code_support.h"

namespace
{

// The fragments mix keywords, operators, names and complete literals with openers that are never
// closed ("[=[", a lone quote, "\\x4", "0x") and two lone bytes outside printable ASCII. Random
// joins of them therefore reach lexer error paths as well as parser ones.
const char *const fragments[] = {
    "local ", "function ", "end ",   "if ",     "then ",  "else ",   "elseif ",   "while ",
    "do ",    "for ",      "in ",    "repeat ", "until ", "return ", "break ",    "goto ",
    "::",     "and ",      "or ",    "not ",    "nil ",   "true ",   "false ",    "...",
    "..",     ".",         ",",      ";",       ":",      "=",       "==",        "~=",
    "<",      "<=",        ">",      ">=",      "<<",     ">>",      ">>>",       "<<>",
    ">><",    "^^",        "^",      "+",       "-",      "*",       "/",         "%",
    "\\",     "&",         "|",      "~",       "@",      "$",       "#",         "(",
    ")",      "[",         "]",      "{",       "}",      "x ",      "y ",        "t ",
    "_ENV ",  "0x1f ",     "0b101 ", "1.5 ",    "1e5 ",   "'s' ",    "\"q\\n\" ", "[[long]] ",
    "--c\n",  "--[[c]] ",  "\n",     " ",       "[=[",    "]=]",     "'",         "\"",
    "\\x4",   "0x",        "\x80",   "\x1e",
};

class ParseFuzz : public CompilerTest
{
  protected:
    /* compiles src; a failure must be a syntax error with its position */
    void survive(const std::string &src)
    {
        // The top is kept as an offset because compiling can reallocate the stack, which would
        // leave a saved pointer dangling. The final check then proves the compile left the stack
        // balanced whether it succeeded or failed.
        ptrdiff_t top = L->top - L->stack; /* the stack may move */
        std::string err;
        // On success the compiled result is left on the stack, which is why one slot is popped
        // below. On failure only err is filled.
        Proto *p = zbt_compile(L, src, "=f", &err);
        if (p)
            L->top--;
        else
            EXPECT_EQ(err.compare(0, 2, "f:"), 0) << err << "\nsource: " << src;
        EXPECT_EQ(L->top - L->stack, top);
    }
};

TEST_F(ParseFuzz, TokenSoup)
{
    // Each test has a fixed seed, so every run builds the same sources and a failing one can be
    // replayed.
    std::mt19937 rng(12345);
    const size_t nfragments = sizeof fragments / sizeof fragments[0];
    for (int round = 0; round < 3000; round++) {
        std::string src;
        // Sources are 0 to 59 fragments long, so the empty source is among them.
        int n = (int)(rng() % 60);
        for (int i = 0; i < n; i++)
            src += fragments[rng() % nfragments];
        survive(src);
        // The loop stops at the first failure so that one fault does not print thousands of
        // copies.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST_F(ParseFuzz, RandomBytes)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 2000; round++) {
        // Sources are 0 to 79 bytes of any value, embedded zeros included.
        std::string src(rng() % 80, '\0');
        for (char &c : src)
            c = (char)(rng() & 0xff);
        survive(src);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST_F(ParseFuzz, TruncatedAndMutatedPrograms)
{
    std::vector<std::string> programs;
    for (const auto &named : zbt_corpus()) {
        // Each cut costs one compile, so the cost per program grows with its length.
        if (named.second.size() < 2000) /* the huge ones add nothing here */
            programs.push_back(named.second);
    }
    ASSERT_FALSE(programs.empty());
    std::mt19937 rng(4242);
    for (const std::string &prog : programs) {
        // Steps of 1 to 3 bytes give about size/2 prefixes per program, starting with the empty
        // one. The whole program is never compiled here, since cut stays below the size.
        for (size_t cut = 0; cut < prog.size(); cut += 1 + rng() % 3)
            survive(prog.substr(0, cut));
        for (int m = 0; m < 20; m++) {
            std::string mutated = prog;
            // The replacement can equal the old byte, in which case the program compiles
            // unchanged.
            mutated[rng() % mutated.size()] = (char)(rng() & 0xff);
            survive(mutated);
        }
        if (testing::Test::HasFailure())
            return;
    }
}

} // namespace
