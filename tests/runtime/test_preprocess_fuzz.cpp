// Random source text through the preprocessor: it must finish, stay inside
// its buffers (the sanitizers watch), refuse only by its result, keep the
// number of lines of what it accepts and leave nothing for a second run to
// rewrite; random shorthand must become its plain form, which the engine
// reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lauxlib.h"
#include "lua.h"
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

// Cart lines made of the shorthand the preprocessor rewrites, each built
// with the plain form it must become: compound assignments to names, fields
// and indexed targets, "!=", "?" lines and one-line if and while, with
// operands that hold brackets, calls and strings that look like operators.
// The plain form follows from the rules of the shorthand alone: a statement
// "t op= e" becomes "t = t op ( e) " with the blanks after the operator kept,
// "!=" outside strings becomes "~=", and a line "if (c) s" becomes
// "if (c) then s end " (while: " do ").
namespace model
{

struct text {
    std::string source, plain;
    void add(const std::string &s)
    {
        add(s, s);
    }
    void add(const std::string &s, const std::string &p)
    {
        source += s;
        plain += p;
    }
    void add(const text &t)
    {
        add(t.source, t.plain);
    }
};

struct maker {
    std::mt19937 rng;
    explicit maker(unsigned seed) : rng(seed) {}

    int pick(int n)
    {
        return (int)(rng() % (unsigned)n);
    }
    template <size_t N> const char *one_of(const char *const (&options)[N])
    {
        return options[pick((int)N)];
    }
    std::string blanks(int most)
    {
        return std::string(pick(most + 1), ' ');
    }

    std::string name()
    {
        static const char *const names[] = {"x", "_v", "a1", "score", "\x80z", "t_2"};
        return one_of(names);
    }

    // Never changed, wherever it stands.
    std::string operand()
    {
        static const char *const operands[] = {
            "1",      "0x1f",         "y",      "t[k]", "f(a, b)", "(p - q)",  "#s",
            "-1",     "o:m(1)",       "\"+=\"", "'!='", "nil",     "[[a-=b]]", "not z",
            "{1, 2}", "\"if (x) y\"", "g()[i]", "true", "\")\"",   "a.b.c"};
        return one_of(operands);
    }

    // An expression; "!=" between its operands becomes "~=".
    text expression()
    {
        static const char *const binary[] = {
            "+",  "-", "*", "/",  "..", "==", "!=", "<=", ">=",  "and",
            "or", "%", "^", "~=", "&",  "|",  "<<", ">>", ">>>", "\\"};
        text e;
        e.add(operand());
        for (int n = pick(3); n > 0; n--) {
            std::string op = one_of(binary);
            e.add(" " + op + " ", op == "!=" ? " ~= " : " " + op + " ");
            e.add(operand());
        }
        return e;
    }

    text target()
    {
        static const char *const indexes[] = {"i",      "i+1",     "t[j]",  "\"k\"",
                                              "\"+=\"", "b[1][2]", "i != 1"};
        text t;
        t.add(name());
        for (int n = pick(3); n > 0; n--) {
            if (pick(2)) {
                t.add("." + name());
                continue;
            }
            std::string index = one_of(indexes);
            t.add("[" + index + "]", "[" + (index == "i != 1" ? "i ~= 1" : index) + "]");
        }
        return t;
    }

    text statement()
    {
        static const char *const compound[] = {
            "+=",  "-=",   "*=",   "/=",  "%=",   "\\=", "&=", "|=",
            "^^=", "<<>=", ">><=", "<<=", ">>>=", ">>=", "^=", "..="};
        text s;
        switch (pick(4)) {
        case 0: // a call, left as it is
            s.add(name() + "(");
            s.add(expression());
            s.add(")");
            return s;
        case 1: { // a plain assignment
            s.add(target());
            s.add(" = ");
            s.add(expression());
            return s;
        }
        default: {
            text t = target(), e = expression();
            std::string op = one_of(compound), after = blanks(2);
            s.source = t.source + blanks(2) + op + after + e.source;
            s.plain = t.plain + " = " + t.plain + " " + op.substr(0, op.size() - 1) + " (" + after +
                      e.plain + ") ";
            return s;
        }
        }
    }

    // Statements, each after at least one blank.
    text statements()
    {
        text s;
        for (int n = 1 + pick(3); n > 0; n--) {
            s.add(" " + blanks(1));
            s.add(statement());
        }
        return s;
    }

