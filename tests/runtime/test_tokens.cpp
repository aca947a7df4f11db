/*
 * Tests the tokenizer through its shared state. get_first_token and get_next_token move a text
 * pointer forward and leave the current token's code in the global tok and its text in ident, and
 * most tests compare those results against tables. The API name list and the keyword hash table
 * are also global, so tests that add names end by calling init_api_function_names, and later tests
 * then see those words as plain names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zorbel_api.h"
#include "zorbel_tokens.h"

namespace
{

// Collects each (code, text) pair until tok becomes TOK_EOF, so the end token itself is never
// listed; "" gives an empty vector.
std::vector<std::pair<int, std::string>> scan(const char *text)
{
    std::vector<std::pair<int, std::string>> out;
    const char *p = get_first_token(text);
    // tok and ident are read after each call, before the next call overwrites them.
    while (tok != TOK_EOF) {
        out.push_back({tok, ident});
        p = get_next_token(p);
    }
    return out;
}

// Comments, line breaks and closing punctuation are not counted. For example, "x = ~1" counts x, =
// and ~, because a number after "~" is free, which gives 3; "a += 1 b >>>= 2" gives 6.
TEST(Tokens, CountsTable)
{
    struct {
        const char *text;
        int count;
    } cases[] = {
        {"x = a + 1", 5},
        {"print(\"hi\")", 3},
        {"local t = {1, 2}", 5},
        {"if x then y() end", 5},
        {"-- x\n\n", 0},
        {"--[[ one\ntwo\nthree ]] x", 1},
        {"a.b:c(d)", 5},
        {"x = ~1", 3},
        {"#include foo.lua\nx=1", 3},
        {"a += 1 b >>>= 2", 6},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_tokens(c.text), c.count) << c.text;
}

// A minus sign joins the number only after an operator, an opening bracket or a keyword: "a-1"
// gives three tokens, while "(-1)" keeps -1 as one token. Capital hex digits and exponents are not
// part of the number.
TEST(Tokens, ScansTable)
{
    struct {
        const char *text;
        std::vector<std::pair<int, std::string>> tokens;
    } cases[] = {
        {"a-1", {{TOK_NAME, "a"}, {'-', "-"}, {TOK_NUMBER, "1"}}},
        {"(-1)", {{'(', "("}, {TOK_NUMBER, "-1"}, {')', ")"}}},
        {"x=-.5", {{TOK_NAME, "x"}, {'=', "="}, {TOK_NUMBER, "-.5"}}},
        {"return -2", {{TOK_RETURN, "return"}, {TOK_NUMBER, "-2"}}},
        {"obj.end", {{TOK_NAME, "obj"}, {'.', "."}, {TOK_NAME, "end"}}},
        {"a:then", {{TOK_NAME, "a"}, {':', ":"}, {TOK_NAME, "then"}}},
        {"0xFF", {{TOK_NUMBER, "0x"}, {TOK_NAME, "FF"}}},
        {"0xff.8 0b101", {{TOK_NUMBER, "0xff.8"}, {TOK_NUMBER, "0b101"}}},
        {"1e5", {{TOK_NUMBER, "1"}, {TOK_NAME, "e5"}}},
        {"'a\\'b' \"c", {{TOK_STRING, "'a\\'b'"}, {TOK_STRING, "\"c"}}},
        {"\"open\nx", {{TOK_STRING, "\"open"}, {TOK_NEWLINE, "\n"}, {TOK_NAME, "x"}}},
        {"[[a[[b]]c]]d", {{TOK_STRING, "[[a[[b]]c]]"}, {TOK_NAME, "d"}}},
        {"[[open", {{TOK_STRING, "[[open"}}},
        {"--[[open\nx", {{TOK_COMMENT, "--[[open"}, {TOK_NEWLINE, "\n"}, {TOK_NAME, "x"}}},
        {"// c\ny", {{TOK_COMMENT, "// c"}, {TOK_NEWLINE, "\n"}, {TOK_NAME, "y"}}},
        {"... .. ..= .",
         {{TOK_DOTS, "..."}, {TOK_CONCAT, ".."}, {TOK_CONCAT, ".."}, {'=', "="}, {'.', "."}}},
        {"!= ~= <= >= ==",
         {{TOK_NE, "!="}, {TOK_NE, "~="}, {TOK_LE, "<="}, {TOK_GE, ">="}, {TOK_EQ, "=="}}},
        {">>>= >>> >>< >> <<> << ^^ ^^= <<= >>=",
         {{TOK_COMPOUND, ">>>="},
          {TOK_LSHR, ">>>"},
          {TOK_ROTR, ">><"},
          {TOK_SHR, ">>"},
          {TOK_ROTL, "<<>"},
          {TOK_SHL, "<<"},
          {TOK_XOR, "^^"},
          {TOK_COMPOUND, "^^="},
          {TOK_COMPOUND, "<<="},
          {TOK_COMPOUND, ">>="}}},
        {"\\= ^=", {{'\\', "\\"}, {'=', "="}, {'^', "^"}, {'=', "="}}},
        {"true nil all pairs",
         {{TOK_CONSTANT, "true"}, {TOK_CONSTANT, "nil"}, {TOK_API, "all"}, {TOK_API, "pairs"}}},
        {"\x80\x81_1 \x1e", {{TOK_NAME, "\x80\x81_1"}, {TOK_NAME, "\x1e"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

TEST(Tokens, LastTokenSkipsLineBreaksAndComments)
{
    // The comment and line break between "=" and "-1" must not count as the previous token;
    // otherwise the minus could not join the number.
    const char *p = get_first_token("x = -- c\n-1");
    while (tok != TOK_NUMBER && tok != TOK_EOF)
        p = get_next_token(p);
    EXPECT_STREQ(ident, "-1");
    EXPECT_EQ(get_last_token(), '=');
}

TEST(Tokens, ApiNamesFollowTheList)
{
    // Clears the list first, so only the names added here are treated as API names.
    init_api_function_names();
    add_api_function_name("flip");
    add_api_function_name("camera");
    EXPECT_EQ(scan("flip camera cls"),
              (std::vector<std::pair<int, std::string>>{
                  {TOK_API, "flip"}, {TOK_API, "camera"}, {TOK_NAME, "cls"}}));
    init_api_function_names();
    EXPECT_EQ(scan("flip")[0].first, TOK_NAME);
}

TEST(Tokens, ApiNameInATakenSlotEndsTheApiNames)
{
    // "browse" hashes to the slot of the keyword "local": the names after it
    // stay plain names
    init_api_function_names();
    for (const char *name : {"flip", "browse", "pset"})
        add_api_function_name(name);
    // Rebuilding the table with the usual seed enters the listed API names beside the keywords.
    init_keyword_hash_table(keyword_hash_start_index);
    EXPECT_EQ(keyword_hash_lookup("flip"), TOK_API);
    EXPECT_EQ(keyword_hash_lookup("local"), TOK_LOCAL);
    EXPECT_EQ(keyword_hash_lookup("browse"), 0);
    EXPECT_EQ(keyword_hash_lookup("pset"), 0);
    // "local" keeps its keyword code even though "browse" tried to take its slot.
    EXPECT_EQ(scan("browse local")[1].first, TOK_LOCAL);
    init_api_function_names();
}

TEST(Tokens, LongTokenIsCut)
{
    // 70000 characters is far more than ident holds; the text is cut to ZORBEL_IDENT_SIZE - 1
    // characters plus the terminator, and the token is still a string.
    std::string text = "\"" + std::string(70000, 'a') + "\"";
    get_first_token(text.c_str());
    EXPECT_EQ(tok, TOK_STRING);
    EXPECT_EQ(strlen(ident), (size_t)ZORBEL_IDENT_SIZE - 1);
}

TEST(Tokens, MultilineEnd)
{
    const char *text = "a[[b]]c]]d";
    // Scanning from "a", the inner "[[" raises the depth and the first "]]" lowers it again, so
    // the "]]" after c closes the string and the returned pointer is just past it, at d (offset
    // 9).
    EXPECT_EQ(find_multiline_end(text), text + 9);
    EXPECT_EQ(find_multiline_end("no close"), nullptr);
}

} // namespace
