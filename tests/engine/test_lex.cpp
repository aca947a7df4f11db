/*
** The lexer: the console's operator tokens, name bytes, numerals through the
** fixed-point reader, strings, line counting and the texts of its errors.
*/
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ldo.h"
#include "lfunc.h"
#include "llex.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "test_code_support.h"

namespace
{

// One token as f_lex records it: its code, its text, and the lexer's line count read just after
// luaX_next returned it.
struct Tok {
    int token;
    // A numeral's text is the decimal form of its value cast to long, so a fixed-point raw word
    // compares as a plain integer such as 5L << 16.
    std::string text; /* of a name or string; for a numeral its raw word in hex */
    int line;
};

struct LexJob {
    std::string src;
    bool given = false;
    Mbuffer buff;
    std::vector<Tok> toks;
};

// Hands out the whole source as one chunk on the first call, then ends input with size 0 and NULL
// on every later call; an empty source ends input at once.
const char *reader(lua_State *, void *ud, size_t *size)
{
    LexJob *job = static_cast<LexJob *>(ud);
    if (job->given || job->src.empty()) {
        *size = 0;
        return NULL;
    }
    job->given = true;
    *size = job->src.size();
    return job->src.data();
}

// Runs under luaD_pcall. It lexes with a zeroed FuncState whose only set field is h, calling
// luaX_next until TK_EOS and recording each token, the final <eof> included. A lexer error leaves
// through the protected call, and the tokens read before it stay in job->toks.
void f_lex(lua_State *L, void *ud)
{
    LexJob *job = static_cast<LexJob *>(ud);
    ZIO z;
    luaZ_init(L, &z, reader, job);
    FuncState fs;
    memset(&fs, 0, sizeof fs);
    fs.h = luaH_new(L); /* where the lexer anchors its strings */
    // The table and then the source name are pushed so the collector sees them as reachable while
    // lexing; lex drops both by restoring its saved top.
    sethvalue(L, L->top, fs.h);
    incr_top(L);
    TString *source = luaS_new(L, "=t");
    setsvalue2s(L, L->top, source); /* anchored, as a prototype would hold it */
    incr_top(L);
    LexState ls;
    ls.buff = &job->buff;
    ls.dyd = NULL;
    // zgetc reads the first character for the lexer; the name "=t" is why error messages begin
    // "t:1:".
    luaX_setinput(L, &ls, &z, source, zgetc(&z));
    ls.fs = &fs;
    do {
        luaX_next(&ls);
        Tok t{ls.t.token, "", ls.linenumber};
        if (t.token == TK_NAME || t.token == TK_STRING)
            t.text.assign(getstr(ls.t.seminfo.ts), ls.t.seminfo.ts->tsv.len);
        else if (t.token == TK_NUMBER)
            t.text = std::to_string((long)ls.t.seminfo.r);
        job->toks.push_back(t);
    } while (ls.t.token != TK_EOS);
}

class Lex : public CompilerTest
{
  protected:
    /* the tokens of src up to and with <eof>, or the error message in *err */
    std::vector<Tok> lex(const std::string &src, std::string *err = nullptr)
    {
        LexJob job;
        job.src = src;
        luaZ_initbuffer(L, &job.buff);
        // The top is kept as an offset because the stack may be reallocated during the call. On
        // error the message is the top value and must be read before the top is restored.
        ptrdiff_t top = savestack(L, L->top);
        int status = luaD_pcall(L, f_lex, &job, top, L->errfunc);
        luaZ_freebuffer(L, &job.buff);
        if (err)
            *err = status == LUA_OK ? "" : std::string(svalue(L->top - 1));
        L->top = restorestack(L, top);
        return job.toks;
    }
    std::vector<int> codes(const std::string &src)
    {
        std::vector<int> out;
        for (const Tok &t : lex(src))
            out.push_back(t.token);
        return out;
    }
};

const int N = TK_NAME, E = TK_EOS;

// Longest match wins, so "<<>", "><<" and ">>>" beat "<<" and ">>", and "<<=" splits into TK_SHL
// and '='. Bytes with no operator meaning, control bytes included, come back as their own byte
// value.
TEST_F(Lex, ConsoleOperatorsAndSingleCharacters)
{
    struct Case {
        const char *src;
        std::vector<int> tokens;
    } cases[] = {
        {"a<<>b", {N, TK_ROTL, N, E}},
        {"a>><b", {N, TK_ROTR, N, E}},
        {"a>>>b", {N, TK_LSHR, N, E}},
        {"a>>b", {N, TK_SHR, N, E}},
        {"a<<b", {N, TK_SHL, N, E}},
        {"a^^b", {N, TK_BXOR, N, E}},
        {"a^b", {N, '^', N, E}},
        {"a<<=b", {N, TK_SHL, '=', N, E}},
        {"a>>=b", {N, TK_SHR, '=', N, E}},
        {"a~b", {N, '~', N, E}},
        {"a~=b", {N, TK_NE, N, E}},
        {"a<=b>=c<d>e==f=g", {N, TK_LE, N, TK_GE, N, '<', N, '>', N, TK_EQ, N, '=', N, E}},
        {"::a.. ...:.", {TK_DBCOLON, N, TK_CONCAT, TK_DOTS, ':', '.', E}},
        {"@$%&|\\!?", {'@', '$', '%', '&', '|', '\\', '!', '?', E}},
        {"\x01\x7f", {1, 127, E}},
        {"and or not", {TK_AND, TK_OR, TK_NOT, E}},
        {"goto while", {TK_GOTO, TK_WHILE, E}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codes(c.src), c.tokens) << c.src;
    // The NUL byte needs an explicit length, since a C string would end there; it lexes as token
    // 0.
    EXPECT_EQ(codes(std::string("a\0b", 3)), (std::vector<int>{N, 0, N, E}));
}

// High bytes such as 0x80 or 0xff, and 0x1e and 0x1f, count as name bytes. A name is a reserved
// word only when the whole name matches.
TEST_F(Lex, NamesTakeGlyphBytesAndRecordSeparators)
{
    struct Case {
        std::string src;
        std::vector<std::string> names;
    } cases[] = {
        {"\x80\x81 x\xff_9 \x1e\x1f", {"\x80\x81", "x\xff_9", "\x1e\x1f"}},
        {"a\x90", {"a\x90"}}, /* a name that ends the input */
        {"_\x1e"
         "1+b",
         {"_\x1e"
          "1",
          "b"}},
        {"\xe0"
         "end",
         {"\xe0"
          "end"}}, /* not the reserved word */
    };
    for (const Case &c : cases) {
        std::vector<std::string> names;
        for (const Tok &t : lex(c.src)) {
            if (t.token == TK_NAME)
                names.push_back(t.text);
        }
        EXPECT_EQ(names, c.names) << c.src;
    }
}

// A numeral becomes a 16.16 fixed-point word, its value times 65536 truncated: 0.1 gives 6553.6,
// kept as 0x1999. The integer part wraps at 16 bits, so 40000 reads as 40000 - 65536 = -25536.
TEST_F(Lex, NumeralsGoThroughTheFixedPointReader)
{
    struct Case {
        const char *src;
        long raw;
    } cases[] = {
        {"0b101", 5L << 16},      {"0b101.1", 0x58000},
        {"0x10", 16L << 16},      {"0X1F", 31L << 16},
        {"0x1.8", 0x18000},       {"1e3", 1000L << 16},
        {"1e5", -31072L * 65536}, {"40000", -25536L * 65536},
        {".5", 0x8000},           {"5.", 5L << 16},
        {"0.1", 0x1999},          {"3e-1", 0x4ccc},
    };
    for (const Case &c : cases) {
        std::vector<Tok> t = lex(c.src);
        ASSERT_EQ(t.size(), 2u) << c.src;
        EXPECT_EQ(t[0].token, TK_NUMBER) << c.src;
        EXPECT_EQ(t[0].text, std::to_string(c.raw)) << c.src;
    }
}

// \x takes two hex digits, and \ddd takes up to three decimal digits. \z skips the whitespace
// after it, a newline included, and a backslash before a newline keeps the newline. A long string
// drops its first newline, closes only at its own level and turns \r\n into \n.
TEST_F(Lex, Strings)
{
    struct Case {
        std::string src;
        std::string value;
    } cases[] = {
        {"'a\\n\\t\\\\\\\"\\''", "a\n\t\\\"'"},
        {"\"\\a\\b\\f\\r\\v\"", "\a\b\f\r\v"},
        {"'\\x41\\065\\0z'", std::string("AA\0z", 4)},
        {"'a\\z  \n  b'", "ab"},
        {"'a\\\nb'", "a\nb"},
        {"[[\nfirst]]", "first"},
        {"[==[a]]b]=]c]==]", "a]]b]=]c"},
        {"[[a\r\nb]]", "a\nb"},
    };
    for (const Case &c : cases) {
        std::vector<Tok> t = lex(c.src);
        ASSERT_EQ(t.size(), 2u) << c.src;
        EXPECT_EQ(t[0].token, TK_STRING) << c.src;
        EXPECT_EQ(t[0].text, c.value) << c.src;
    }
}

TEST_F(Lex, LineEndsAndComments)
{
    std::vector<Tok> t = lex("a\r\nb\n\rc\n\nd\re --x\nf --[[\n\n]] g --[==[ ]] ]==] h");
    std::vector<std::pair<std::string, int>> seen;
    for (const Tok &x : t) {
        if (x.token == TK_NAME)
            seen.push_back({x.text, x.line});
    }
    std::vector<std::pair<std::string, int>> want = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 5},
                                                     {"e", 6}, {"f", 7}, {"g", 9}, {"h", 9}};
    EXPECT_EQ(seen, want);
}

