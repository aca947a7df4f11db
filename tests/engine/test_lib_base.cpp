/*
** The base functions that the console leaves unregistered, opened here
** with luaopen_base the way a host could.
*/
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "lauxlib.h"
#include "lualib.h"
#include "test_files.h"
#include "test_lib_support.h"

namespace
{

// One Lua source paired with the text S.run must give back for it: every result joined by commas,
// or a line starting "error: " that carries the raised message.
struct Case {
    const char *src;
    const char *expected;
};

// Each test gets a fresh LibState with the base functions installed into its globals, so globals
// that one case sets cannot reach another test.
class LibBaseOpened : public ::testing::Test
{
  protected:
    LibState S;
    void SetUp() override
    {
        // With 1 as the last argument, luaL_requiref also assigns the table that luaopen_base
        // returns to the global "_G".
        luaL_requiref(S.L, "_G", luaopen_base, 1);
        // luaL_requiref leaves the opened module on the stack, and popping it keeps the stack
        // balanced before any case runs.
        lua_pop(S.L, 1);
    }
    // EXPECT_EQ does not stop the loop, so every case runs even after one fails, and the streamed
    // source names the failing case.
    void check(std::initializer_list<Case> cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(S.run(c.src), c.expected) << c.src;
    }
};

// '#' makes select count its arguments, nil included. A negative index counts from the end, so -1
// gives the last argument. An index past the end gives no values, which shows as an empty string.
// Zero is rejected. With a base, tonumber trims spaces and accepts a sign, so '  -101  ' in base 2
// is -5. It returns nil for a digit outside the base, such as '8' in base 8, for empty text, for
// text with an inner space and for a table.
TEST_F(LibBaseOpened, SelectAndTonumber)
{
    check({
        {"return select('#'), select('#', 1, nil, 3)", "0,3"},
        {"return select(2, 'a', 'b', 'c')", "b,c"},
        {"return select(-1, 'a', 'b')", "b"},
        {"return select(5, 'a')", ""},
        {"return select(0, 'a')", "error: [string \"return select(0, 'a')\"]:1: bad argument #1 to "
                                  "'select' (index out of range)"},
        {"return tonumber('10'), tonumber(' 0x10 '), tonumber('1e1'), tonumber(2.5)",
         "10,16,10,2.5"},
        {"return tonumber('z', 36), tonumber('ff', 16), tonumber('  -101  ', 2), tonumber('7fff', "
         "16)",
         "35,255,-5,32767"},
        {"return tonumber('8', 8), tonumber('', 10), tonumber('1 2', 10), tonumber({}), "
         "tonumber('x')",
         "nil,nil,nil,nil,nil"},
        {"return tonumber()",
         "error: [string \"return tonumber()\"]:1: bad argument #1 to 'tonumber' (value expected)"},
        {"return tonumber('1', 99)",
         "error: [string \"return tonumber('1', 99)\"]:1: bad argument #2 to 'tonumber' (base out "
         "of range)"},
    });
}

TEST_F(LibBaseOpened, ErrorsAndProtectedCalls)
{
    check({
        {"return pcall(error, 'x')", "false,x"},
        {"return pcall(function() error('x') end)", "false,[string \"return pcall(function() "
                                                    "error('x') end)\"]:1: x"},
        {"return pcall(function() error('x', 0) end)", "false,x"},
        {"local function f() error('deep', 2) end\nreturn pcall(function()\nf()\nend)",
         "false,[string \"local function f() error('deep', 2) end...\"]:3: deep"},
        {"local ok, e = pcall(error, {code = 7}) return ok, e.code", "false,7"},
        {"return pcall(function(a, b) return a + b, 'r' end, 2, 3)", "true,5,r"},
        {"return pcall()",
         "error: [string \"return pcall()\"]:1: bad argument #1 to 'pcall' (value expected)"},
        {"return xpcall(function() local t = nil return t.x end, function(m) return 'handled ' .. "
         "m "
         "end)",
         "false,handled attempt to index local 't' (a nil value)"},
        {"return xpcall(function(a) return a * 2 end, print, 21)", "true,42"},
        {"return xpcall(function() end)",
         "error: [string \"return xpcall(function() end)\"]:1: bad argument #2 to 'xpcall' (value "
         "expected)"},
        /* a yield inside a protected call in a coroutine comes back through the continuation */
        {"local co = cocreate(function() return pcall(function() local v = yield(1) return v * 2 "
         "end) "
         "end)\nlocal a, b = coresume(co)\nreturn a, b, coresume(co, 21)",
         "true,1,true,true,42"},
        {"local co = cocreate(function() return pcall(function() yield() error('late', 0) end) "
         "end)\n"
         "coresume(co)\nreturn coresume(co)",
         "true,false,late"},
    });
}

// A reader function's pieces are joined in order: 'return ', '4', ' * ', '5' becomes 4 * 5, which
// gives 20. A chunk name starting with '=' is used as given, so the message reads "named:1:". A
// reader that returns a table fails the load instead of raising an error. Mode 't' refuses text
// starting with the binary signature, and mode 'b' refuses source text.
TEST_F(LibBaseOpened, LoadingAndCollecting)
{
    check({
        {"return load('return 1 + 1')()", "2"},
        {"local f, e = load('syntax(') return f, e",
         "nil,[string \"syntax(\"]:1: unexpected symbol near <eof>"},
        {"return load('return x', 'name', 't', {x = 5})()", "5"},
        {"local parts = {'return ', '4', ' * ', '5'} local i = 0\n"
         "return load(function() i = i + 1 return parts[i] end)()",
         "20"},
        {"return load(function() return {} end)",
         "nil,[string \"return load(function() return {} end)\"]:1: reader function must return a "
         "string"},
        {"local f, e = load('error(\"in chunk\")', '=named') return pcall(f)",
         "false,named:1: in chunk"},
        {"return load(string_absent or '\\27Lua', 'bin', 't')",
         "nil,attempt to load a binary chunk (mode is 't')"},
        {"return load('x = 1', 'txt', 'b')", "nil,attempt to load a text chunk (mode is 'b')"},
        {"return type(collectgarbage('count')), collectgarbage('count') > 0", "number,true"},
        {"return collectgarbage(), collectgarbage('isrunning')", "0,true"},
        {"collectgarbage('stop') local r = collectgarbage('isrunning') collectgarbage('restart') "
         "return r",
         "false"},
        {"return collectgarbage('bogus')",
         "error: [string \"return collectgarbage('bogus')\"]:1: bad argument #1 to "
         "'collectgarbage' (invalid option 'bogus')"},
    });
}

// Loads from a real temporary file, because loadfile and dofile read from disk.
TEST_F(LibBaseOpened, FilesAndGlobals)
{
    // loadfile skips a first line that starts with '#', so the chunk's code begins on the second
    // line.
    TempFile file("#!/first/line/skipped\nreturn ..., 'from file'\n");
    const std::string &path = file.path();
    // The called chunk receives 'arg' as its first vararg, which '...' returns.
    EXPECT_EQ(S.run("return loadfile('" + path + "')('arg')"), "arg,from file");
    // dofile calls the chunk with no arguments, so '...' gives nil.
    EXPECT_EQ(S.run("return dofile('" + path + "')"), "nil,from file");
    // A file that cannot be opened comes back as nil plus a message rather than as a raised error.
    EXPECT_EQ(S.run("return loadfile('/nonexistent/f.lua')"),
              "nil,cannot open /nonexistent/f.lua: No such file or directory");
    // luaopen_base makes _G refer to the globals table itself and sets _VERSION to "Lua 5.2".
    check({
        {"return _G._G == _G, _VERSION, type(_G.pairs), type(_G.print)",
         "true,Lua 5.2,function,function"},
    });
}

} // namespace
