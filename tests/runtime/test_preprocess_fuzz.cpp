// Random source text through the preprocessor: it must finish, stay inside
// its buffers (the sanitizers watch), refuse only by its result, and keep the
// number of lines of what it accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zorbel_preprocess.h"

namespace
{

const char *const pieces[] = {
    "x",      "a.b",    "t[i]", "[",          "]",      "(",      ")",     "{",
    "}",      "1",      "-1",   "0x1f",       "+=",     "-=",     "*=",    "/=",
    "%=",     "\\=",    "&=",   "|=",         "^^=",    "<<>=",   ">><=",  "<<=",
    ">>>=",   ">>=",    "^=",   "..=",        "!=",     "~=",     "==",    "=",
    "+",      "..",     "and",  "or",         "not",    "if",     "if(",   "while",
    "while(", "then",   "do",   "end",        "?",      "\"s\"",  "'q\\'", "\"open",
    "[[ls]]", "[[open", "-- c", "--[[b\nc]]", "\n",     " ",      "\t",    ",",
    ":",      "#",      "\x80", "#include x", "elseif", "return", "//",    "\r",
};

int count_lines(const std::string &s)
{
    return (int)std::count(s.begin(), s.end(), '\n');
}

void check(const std::string &source, std::vector<char> &out)
{
    int result = zorbel_preprocess(source.c_str(), out.data(), out.size());
    ASSERT_TRUE(result == ZORBEL_PREPROCESS_OK || result == ZORBEL_PREPROCESS_LINE_TOO_LONG ||
                result == ZORBEL_PREPROCESS_TOO_LONG)
        << source;
    std::string text = out.data();
    if (result != ZORBEL_PREPROCESS_OK) {
        EXPECT_EQ(text, "");
        return;
    }
    // a string left open runs to the line's end, so only closed texts are
    // held to the line count
    if (source.find("\"open") == std::string::npos && source.find("[[open") == std::string::npos &&
        source.find("'q\\'") == std::string::npos) {
        EXPECT_EQ(count_lines(text), count_lines(source)) << source;
    }
}

TEST(PreprocessFuzz, RandomPieces)
{
    std::mt19937 rng(20261214);
    std::vector<char> out(0x40000);
    const int n = (int)(sizeof pieces / sizeof pieces[0]);
    for (int round = 0; round < 4000; round++) {
        std::string source;
        int length = (int)(rng() % 40);
        for (int i = 0; i < length; i++) {
            source += pieces[rng() % n];
            if (rng() % 2)
                source += ' ';
        }
        check(source, out);
    }
}

TEST(PreprocessFuzz, DeeplyNestedCompoundAssignments)
{
    std::vector<char> out(0x40000);
    const char *ops[] = {"+=", "-=", "..=", ">>>=", "^^="};
    for (int variant = 0; variant < 10; variant++) {
        for (int depth : {1, 8, 24, 200, 2000}) {
            std::string nested = "x";
            for (int i = 0; i < depth; i++) {
                const char *op = ops[(i * (variant + 1)) % 5];
                nested = (variant % 2 ? "a[" : "a.b[") + nested + op + "1]";
            }
            check(nested + " " + ops[variant % 5] + " 1", out);
            check("if (" + nested + ") " + nested + " -= 1", out);
        }
    }
}

TEST(PreprocessFuzz, UnbalancedBrackets)
{
    std::vector<char> out(0x40000);
    for (const char *s : {"]]]] += 1", "[[[[ += 1", "a]b[c] += 1", "] += ]", "if ((((((x) y()",
                          "while )))( z()", "x += ((((((", "x += ))))))", "   += 1", "1.5 += 2"})
        check(s, out);
}

TEST(PreprocessFuzz, LongLinesOfRewrites)
{
    std::vector<char> out(0x40000);
    std::string many;
    for (int i = 0; i < 3000; i++)
        many += "a+=1 ";
    check(many, out);
    std::string too_many;
    for (int i = 0; i < 13000; i++)
        too_many += "a+=1 ";
    check(too_many, out);
}

} // namespace
