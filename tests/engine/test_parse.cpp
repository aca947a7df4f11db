/*
** The parser: messages that name lines through the code-tab mapping, the
** line of the statement begun last, the nesting limit, and the stock
** parser's other messages.
*/
#include <gtest/gtest.h>

#include <string>

#include "lhooks.h"
#include "lparser.h"
#include "lstate.h"
#include "test_code_support.h"

namespace
{

/* a stand-in for the runtime's mapping: line 100·t + n is line n of tab t */
int tab_by_hundreds(int line, int *tab)
{
    if (tab)
        *tab = line / 100;
    return line % 100;
}

class Parse : public CompilerTest
{
  protected:
    // The hook is installed after the base setup. TearDown resets it before the base teardown, so
    // later tests see the default.
    void SetUp() override
    {
        CompilerTest::SetUp();
        zb_hooks.find_tab_line = tab_by_hundreds;
    }
    void TearDown() override
    {
        zb_hooks_reset();
        CompilerTest::TearDown();
    }
    /* the compile error of src, or "ok" */
    std::string error_of(const std::string &src)
    {
        // zbt_compile returns null and fills err on failure. A successful compile leaves one value
        // on the stack, which the decrement removes.
        std::string err;
        Proto *p = zbt_compile(L, src, "=t", &err);
        if (!p)
            return err;
        L->top--;
        return "ok";
    }
};

/* src placed so that its first line is line 'first' of the program */
std::string at_line(int first, const std::string &src)
{
    return std::string(first - 1, '\n') + src;
}

TEST_F(Parse, MessagesNameTheLineWithinItsTab)
{
    struct Case {
        std::string src;
        std::string message;
    } cases[] = {
        {at_line(103, "function f()\n  x = 1\n"),
         "t:105: 'end' expected (to close 'function' at line 3 (tab 1)) near <eof>"},
        {at_line(3, "function f() x = 1"), "t:3: 'end' expected near <eof>"},
        {at_line(207, "break"), "t:207: <break> at line 7 not inside a loop"},
        {at_line(204, "goto nowhere"),
         "t:204: no visible label 'nowhere' for <goto> at line 4 (tab 2)"},
        {at_line(105, "::a::\n::a::"), "t:106: label 'a' already defined on line 5 (tab 1)"},
        {at_line(310, "do goto l; local x ::l:: print(x) end"),
         "t:310: <goto l> at line 10 (tab 3) jumps into the scope of local 'x'"},
        {at_line(101, "x = (1\n+ 2"),
         "t:102: ')' expected (to close '(' at line 1 (tab 1)) near <eof>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error_of(c.src), c.message) << c.src;
}

TEST_F(Parse, StockMessages)
{
    struct Case {
        std::string src;
        const char *message;
    } cases[] = {
        {"f(", "t:1: unexpected symbol near <eof>"},
        {"for i do end", "t:1: '=' or 'in' expected near 'do'"},
        {"local function f() return ... end",
         "t:1: cannot use '...' outside a vararg function near '...'"},
        {"x = }", "t:1: unexpected symbol near '}'"},
        {"x = 1 +", "t:1: unexpected symbol near <eof>"},
        {"a.b:c = 1", "t:1: function arguments expected near '='"},
        {"x = function(a, 1) end", "t:1: <name> or '...' expected near '1'"},
        {"x = 5 y = 6 z", "t:1: syntax error near <eof>"},
        {"return return", "t:1: unexpected symbol near 'return'"},
        {"x = \x01", "t:1: unexpected symbol near '\x01'"},
        {"x = a >>> >> b", "t:1: unexpected symbol near '>>'"},
        {"x = a ! b", "t:1: unexpected symbol near '!'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error_of(c.src), c.message) << c.src;
}

TEST_F(Parse, LimitsNameTheFunction)
{
    std::string many = "local function f()\n";
    for (int i = 0; i < 201; i++)
        many += "local v" + std::to_string(i) + "\n";
    many += "end";
    EXPECT_EQ(error_of(at_line(104, many)),
              "t:306: too many local variables (limit is 200) in function at line 4 (tab 1) "
              "near 'end'");
    // 300 parentheses pass the C-level limit, while the 190 at the end fit.
    std::string deep = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    EXPECT_EQ(error_of(deep), "t:1: too many C levels (limit is 200) in main function near '('");
    std::string nested;
    for (int i = 0; i < 250; i++)
        nested += "do ";
    EXPECT_EQ(error_of(nested), "t:1: too many C levels (limit is 200) in main function near 'do'");
    std::string args = "f(1";
    // 261 arguments exceed what one call can take.
    for (int i = 0; i < 260; i++)
        args += ",1";
    EXPECT_EQ(error_of(args + ")"), "t:1: function or expression too complex near '1'");
    /* just inside the limit */
    EXPECT_EQ(error_of("x = " + std::string(190, '(') + "1" + std::string(190, ')')), "ok");
}

TEST_F(Parse, LastLineIsThatOfTheStatementBegunLast)
{
    struct Case {
        const char *src;
        int line;
    } cases[] = {
        {"x = 1\ny = 2\nz = = 3", 3},
        {"x = 1\nif x then\n  y = (\n\n 1 +", 3},
        {"x = 1\n\n\n", 1},
        {"f(\n1,\n2,\n)", 1},
    };
    for (const Case &c : cases) {
        zorbel_last_line_number = -1;
        error_of(c.src);
        EXPECT_EQ(zorbel_last_line_number, c.line) << c.src;
    }
}

TEST_F(Parse, EveryStatementForm)
{
    // One of each statement and call form, which must compile without error.
    const char *src = "local a, b = 1, 2\n"
                      "local function f(x, ...) return x, ... end\n"
                      "function g() end\n"
                      "function t.u:v() end\n"
                      "a, b = b, a\n"
                      "if a then elseif b then else end\n"
                      "while a do break end\n"
                      "repeat local c = 1 until c\n"
                      "for i = 1, 2, 3 do end\n"
                      "for k, v in pairs(t) do end\n"
                      "do goto e end ::e:: ;\n"
                      "f(a){1}'s':m()\n"
                      "return a";
    EXPECT_EQ(error_of(src), "ok");
}

} // namespace
