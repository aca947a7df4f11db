// What the tokenizer's codes mean beyond the scan: which tokens the count
// leaves out, the editor colour of each kind, and names added to the keyword
// table one at a time.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "zorbel_api.h"
#include "zorbel_tokens.h"

namespace
{

TEST(TokenClasses, FreeTokensAreTheOnesTheCountLeavesOut)
{
    struct {
        int code, previous;
        int free;
    } cases[] = {
        {TOK_EOF, 0, 1},
        {TOK_NEWLINE, TOK_NAME, 1},
        {TOK_COMMENT, 0, 1},
        {TOK_INCLUDE, 0, 1},
        {TOK_END, ')', 1},
        {TOK_LOCAL, 0, 1},
        {')', TOK_NAME, 1},
        {']', TOK_NUMBER, 1},
        {'}', 0, 1},
        {',', TOK_NAME, 1},
        {'.', TOK_NAME, 1},
        {':', TOK_NAME, 1},
        {';', 0, 1},
        // a number counts unless it follows "~"
        {TOK_NUMBER, '~', 1},
        {TOK_NUMBER, '=', 0},
        {TOK_NUMBER, 0, 0},
        {TOK_NAME, '~', 0},
        {'~', TOK_NAME, 0},
        {'(', TOK_NAME, 0},
        {'[', TOK_NAME, 0},
        {'{', 0, 0},
        {TOK_CONCAT, TOK_NAME, 0},
        {TOK_DOTS, 0, 0},
        {TOK_FUNCTION, 0, 0},
        {TOK_STRING, '~', 0},
        {TOK_API, 0, 0},
        {TOK_CONSTANT, 0, 0},
        {'-', TOK_NAME, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_free_token(c.code, c.previous), c.free) << c.code << " after " << c.previous;
}

TEST(TokenClasses, EachKindOfTokenHasItsEditorColour)
{
    struct {
        const char *text;
        int colour;
    } cases[] = {
        // keywords and the word operators
        {"function", 14},
        {"end", 14},
        {"elseif", 14},
        {"break", 14},
        {"local", 14},
        {"in", 14},
        {"not", 14},
        {"and", 14},
        {"or", 14},
        // the API and the list functions
        {"print", 11},
        {"pairs", 11},
        {"add", 11},
        {"-- note", 13},
        {"// note", 13},
        {"--[[ one\ntwo ]]", 13},
        {"\"text\"", 12},
        {"[[long]]", 12},
        {"12.5", 12},
        {"0x1f", 12},
        {"true", 12},
        {"nil", 12},
        {"#include other.lua", 9},
        // operators and single characters
        {"+", 7},
        {"<=", 7},
        {"!=", 7},
        {"..", 7},
        {"...", 7},
        {"+=", 7},
        {">>>=", 7},
        {"^^", 7},
        {"(", 7},
        {"@", 7},
        // other names, line breaks and the end of the text
        {"player", 6},
        {"\n", 6},
        {"", 6},
    };
    init_api_function_names();
    add_api_function_name("print");
    for (const auto &c : cases) {
        get_first_token(c.text);
        EXPECT_EQ(get_token_color(), c.colour) << c.text << " scanned as " << get_token();
    }
    // a word after "." is a plain name, whatever keyword it spells
    const char *p = get_first_token("obj.end");
    get_next_token(get_next_token(p));
    EXPECT_EQ(get_token(), TOK_NAME);
    EXPECT_EQ(get_token_color(), 6);
    init_api_function_names();
}

// The slot of a name in the keyword table, for the table's own seed.
int slot_of(const std::string &name)
{
    int h = keyword_hash_start_index;
    for (unsigned char c : name)
        h = ((c * h) & 0x1fff) ^ 0x1c62;
    return h;
}

// A name of length letters (from "a"-"z") in the slot of taken, or "".
std::string name_in_slot_of(const std::string &taken, size_t length, const std::string &prefix)
{
    std::string name = prefix + std::string(length, 'a');
    const int want = slot_of(taken);
    for (int i = 0; i < 26 * 26 * 26; i++) {
        name[prefix.size()] = (char)('a' + i % 26);
        if (length > 1)
            name[prefix.size() + 1] = (char)('a' + i / 26 % 26);
        if (length > 2)
            name[prefix.size() + 2] = (char)('a' + i / 676);
        if (name != taken && slot_of(name) == want)
            return name;
    }
    return "";
}

class KeywordTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        init_keyword_hash_table(keyword_hash_start_index);
    }
    // The next test starts from the table as it is built.
    void TearDown() override
    {
        init_keyword_hash_table(keyword_hash_start_index);
    }
};

TEST_F(KeywordTable, AddedNamesAreFoundAndLongOnesIgnored)
{
    struct {
        std::string name;
        int code;
        int found;
    } cases[] = {
        {"zorbelword", TOK_API, TOK_API},
        {"fifteen_chars_x", TOK_CONSTANT, TOK_CONSTANT},
        {"sixteen_chars_xx", TOK_API, 0},
        // a name already there takes the new code
        {"zorbelword", TOK_CONSTANT, TOK_CONSTANT},
    };
    for (const auto &c : cases) {
        add_to_keyword_hash_table(c.name.c_str(), c.code);
        EXPECT_EQ(keyword_hash_lookup(c.name.c_str()), c.found) << c.name;
    }
    // a long name is not even hashed into a slot a keyword holds
    std::string long_name = name_in_slot_of("function", 3, "abcdefghijklmn");
    ASSERT_EQ(long_name.size(), 17u);
    add_to_keyword_hash_table(long_name.c_str(), TOK_API);
    EXPECT_EQ(keyword_hash_lookup("function"), TOK_FUNCTION);
    EXPECT_EQ(keyword_hash_lookup("end"), TOK_END);
}

TEST_F(KeywordTable, ANameInATakenSlotEndsTheProgramNamingBoth)
{
    std::string name = name_in_slot_of("function", 3, "");
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(keyword_hash_lookup(name.c_str()), 0);
    GTEST_FLAG_SET(death_test_style, "fast");
    // the message goes to standard output; the check reads standard error
    EXPECT_EXIT(
        {
            dup2(2, 1);
            add_to_keyword_hash_table(name.c_str(), TOK_API);
        },
        ::testing::ExitedWithCode(1), "keyword hash collision: " + name + " function");
}

} // namespace
