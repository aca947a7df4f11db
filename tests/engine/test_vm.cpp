/*
** The interpreter: 16.16 arithmetic and the console's opcodes, the numeric
** for loop's rules, metamethods of the new events, and the errors of a
** failing instruction.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lhooks.h"
#include "lstate.h"
#include "lstring.h"
#include "test_vm_support.h"

namespace
{

// Adds nothing to VmTest; it only gives these tests the suite name Vm.
class Vm : public VmTest
{
};

// Converts a real number to the 16.16 form that get and rec print, truncating after scaling by
// 65536: n(-3.5) gives "n:-229376", and n(0.5) gives "n:32768".
std::string n(double v)
{
    return "n:" + std::to_string((int32_t)(int64_t)(v * 65536.0));
}

// Used for results that have no exact real counterpart, such as the saturated quotients of a
// division by zero.
std::string raw(int32_t r)
{
    return "n:" + std::to_string(r);
}

int32_t peek_stub(int32_t a)
{
    // Drops the fraction of the 16.16 address, triples the integer part and shifts it back. An
    // address of 5 reads 15 << 16, which is n(15).
    return (a >> 16) * 3 << 16; /* address a reads 3·a */
}

TEST_F(Vm, Arithmetic)
{
    // All three peek widths share the stub, so @, % and $ all read three times the address: "$b"
    // with b = 1 expects n(3).
    zb_hooks.peek_1 = peek_stub;
    zb_hooks.peek_2 = peek_stub;
    zb_hooks.peek_4 = peek_stub;
    // The expectations encode wrapping to 16 integer bits: -a - 2 is -32769, which becomes 32767,
    // or raw 0x7fff0000. Division by zero gives 0x7fffffff or 0x80000001 by sign. Integer division
    // by zero gives 32767 or -32768. m % z returns m. m % 2 is 1, so the remainder follows the
    // divisor's sign. A string equals no number.
    struct Case {
        const char *expr; /* over a = 32767, b = 1, z = 0, h = 0.5, m = -7, s = "16" */
        // Holds the tagged text get returns: "n:" with a raw 16.16 integer, "s:" with a string, or
        // "b:" with 0 or 1.
        std::string value;
    } cases[] = {
        {"a + b", n(-32768)}, /* wraps */
        {"-a - 2", raw(0x7fff0000)},
        {"m * h", n(-3.5)},
        {"b / z", raw(0x7fffffff)},
        {"m / z", raw((int32_t)0x80000001)},
        {"m % z", n(-7)},
        {"m % 2", n(1)},
        {"b \\ h", n(2)},
        {"m \\ 2", n(-4)},
        {"m \\ z", n(-32768)},
        {"b \\ z", n(32767)},
        {"m & 0xff", n(249)},
        {"m | 1", n(-7)},
        {"m ^^ m", n(0)},
        {"b << 4", n(16)},
        {"m >> 1", n(-3.5)},
        {"b >>> 1", n(0.5)},
        {"b <<> 1", n(2)},
        {"b >>< 1", n(0.5)},
        {"~z", raw(-1)},
        {"-(a + b)", n(-32768)},
        {"2 ^ b", n(2)},
        {"@5", n(15)},
        {"@s", n(48)}, /* a string operand converts: address 16 */
        {"%s", n(48)},
        {"$b", n(3)},
        {"s + b", n(17)},
        {"s .. b", "s:161"},
        {"h .. ''", "s:0.5"},
        {"#s", n(2)},
        {"a < b", "b:0"},
        {"m <= m", "b:1"},
        {"s == 16", "b:0"},
        {"not z", "b:0"},
    };
    // Each case is its own chunk that rebinds the locals and writes the global r; run returns ""
    // when no error was raised.
    for (const Case &c : cases) {
        std::string src =
            "local a, b, z, h, m, s = 32767, 1, 0, 0.5, -7, '16' r = " + std::string(c.expr);
        EXPECT_EQ(run(src), "") << c.expr;
        EXPECT_EQ(get("r"), c.value) << c.expr;
    }
}

TEST_F(Vm, LengthIsShiftedAndWraps)
{
    TValue v;
    // The 40000-byte string is built in C because a script literal that long is impractical here.
    setsvalue(L, &v, luaS_newlstr(L, std::string(40000, 'x').data(), 40000));
    set_global("s", &v);
    EXPECT_EQ(run("r = #s u = #{1, 2, 3}"), "");
    // The length is shifted into 16.16. 40000 << 16 is 2621440000, which as int32 wraps to
    // -1673527296, and the expectation keeps that wrapped value.
    EXPECT_EQ(get("r"), raw((int32_t)(40000u << 16)));
    EXPECT_EQ(get("u"), n(3));
}

