/*
** The table functions that the console leaves unregistered, opened here
** with luaopen_table the way a host could.
*/
#include <gtest/gtest.h>

#include "lauxlib.h"
#include "lualib.h"
#include "test_lib_support.h"

namespace
{

// The snippets all begin with show, whose first line is "-- t", so the chunk name in each message
// is that first line cut at the newline and followed by "...".
#define AT "[string \"-- t...\"]:"

// Each test gets a fresh LibState, and the table library is opened before any case runs, so the
// cases see a global "table" that the console names alone do not register.
class LibTableOpened : public ::testing::Test
{
  protected:
    LibState S;
    void SetUp() override
    {
        // With 1 as the last argument, luaL_requiref also sets the global "table". It leaves the
        // module on the stack, and the pop removes it.
        luaL_requiref(S.L, "table", luaopen_table, 1);
        lua_pop(S.L, 1);
    }
};

/* the elements of t joined by ","; the snippets start on line 3 */
const char *const show = "-- t\nlocal function show(t) local s = '' for i = 1, #t do s = s .. (i > "
                         "1 and ',' or '') .. tostring(t[i]) end return s end\n";

TEST_F(LibTableOpened, InsertRemoveConcat)
{
    struct {
        const char *src;
        const char *expected;
    } cases[] = {
        {"local t = {1, 2} table.insert(t, 3) return show(t)", "1,2,3"},
        {"local t = {1, 2} table.insert(t, 1, 0) table.insert(t, 3, 'x') return show(t)",
         "0,1,x,2"},
        {"local t = {} table.insert(t, 1, 'a') return show(t)", "a"},
        {"table.insert({1}, 5, 2)",
         "error: " AT "3: bad argument #2 to 'insert' (position out of bounds)"},
        {"table.insert({1}, 1, 2, 3)", "error: " AT "3: wrong number of arguments to 'insert'"},
        {"local t = {1, 2, 3} local r = table.remove(t) return r, show(t)", "3,1,2"},
        {"local t = {1, 2, 3} local r = table.remove(t, 1) return r, show(t)", "1,2,3"},
        {"local t = {} return table.remove(t), #t", "nil,0"},
        {"local t = {1} return table.remove(t, 2), show(t)", "nil,1"},
        {"table.remove({1}, 5)",
         "error: " AT "3: bad argument #1 to 'remove' (position out of bounds)"},
        {"return table.concat({1, 2, 3}), table.concat({1, 2, 3}, ', '), table.concat({}, 'x')",
         "123,1, 2, 3,"},
        {"return table.concat({'a', 'b', 'c', 'd'}, '-', 2, 3), table.concat({'a'}, '-', 3, 2)",
         "b-c,"},
        {"return table.concat({1, {}, 3})",
         "error: " AT "3: invalid value (at index 2) in table for 'concat'"},
    };
    // The results come back joined by ",". For example, remove at position 1 returns r = 1 and
    // leaves {2, 3}, which gives "1,2,3".
    for (const auto &c : cases)
        EXPECT_EQ(S.run(std::string(show) + c.src), c.expected) << c.src;
}

// Covers default and custom order, strings, duplicates, empty and one- or two-element arrays, and
// a 300-element check of order and contents. It also checks the errors from a comparator that is
// always true, from mixed types and from a non-function comparator.
TEST_F(LibTableOpened, Sort)
{
    struct {
        const char *src;
        const char *expected;
    } cases[] = {
        {"local t = {5, 2, 8, 1, 9, 3} table.sort(t) return show(t)", "1,2,3,5,8,9"},
        {"local t = {5, 2, 8, 1, 9, 3} table.sort(t, function(a, b) return a > b end) return "
         "show(t)",
         "9,8,5,3,2,1"},
        {"local t = {'pear', 'apple', 'fig'} table.sort(t) return show(t)", "apple,fig,pear"},
        {"local t = {3, 1, 3, 1, 2, 2, 3} table.sort(t) return show(t)", "1,1,2,2,3,3,3"},
        {"local t = {} table.sort(t) local u = {7} table.sort(u) return #t, show(u)", "0,7"},
        {"local t = {2, 1} table.sort(t) local u = {3, 1, 2} table.sort(u) return show(t), show(u)",
         "1,2,1,2,3"},
        /* a pseudo-random array of 300 comes out ordered and complete */
        {"local t, x = {}, 7 for i = 1, 300 do x = (x * 75 + 74) % 1009 t[i] = x end\nlocal sum = "
         "0 for i = 1, 300 do sum = (sum + t[i]) % 10007 end\ntable.sort(t) local ok = true for i "
         "= 2, 300 do ok = ok and t[i - 1] <= t[i] end\nlocal sum2 = 0 for i = 1, 300 do sum2 = "
         "(sum2 + t[i]) % 10007 end\nreturn ok, sum == sum2, #t",
         "true,true,300"},
        {"local t = {} for i = 1, 100 do t[i] = i % 7 end\ntable.sort(t, function(a, b) return "
         "true end)",
         "error: " AT "4: invalid order function for sorting"},
        {"table.sort({1, 'x', 2})", "error: attempt to compare string with number"},
        {"table.sort({1, 2}, 3)",
         "error: " AT "3: bad argument #2 to 'sort' (function expected, got number)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S.run(std::string(show) + c.src), c.expected) << c.src;
}

} // namespace