    // One line without its line break; *breaks gets the line breaks a block
    // comment at its end holds.
    text line(int *breaks)
    {
        text l;
        l.add(blanks(2));
        switch (pick(5)) {
        case 0: {
            l.source += "? ";
            text e = expression();
            l.source += e.source;
            l.plain += "print( " + e.plain + ")";
            break;
        }
        case 1:
        case 2: {
            const char *keyword = pick(2) ? "if" : "while";
            text condition = expression(), body = statements();
            l.add(std::string(keyword) + blanks(1) + "(");
            l.add(condition);
            l.add(")");
            l.source += body.source;
            l.plain += std::string(*keyword == 'i' ? " then " : " do ") + body.plain + " end ";
            break;
        }
        default: {
            text body = statements();
            l.source += body.source.substr(1);
            l.plain += body.plain.substr(1);
        }
        }
        *breaks = 0;
        switch (pick(4)) {
        case 0:
            l.source += blanks(1) + " -- note += 1";
            break;
        case 1:
            *breaks = 1 + pick(2);
            l.source += " --[[ x != y";
            for (int i = 0; i < *breaks; i++)
                l.source += "\nz += 1";
            l.source += " ]]";
            break;
        }
        return l;
    }

    text program()
    {
        text p;
        for (int n = 1 + pick(3); n > 0; n--) {
            int breaks;
            text l = line(&breaks);
            p.add(l);
            p.plain += std::string(breaks, '\n');
            if (n > 1)
                p.add("\n");
        }
        return p;
    }
};

} // namespace model

std::string without_line_end_blanks(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void check_plain_form(lua_State *L, const model::text &p)
{
    static std::vector<char> out(0x40000), again(0x40000);
    ASSERT_EQ(zorbel_preprocess(p.source.c_str(), out.data(), out.size()), ZORBEL_PREPROCESS_OK)
        << p.source;
    ASSERT_EQ(std::string(out.data()), p.plain) << p.source;
    // nothing is left to rewrite: a second run only drops the blanks that end
    // a line, which no token follows
    ASSERT_EQ(zorbel_preprocess(out.data(), again.data(), again.size()), ZORBEL_PREPROCESS_OK);
    EXPECT_EQ(std::string(again.data()), without_line_end_blanks(out.data())) << p.source;
    // and the engine reads the result
    EXPECT_EQ(luaL_loadbuffer(L, out.data(), strlen(out.data()), "=line"), LUA_OK)
        << p.source << "\n"
        << lua_tostring(L, -1);
    lua_settop(L, 0);
}

TEST(PreprocessFuzz, ShorthandBecomesItsPlainForm)
{
    model::maker make(7);
    lua_State *L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    for (int round = 0; round < 3000 && !::testing::Test::HasFatalFailure(); round++)
        check_plain_form(L, make.program());
    lua_close(L);
}

// Lines of loose pieces, brackets and strings unbalanced as they come: what
// the preprocessor makes of them is left alone by a second run.
TEST(PreprocessFuzz, RandomLinesAreRewrittenOnce)
{
    const char *parts[] = {"x",        "a.b", "t[i]",  "[",     "]",   "(",     ")",      "1",
                           "-1",       "+=",  "-=",    "*=",    "..=", "^^=",   ">>>=",   "!=",
                           "==",       "=",   "+",     "..",    "and", "\"s\"", "\"+=\"", "'!='",
                           "[[a+=b]]", "[[",  "]]",    "\"[\"", "'",   ",",     "\x80",   "#",
                           "if",       "(c)", "while", "then",  "do",  "?",     "f(a)",   "{"};
    std::mt19937 rng(7);
    std::vector<char> out(0x40000), again(0x40000);
    const int n = (int)(sizeof parts / sizeof parts[0]);
    for (int round = 0; round < 3000; round++) {
        std::string line;
        int length = 1 + (int)(rng() % 24);
        for (int i = 0; i < length; i++) {
            if (i)
                line += rng() % 3 ? " " : "";
            line += parts[rng() % n];
        }
        ASSERT_EQ(zorbel_preprocess(line.c_str(), out.data(), out.size()), ZORBEL_PREPROCESS_OK)
            << line;
        ASSERT_EQ(zorbel_preprocess(out.data(), again.data(), again.size()), ZORBEL_PREPROCESS_OK)
            << line;
        // (blanks that end the line stay only inside a string left open)
        std::string second = again.data();
        EXPECT_TRUE(second == out.data() || second == without_line_end_blanks(out.data()))
            << line << "\n  became " << out.data() << "\n  then " << second;
    }
}

} // namespace