// Each case breaks out after five passes, so loops that never end on their own still finish and
// record exactly five values.
TEST_F(Vm, NumericFor)
{
    struct Case {
        const char *range;
        std::vector<double> seen; /* at most 5 passes are recorded */
    } cases[] = {
        {"1, 3", {1, 2, 3}},
        {"3, 1, -1", {3, 2, 1}},
        {"1, 2, 0.5", {1, 1.5, 2}},
        {"0, 0, 0", {}},
        {"1, 5, 0", {}},
        {"1, 0, 0", {1, 1, 1, 1, 1}}, /* never ends by itself */
        {"32767, 32767", {32767}},
        {"32760, 32767, 2", {32760, 32762, 32764, 32766}},
        {"'2', '3'", {2, 3}},
        /* near the minimum with a positive step the first pass is decided
           without wrapping */
        {"-32768, -32766", {-32768, -32767, -32766}},
        {"-32768, -32768", {-32768}},
        {"-32767, -32765, 2", {-32767, -32765}},
        {"-32767.5, -32767", {-32767.5}},
        {"-32768, -32769", {-32768, -32767, -32766, -32765, -32764}}, /* the limit reads as 32767 */
        {"-32767, -32768, 1", {}},
    };
    for (const Case &c : cases) {
        // rec appends to zbt_recorded, so it is cleared before every case.
        zbt_recorded.clear();
        std::string src = "local k = 0 for i = " + std::string(c.range) +
                          " do rec(i) k = k + 1 if k == 5 then break end end";
        EXPECT_EQ(run(src), "") << c.range;
        std::vector<std::string> want;
        // Converts the expected reals to the recorded 16.16 text so whole vectors compare.
        for (double v : c.seen)
            want.push_back(n(v));
        EXPECT_EQ(zbt_recorded, want) << c.range;
    }
}

TEST_F(Vm, ForPrepErrors)
{
    // Each of the three operands is checked on its own, and the message names the one that failed.
    EXPECT_EQ(run("for i = 'a', 2 do end"), "'for' initial value must be a number");
    EXPECT_EQ(run("for i = 1, {} do end"), "'for' limit must be a number");
    EXPECT_EQ(run("for i = 1, 2, nil do end"), "'for' step must be a number");
}

TEST_F(Vm, MetamethodsOfTheConsoleOperators)
{
    struct Case {
        const char *event;
        const char *expr;
        // The event name comes first, then both operands, with t recorded as "s:t". Unary events
        // receive their operand twice, and __not and the peeks receive 0 as the second.
        std::vector<std::string> seen;
    } cases[] = {
        {"__and", "t & 1", {"s:__and", "s:t", n(1)}},
        {"__or", "1 | t", {"s:__or", n(1), "s:t"}},
        {"__xor", "t ^^ 2", {"s:__xor", "s:t", n(2)}},
        {"__shl", "t << 1", {"s:__shl", "s:t", n(1)}},
        {"__shr", "t >> 1", {"s:__shr", "s:t", n(1)}},
        {"__lshr", "t >>> 1", {"s:__lshr", "s:t", n(1)}},
        {"__rotl", "t <<> 1", {"s:__rotl", "s:t", n(1)}},
        {"__rotr", "t >>< 1", {"s:__rotr", "s:t", n(1)}},
        {"__not", "~t", {"s:__not", "s:t", n(0)}},
        {"__idiv", "t \\ 2", {"s:__idiv", "s:t", n(2)}},
        {"__peek", "@t", {"s:__peek", "s:t", n(0)}},
        {"__peek2", "%t", {"s:__peek2", "s:t", n(0)}},
        {"__peek4", "$t", {"s:__peek4", "s:t", n(0)}},
        {"__unm", "-t", {"s:__unm", "s:t", "s:t"}},
        {"__add", "t + 1", {"s:__add", "s:t", n(1)}},
        {"__len", "#t", {"s:__len", "s:t", "s:t"}},
        {"__concat", "'a' .. t", {"s:__concat", "s:a", "s:t"}},
    };
    for (const Case &c : cases) {
        zbt_recorded.clear();
        // The handler logs its event and operands and returns 7, so every case also expects r to
        // be n(7).
        std::string src = "local mt = {} local t = {} setmt(t, mt) "
                          "mt['" +
                          std::string(c.event) + "'] = function(x, y) rec('" + c.event +
                          "', x == t and 't' or x, y == t and 't' or y) return 7 end "
                          "r = " +
                          c.expr;
        EXPECT_EQ(run(src), "") << c.expr;
        EXPECT_EQ(zbt_recorded, c.seen) << c.expr;
        EXPECT_EQ(get("r"), n(7)) << c.expr;
    }
}

