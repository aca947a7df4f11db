/*
** The string functions that the console leaves unregistered, opened here
** with luaopen_string the way a host could.
*/
#include <gtest/gtest.h>

#include <string>

#include "lauxlib.h"
#include "lualib.h"
#include "test_lib_support.h"

namespace
{

TEST(LibStringOpened, ByteCharLengthsAndCase)
{
    LibState S;
    luaL_requiref(S.L, "string", luaopen_string, 1);
    lua_pop(S.L, 1);
    luaL_requiref(S.L, "_G", luaopen_base, 1); /* for select */
    lua_pop(S.L, 1);
    // Each src is an expression list. The chunk names in the expected errors show that S.eval runs
    // it after "return ".
    struct {
        const char *src;
        const char *expected;
    } cases[] = {
        {"string.len('hello'), string.len(''), string.len('a\\0b')", "5,0,3"},
        {"string.byte('ABC'), string.byte('ABC', 2), string.byte('ABC', -1)", "65,66,67"},
        {"string.byte('ABC', 1, 3)", "65,66,67"},
        {"string.byte('ABC', 2.9, 10)", "66,67"},
        {"select('#', string.byte('ABC', 3, 2)), select('#', string.byte(''))", "0,0"},
        {"string.byte('\\255')", "255"},
        {"string.char(72, 105), string.char(), string.char(255):byte()", "Hi,,255"},
        {"string.char(256)", "error: [string \"return string.char(256)\"]:1: bad argument #1 to "
                             "'char' (value out of range)"},
        {"string.char(-1)", "error: [string \"return string.char(-1)\"]:1: bad argument #1 to "
                            "'char' (value out of range)"},
        {"string.rep('ab', 3), string.rep('ab', 3, ','), string.rep('x', 0), string.rep('x', -2)",
         "ababab,ab,ab,ab,,"},
        {"string.rep('', 30000)", ""},
        {"string.reverse('hello'), string.reverse('')", "olleh,"},
        {"string.upper('MiXed 1!'), string.lower('MiXed 1!')", "MIXED 1!,mixed 1!"},
        /* strings index the library through their metatable */
        {"('abc'):upper(), ('xyz'):len(), ('hello'):sub(2, 3)", "ABC,3,el"},
    };
    // A case that fails reports its source and does not stop the rest.
    for (const auto &c : cases)
        EXPECT_EQ(S.eval(c.src), c.expected) << c.src;
}

/* the pattern functions against what the stock interpreter gives */
TEST(LibStringOpened, Patterns)
{
    LibState S;
    luaL_requiref(S.L, "string", luaopen_string, 1);
    lua_pop(S.L, 1);
    // The helper j turns any number of results into one comma-joined string. It loops up to t.n
    // rather than #t, so a nil result shows as "nil" and is not dropped. For example, a failed
    // find shows as "nil".
    const std::string join =
        "local function j(...) local t = pack(...) local s = '' for i = 1, t.n do "
        "s = s .. (i > 1 and ',' or '') .. tostring(t[i]) end return s end\n";
    struct {
        const char *src;
        const char *expected; /* "error: X": an error whose message ends in X */
    } cases[] = {
        {"string.find('hello world', 'o w')", "5,7"},
        {"string.find('hello', 'l+')", "3,4"},
        {"string.find('a.b', '.', 1, true)", "2,2"},
        {"string.find('a+b', '+', 1, true)", "2,2"},
        {"string.find('abc', 'b', -1)", "nil"},
        {"string.find('abc', 'b', 10)", "nil"},
        {"string.find('', '')", "1,0"},
        {"string.find('abc', '', 4)", "4,3"},
        {"string.find('abc', '', 5)", "nil"},
        {"string.find('THE (quick) fox', '%((%a+)%)')", "5,11,quick"},
        {"string.find('THE', '%f[%a]%a+')", "1,3"},
        {"string.find('a\\0b', '\\0', 1, true)", "2,2"},
        {"string.find('a\\0b', '%z')", "2,2"},
        {"string.find('x = 10', '(%w+)%s*=%s*(%d+)')", "1,6,x,10"},
        {"string.match('key=val', '(%w+)=(%w+)')", "key,val"},
        {"string.match('hello', '()ll()')", "3,5"},
        {"string.match('  trim  ', '^%s*(.-)%s*$')", "trim"},
        {"string.match('[[x]]', '%b[]')", "[[x]]"},
        {"string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')", "2024,01,05"},
        {"string.match('hello', '(h)(e)(l)(l)(o)')", "h,e,l,l,o"},
        {"string.match('abcabc', '(a)(b)c%1%2')", "a,b"},
        {"string.match('aaa', 'a-b')", "nil"},
        {"string.match('aaab', 'a-b')", "aaab"},
        {"string.match('hello', '^(h?)(x?)e')", "h,"},
        {"string.match('[a-z]', '[%[%]]')", "["},
        {"string.match('Hello World', '%u%l+$')", "World"},
        {"string.match('f(a(b)c)', '%b()')", "(a(b)c)"},
        {"string.match('abc', '[^a]+')", "bc"},
        {"string.match('a-b', '[a%-]+')", "a-"},
        {"string.match('x9', '[%d]')", "9"},
        {"string.gsub('hello world', 'o', '0')", "hell0 w0rld,2"},
        {"string.gsub('abc', '%w', '%0%0')", "aabbcc,3"},
        {"string.gsub('abc', '', '-')", "-a-b-c-,4"},
        {"string.gsub('$name is $age', '%$(%w+)', {name = 'bob', age = 5})", "bob is 5,2"},
        {"string.gsub('x y z', '%w', function(c) return c .. c end, 2)", "xx yy z,2"},
        {"string.gsub('hello', '(l)(l)', '%2%1')", "hello,1"},
        {"string.gsub('hello', 'l', {l = false})", "hello,2"},
        {"string.gsub('one two', '^(%w+)', '<%1>')", "<one> two,1"},
        {"string.gsub('50%', '%%', ' percent')", "50 percent,1"},
        {"string.gsub('abc', 'b*', 'X')", "XaXXcX,4"},
        {"string.find('a', '%')", "error: malformed pattern (ends with '%')"},
        {"string.find('a', '[a')", "error: malformed pattern (missing ']')"},
        {"string.gsub('a', '(a', 'x')", "x,1"},
        {"string.gsub('abc', '(a)', '%2')", "error: invalid capture index"},
        {"string.gsub('a', 'a', '%x')", "error: invalid use of '%' in replacement string"},
        {"string.gsub('abc', '.', {a = {}})", "error: invalid replacement value (a table)"},
        {"string.match('a', ')')", "error: invalid pattern capture"},
        {"string.find('a', '%f')", "error: missing '[' after '%f' in pattern"},
        {"string.match('a', '%1')", "error: invalid capture index %1"},
        {"string.gsub('a', 'a', true)",
         "error: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"string.gsub('abc', '.', {a = 1, b = true})",
         "error: invalid replacement value (a boolean)"},
    };
    // Each case runs as "return j(...)" after the helper line. Among the expectations, init -1
    // searches only the last character, so 'b' is not found. An empty pattern at init 4 of 'abc'
    // matches as 4,3. In gsub('abc', 'b*', 'X'), 'X' goes in at the empty match before 'a', for
    // 'b', at the empty match before 'c' and at the end: 4 matches.
    for (const auto &c : cases) {
        std::string got = S.run(join + "return j(" + c.src + ")");
        std::string want = c.expected;
        // Error messages carry a chunk name that includes the helper line. For these cases only
        // the "error: " start and the end of the message are compared.
        if (want.compare(0, 7, "error: ") == 0) {
            std::string tail = want.substr(7);
            // The size check comes first because compare with a start past the string's end throws
            // std::out_of_range. The subtraction would also wrap around as an unsigned value.
            EXPECT_TRUE(got.compare(0, 7, "error: ") == 0 && got.size() >= tail.size() &&
                        got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
                << c.src << "\n  got: " << got;
        } else {
            EXPECT_EQ(got, want) << c.src;
        }
    }
}

// The %q case with '\0' followed by '1' expects "\0001": the zero is written with three digits so
// that the next digit cannot be read as part of it. The carriage return becomes \13. 0x.0001 is
// 1/65536, about 0.0000153, so four decimals print 0.0000 and five round up to 0.00002.
TEST(LibStringOpened, Format)
{
    LibState S;
    luaL_requiref(S.L, "string", luaopen_string, 1);
    lua_pop(S.L, 1);
    struct {
        const char *src;
        const char *expected;
    } cases[] = {
        {"string.format('%d items', 42)", "42 items"},
        {"string.format('%5d|%-5d|%05d', 42, 42, 42)", "   42|42   |00042"},
        {"string.format('%x %X %o', 255, 255, 8)", "ff FF 10"},
        {"string.format('%c%c%c', 76, 117, 97)", "Lua"},
        {"string.format('%s and %s', 'a', 3)", "a and 3"},
        {"string.format('%10s|%-10s|%.2s', 'hi', 'hi', 'hello')", "        hi|hi        |he"},
        {"string.format('%q', 'a \"quoted\"\\n\\\\ line')", "\"a \\\"quoted\\\"\\\n\\\\ line\""},
        {"string.format('%q', '\\0' .. '1\\r')", "\"\\0001\\13\""},
        {"string.format('%f %.2f %g %e', 1.5, 0.25, 2.5, 1.5)", "1.500000 0.25 2.5 1.500000e+00"},
        {"string.format('100%% sure')", "100% sure"},
        {"string.format('%+d % d', 5, 5)", "+5  5"},
        {"string.format('%s', string.rep('x', 150)):len()", "150"},
        {"string.format('%-5.1s|', 'abc')", "a    |"},
        {"string.format('%d')", "error: bad argument #2 to 'format' (no value)"},
        {"string.format('%y', 1)", "error: invalid option '%y' to 'format'"},
        {"string.format('%123d', 1)", "error: invalid format (width or precision too long)"},
        {"string.format('%------d', 1)", "error: invalid format (repeated flags)"},
        {"string.format('%d', 'x')",
         "error: bad argument #2 to 'format' (number expected, got string)"},
        /* whole-number conversions take the integer part, rounded down */
        {"string.format('%d %d %x', 2.75, -2.5, -1)", "2 -3 ffffffffffffffff"},
        {"string.format('%.4f', 0x.0001)", "0.0000"},
        {"string.format('%.5f', 0x.0001)", "0.00002"},
    };
    // S.eval puts "return " in front of the source, and error cases are matched by their "error: "
    // start and message end as in the pattern test.
    for (const auto &c : cases) {
        std::string got = S.eval(c.src);
        std::string want = c.expected;
        if (want.compare(0, 7, "error: ") == 0) {
            std::string tail = want.substr(7);
            EXPECT_TRUE(got.compare(0, 7, "error: ") == 0 && got.size() >= tail.size() &&
                        got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
                << c.src << "\n  got: " << got;
        } else {
            EXPECT_EQ(got, want) << c.src;
        }
    }
}

} // namespace