TEST_F(Lex, ErrorMessages)
{
    struct Case {
        std::string src;
        const char *message;
    } cases[] = {
        {"x = \"\\q\"", "t:1: invalid escape sequence near '\\q'"},
        {"x = \"ab", "t:1: unfinished string near <eof>"},
        {"x = 'a\nb'", "t:1: unfinished string near ''a'"},
        {"x = \"a\\x4g\"", "t:1: hexadecimal digit expected near '\\x4g'"},
        {"x = \"\\xZ\"", "t:1: hexadecimal digit expected near '\\xZ'"},
        {"x = \"\\300\"", "t:1: decimal escape too large near '\\300'"},
        {"x = [==[ ab", "t:1: unfinished long string near <eof>"},
        {"--[[ ab", "t:1: unfinished long comment near <eof>"},
        {"x = [=a", "t:1: invalid long string delimiter near '[='"},
        {"x = 0x1p4", "t:1: malformed number near '0x1p4'"},
        {"x = 3..4", "t:1: malformed number near '3..4'"},
        {"x = 1e", "t:1: malformed number near '1e'"},
        {"x = 0b2", "t:1: malformed number near '0b2'"},
        {"\n\n\n\n\n\n\n\n\n\n\nx = 'a", "t:12: unfinished string near <eof>"},
    };
    for (const Case &c : cases) {
        std::string err;
        lex(c.src, &err);
        EXPECT_EQ(err, c.message) << c.src;
    }
}

TEST_F(Lex, TokenNames)
{
    // Only L is set because luaX_token2str formats its names through that state; restoring the top
    // after each case drops anything it pushed.
    LexState ls;
    ls.L = L;
    struct Case {
        int token;
        std::string name;
    } cases[] = {
        {'+', "'+'"},
        {1, "'\x01'"},
        {TK_END, "'end'"},
        {TK_EQ, "'=='"},
        {TK_DBCOLON, "'::'"},
        {TK_EOS, "<eof>"},
        {TK_NUMBER, "<number>"},
        {TK_NAME, "<name>"},
        {TK_STRING, "<string>"},
        {TK_SHL, "'<<'"},
        {TK_SHR, "'>>'"},
        {TK_LSHR, "'>>>'"},
        {TK_ROTL, "'<<>'"},
        {TK_ROTR, "'>><'"},
        {TK_BXOR, "'^^'"},
    };
    for (const Case &c : cases) {
        StkId top = L->top;
        EXPECT_EQ(luaX_token2str(&ls, c.token), c.name);
        L->top = top;
    }
}

} // namespace
