/*
 * Table tests of zorbel_preprocess, which turns cart shorthand (compound assignments, "!=", "?"
 * lines, one-line if and while) into plain Lua while leaving strings, long strings and lines
 * already in plain form untouched. The preprocess helper feeds each source through one shared
 * output buffer and returns the text it holds, handing back the result code when asked. The tests
 * cover single-line rewrites, lines that must pass unchanged, line counts kept across comments and
 * long strings, refusals on overflow, the per-line token limit and the masked search pstrstr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zorbel_preprocess.h"

namespace
{

std::string preprocess(const std::string &source, int *result = nullptr)
{
    // Static, so every call overwrites the same buffer; the returned std::string is a copy, so
    // earlier results stay valid.
    static std::vector<char> out(0x40000);
    int r = zorbel_preprocess(source.c_str(), out.data(), out.size());
    if (result)
        *result = r;
    // On a refusal the buffer holds an empty string, which is why the overflow test expects ""
    // here.
    return out.data();
}

TEST(Preprocess, RewriteTable)
{
    struct {
        const char *line, *becomes;
    } cases[] = {
        {"x += 1", "x = x + ( 1) "},
        {"a.b[i+1] ..= s", "a.b[i+1] = a.b[i+1] .. ( s) "},
        {"x += 1 y -= 2", "x = x + ( 1)  y = y - ( 2) "},
        {"if (a != b) x = 1", "if (a ~= b) then  x = 1 end "},
        {"while (i < 10) i += 1", "while (i < 10) do  i = i + ( 1)  end "},
        {"? x, y", "print( x, y)"},
        {"x += 1 -- note", "x = x + ( 1) "},
        {"  ? 1", "  print( 1)"},
        {"x *= f(a, b) + 1 y = 2", "x = x * ( f(a, b) + 1)  y = 2"},
        {"x \\= 2", "x = x \\ ( 2) "},
        {"x ^^= 3", "x = x ^^ ( 3) "},
        {"x >>>= 1", "x = x >>> ( 1) "},
        {"x <<>= 1", "x = x <<> ( 1) "},
        {"a[b[1]] += 1", "a[b[1]] = a[b[1]] + ( 1) "},
        {"t.x -= -1", "t.x = t.x - ( -1) "},
        {"x += a and b or not c", "x = x + ( a and b or not c) "},
        {"if(x)y()", "if(x) then y() end "},
        {"if (x) return", "if (x) then  return end "},
        {"\tif (x) y()", "\tif (x) then  y() end "},
        {"while(a) b()", "while(a) do  b() end "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(preprocess(c.line), c.becomes) << c.line;
}

TEST(Preprocess, LeftAloneTable)
{
    const char *cases[] = {
        "s = \"a += 1\"",
        "s = 'x != y'",
        "if (x) then y() end",
        "if (x)",
        "if (x) and y then z() end",
        "if (x) or",
        "if (x) (f)()",
        "elseif (x) y()",
        "gif (x) y()",
        "while (x) do y() end",
        "+= 1",
        "if (x)    ",
        "s = [[a != b]]",
    };
    for (const char *c : cases) {
        std::string expected = c;
        // trailing blanks belong to no token and are dropped
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(preprocess(c), expected) << c;
    }
}

TEST(Preprocess, BangEqualsOutsideStringsOnly)
{
    // Only the two operators outside the quotes become "~="; the "!=" inside the string literal
    // stays as written.
    EXPECT_EQ(preprocess("x = a != b and \"!=\" != c"), "x = a ~= b and \"!=\" ~= c");
}

TEST(Preprocess, KeepsLineCount)
{
    // The block comment's two line breaks survive as blank lines, so "b = 2" is still on line
    // four, and the blank before the comment is dropped.
    EXPECT_EQ(preprocess("a = 1 --[[ one\ntwo\nthree ]]\nb = 2\n"), "a = 1\n\n\nb = 2\n");
    EXPECT_EQ(preprocess("x = [[a\nb]] -- c\n\ny += 1"), "x = [[a\nb]]\n\ny = y + ( 1) ");
    EXPECT_EQ(preprocess("-- only a comment"), "");
    // A CRLF pair comes out as a single "\n".
    EXPECT_EQ(preprocess("a\r\nb"), "a\nb");
}

TEST(Preprocess, OverflowRefuses)
{
    // each level copies the target twice, so the line outgrows its buffer
    std::string nested = "x";
    for (int i = 0; i < 40; i++)
        nested = "a[" + nested + "+=1]";
    int result = 0;
    // A refused line yields empty output, not a partial rewrite.
    EXPECT_EQ(preprocess(nested + " += 1", &result), "");
    EXPECT_EQ(result, ZORBEL_PREPROCESS_LINE_TOO_LONG);

    std::vector<char> small(16);
    // The 16-byte buffer cannot hold both rewritten lines, so the whole program is refused and the
    // buffer is left empty.
    EXPECT_EQ(zorbel_preprocess("x += 1\ny += 2", small.data(), small.size()),
              ZORBEL_PREPROCESS_TOO_LONG);
    EXPECT_STREQ(small.data(), "");
}

TEST(Preprocess, TokenLimitSplitsLine)
{
    std::string line;
    for (int i = 0; i < ZORBEL_PREPROCESS_MAX_LINE_TOKENS + 3; i++)
        line += "a ";
    std::string out = preprocess(line + "\nb");
    // Past the token limit nothing is lost and no line break is added: the single source line
    // break is still the only one, and every "a" is kept.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), ZORBEL_PREPROCESS_MAX_LINE_TOKENS + 3);
}

TEST(Preprocess, PstrstrSkipsMaskedOccurrences)
{
    const char text[] = "ab ab ab";
    const char mask[] = {1, 1, 0, 0, 1, 0, 0, 0, 0};
    // A match is skipped if any byte it covers is masked: the one at 0 hits mask[0], the one at 3
    // hits mask[4], so the first unmasked match starts at 6.
    EXPECT_EQ(pstrstr(text, "ab", mask), text + 6);
    EXPECT_EQ(pstrstr(text, "zz", mask), nullptr);
}

} // namespace
