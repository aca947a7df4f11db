// Random source text through the preprocessor: it must finish, stay inside
// its buffers (the sanitizers watch), refuse only by its result, and keep the
// number of lines of what it accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zorbel_preprocess.h"
#include "zorbel_tokens.h"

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

// The passes done the slow way: every pass rescans the whole line for its
// string marks and searches every operator from the start. The preprocessor
// searches only where a rewrite could have changed something; both must give
// the same line.
namespace slow
{

const char *const ops[] = {"+=",  "-=",   "*=",   "/=",  "%=",   "\\=", "&=", "|=",
                           "^^=", "<<>=", ">><=", "<<=", ">>>=", ">>=", "^=", "..="};

std::string marks(const std::string &line)
{
    std::string mask(line.size() + 1, '\0');
    const char *from = line.c_str();
    const char *end = get_first_token(from);
    while (tok != TOK_EOF) {
        const char *start = from;
        while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\b')
            start++;
        if (tok == TOK_STRING)
            for (const char *p = start; p < end; p++)
                mask[p - line.c_str()] = 1;
        from = end;
        end = get_next_token(from);
    }
    return mask;
}

int find(const std::string &line, const std::string &mask, const char *pattern)
{
    const char *p = pstrstr(line.c_str(), pattern, mask.c_str());
    return p ? (int)(p - line.c_str()) : -1;
}

int open_bracket(const std::string &line, int i)
{
    int depth = 0;
    for (int j = i; j >= 0; j--) {
        if (line[j] == ']')
            depth++;
        else if (line[j] == '[' && --depth == 0)
            return j;
    }
    return 0;
}

bool is_operator(int t)
{
    return strchr("+-*/.#$%&:@\\^|~", t > 0 && t < 128 ? t : 1) != nullptr || t == TOK_CONCAT ||
           t == TOK_LE || t == TOK_GE || t == TOK_EQ || t == TOK_NE || t == TOK_AND ||
           t == TOK_OR || t == TOK_NOT || t == TOK_SHL || t == TOK_SHR || t == TOK_LSHR ||
           t == TOK_ROTL || t == TOK_ROTR || t == TOK_XOR;
}

std::string rewrite(const std::string &line, int p, const char *op)
{
    int end = p - 1;
    while (end >= 0 && line[end] == ' ')
        end--;
    int start = end;
    if (start >= 0) {
        if (line[start] == ']')
            start = open_bracket(line, start);
        while (start > 0) {
            unsigned char c = line[start - 1];
            if (c == ']')
                start = open_bracket(line, start - 1);
            else if (is_alphanum(c) || c == '.')
                start--;
            else
                break;
        }
        while (start <= end && (isdigit((unsigned char)line[start]) || line[start] == '.'))
            start++;
    } else {
        start = 0;
    }
    int rhs = p + (int)strlen(op);
    int rhs_end = (int)line.size(), previous_end = rhs, state = 0, depth = 0;
    const char *q = get_first_token(line.c_str() + rhs);
    while (tok != TOK_EOF) {
        if (state == 1) {
            if (tok == '(' || tok == '[' || tok == '{')
                depth++;
            else if ((tok == ')' || tok == ']' || tok == '}') && --depth == 0)
                state = 2;
        } else if (tok == '(' || tok == '[' || tok == '{') {
            state = 1;
            depth = 1;
        } else if (is_operator(tok)) {
            state = 0;
        } else if (state == 2) {
            rhs_end = previous_end;
            break;
        } else {
            state = 2;
        }
        previous_end = (int)(q - line.c_str());
        q = get_next_token(q);
    }
    std::string written(op, strlen(op) - 1);
    return line.substr(0, end + 1) + " = " + line.substr(start, end + 1 - start) + " " + written +
           " (" + line.substr(rhs, rhs_end - rhs) + ") " + line.substr(rhs_end);
}

std::string passes(std::string line)
{
    std::string mask = marks(line);
    for (int pass = 0; pass < 100000 && line.size() < 0x10000; pass++) {
        int bang = find(line, mask, "!=");
        if (bang >= 0)
            line[bang] = '~';
        bool rewritten = false;
        for (const char *op : ops) {
            int p = find(line, mask, op);
            if (p < 0)
                continue;
            if (p > 0) {
                line = rewrite(line, p, op);
                mask = marks(line);
                rewritten = true;
            }
            break;
        }
        if (!rewritten && bang < 0)
            break;
    }
    return line;
}

} // namespace slow

TEST(PreprocessFuzz, SameAsTheSlowPasses)
{
    const char *parts[] = {"x",        "a.b", "t[i]", "[",     "]",   "(",     ")",      "1",
                           "-1",       "+=",  "-=",   "*=",    "..=", "^^=",   ">>>=",   "!=",
                           "==",       "=",   "+",    "..",    "and", "\"s\"", "\"+=\"", "'!='",
                           "[[a+=b]]", "[[",  "]]",   "\"[\"", "'",   ",",     "\x80",   "#"};
    std::mt19937 rng(7);
    std::vector<char> out(0x40000);
    const int n = (int)(sizeof parts / sizeof parts[0]);
    for (int round = 0; round < 3000; round++) {
        std::string line;
        int length = 1 + (int)(rng() % 24);
        for (int i = 0; i < length; i++) {
            if (i)
                line += rng() % 3 ? " " : "";
            line += parts[rng() % n];
        }
        std::string expected = slow::passes(line);
        if (expected.size() >= 0x10000)
            continue;
        ASSERT_EQ(zorbel_preprocess(line.c_str(), out.data(), out.size()), ZORBEL_PREPROCESS_OK)
            << line;
        EXPECT_EQ(std::string(out.data()), expected) << line;
    }
}