TEST_F(Vm, ComparisonAndIndexMetamethods)
{
    // __newindex stores the key in the global rawlog, so the test can see which key reached it.
    const char *src = "local mt = {} local a, b = {}, {} setmt(a, mt) setmt(b, mt) "
                      "mt.__lt = function(x, y) return true end "
                      "mt.__eq = function(x, y) return true end "
                      "mt.__index = function(t, k) return k .. '!' end "
                      "local log = {} "
                      "mt.__newindex = function(t, k, v) rawlog = k end "
                      "r1 = a < b r2 = a <= b r3 = a == b r4 = a ~= b r5 = a.x a.y = 1";
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(get("r1"), "b:1");
    EXPECT_EQ(get("r2"), "b:0"); /* no __le: not (b < a) */
    EXPECT_EQ(get("r3"), "b:1");
    EXPECT_EQ(get("r4"), "b:0");
    EXPECT_EQ(get("r5"), "s:x!");
    // a.y = 1 goes to __newindex because y is absent from a, and the handler got key y.
    EXPECT_EQ(get("rawlog"), "s:y");
}

TEST_F(Vm, ErrorsOfFailingInstructions)
{
    struct Case {
        const char *src;
        const char *message;
    } cases[] = {
        {"local t = {} setmt(t, {__index = t}) r = t.x", "loop in gettable"},
        {"local t = {} setmt(t, {__newindex = t}) t.x = 1", "loop in settable"},
    };
    // Loop detection in a chain of __index or __newindex tables fails with these exact messages.
    for (const Case &c : cases)
        EXPECT_EQ(run(c.src), c.message) << c.src;
    /* the type errors name what failed; their wording belongs to the debug layer */
    EXPECT_NE(run("r = x.y"), "");
    EXPECT_NE(run("r = {} + 1"), "");
    EXPECT_NE(run("r = {} < 1"), "");
    EXPECT_NE(run("r = {} .. 'a'"), "");
    EXPECT_NE(run("r = #nil"), "");
}

TEST_F(Vm, StringOrderAndClosureCache)
{
    // Strings with an embedded zero compare over their full length: 'a\0' is greater than 'a'
    // because it is longer with an equal prefix, and 'b' <= 'a\0' is false.
    const char *src = "r1 = 'a\\0b' < 'a\\0c' r2 = 'a\\0' > 'a' r3 = 'b' <= 'a\\0' "
                      "local fs = {} for i = 1, 2 do fs[i] = function() return 1 end end "
                      "r4 = fs[1] == fs[2] " /* no upvalues: the cached closure again */
                      "for i = 1, 2 do fs[i] = function() return i end end "
                      "r5 = fs[1] == fs[2]"; /* a fresh i each pass */
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(get("r1"), "b:1");
    EXPECT_EQ(get("r2"), "b:1");
    EXPECT_EQ(get("r3"), "b:0");
    EXPECT_EQ(get("r4"), "b:1");
    EXPECT_EQ(get("r5"), "b:0");
}

TEST_F(Vm, CallsClosuresAndVarargs)
{
    // Expected values: fib(15) is 610. adder starts at 10, so acc(1) gives 11 and then acc(5)
    // gives 16. tail(100, 0) sums 1..100 to 5050. The iterator stores v·i, so t[3] is 7·3 = 21.
    const char *src = "local function count(...) return #{...} end "
                      "local function second(...) local a, b = ... return b end "
                      "local function fib(n) if n < 2 then return n end "
                      "  return fib(n - 1) + fib(n - 2) end "
                      "local function adder(x) return function(y) x = x + y return x end end "
                      "local function tail(n, acc) if n == 0 then return acc end "
                      "  return tail(n - 1, acc + n) end "
                      "local function iter(t, i) i = i + 1 if t[i] then return i, t[i] end end "
                      "local acc = adder(10) acc(1) "
                      "local t = {} for i, v in iter, {5, 6, 7}, 0 do t[#t + 1] = v * i end "
                      "r1 = fib(15) r2 = acc(5) r3 = count(1, 2, 3) r4 = tail(100, 0) "
                      "r5 = t[3] r6 = 'x' .. 1 .. 'y' .. 2.5 r7 = second(1, 2)";
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(get("r1"), n(610));
    EXPECT_EQ(get("r2"), n(16));
    EXPECT_EQ(get("r3"), n(3));
    EXPECT_EQ(get("r4"), n(5050));
    EXPECT_EQ(get("r5"), n(21));
    // Numbers concatenate in their shortest decimal form: 1 as "1" and 2.5 as "2.5".
    EXPECT_EQ(get("r6"), "s:x1y2.5");
    EXPECT_EQ(get("r7"), n(2));
}

} // namespace
