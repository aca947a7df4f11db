/*
** The compiler emits what the stock Lua 5.2 compiler emits for standard
** syntax: same instructions, operands, lines, constants, locals and upvalues.
** Cycle counts depend on it. The stock "luac5.2" is the oracle; opcode names
** are compared, so the console's opcodes between POW and UNM do not shift
** anything.
*/
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "lstate.h"
#include "test_code_support.h"
#include "test_files.h"

namespace
{

/* the first line where two texts differ, with a little context */
std::string first_difference(const std::string &a, const std::string &b)
{
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    int n = 0;
    while (true) {
        bool ga = (bool)std::getline(ia, la);
        bool gb = (bool)std::getline(ib, lb);
        n++;
        if (!ga && !gb)
            return "";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(n) + ":\n  ours:  " + (ga ? la : "<end>") +
                   "\n  luac:  " + (gb ? lb : "<end>");
    }
}

TEST(CodeListing, CorpusMatchesStockCompiler)
{
    std::vector<std::pair<std::string, std::string>> corpus = zbt_corpus();
    ASSERT_GE(corpus.size(), 50u) << "corpus missing from " << zbt_corpus_dir();
    bool available = false;
    zbt_luac_listing(zbt_corpus_dir() + "/" + corpus[0].first, &available);
    if (!available)
        GTEST_SKIP() << "luac5.2 is not installed (scripts/deps.sh installs lua5.2)";
    lua_State *L = zbt_newstate();
    ASSERT_NE(L, nullptr);
    for (const auto &named : corpus) {
        const std::string &name = named.first;
        SCOPED_TRACE(name);
        std::string path = zbt_corpus_dir() + "/" + name;
        std::string err;
        Proto *p = zbt_compile(L, named.second, "@" + name, &err);
        ASSERT_NE(p, nullptr) << err;
        std::string ours = zbt_normalise_listing(zbt_listing(p));
        L->top--;
        std::string theirs = zbt_normalise_listing(zbt_luac_listing(path, &available));
        EXPECT_EQ(ours, theirs) << first_difference(ours, theirs) << "\n\nours:\n" << ours;
    }
    zbt_closestate(L);
}

/* generated programs too large to keep: constants beyond the reach of LOADK,
   and more SETLIST batches than its C operand holds */
TEST(CodeListing, LargeProgramsMatchStockCompiler)
{
    std::string many_constants = "local t = {";
    for (int i = 0; i < 262150; i++)
        many_constants += "'k" + std::to_string(i) + "',";
    many_constants += "}";
    std::string many_items = "local t = {";
    for (int i = 0; i < 26000; i++)
        many_items += std::to_string(i % 100) + ",";
    many_items += "}";
    lua_State *L = zbt_newstate();
    ASSERT_NE(L, nullptr);
    for (const std::string &src : {many_constants, many_items}) {
        TempFile file(src);
        bool available = false;
        std::string theirs = zbt_luac_listing(file.path(), &available);
        if (!available)
            GTEST_SKIP() << "luac5.2 is not installed (scripts/deps.sh installs lua5.2)";
        std::string err;
        Proto *p = zbt_compile(L, src, "@listing_large.lua", &err);
        ASSERT_NE(p, nullptr) << err;
        std::string ours = zbt_normalise_listing(zbt_listing(p));
        L->top--;
        theirs = zbt_normalise_listing(theirs);
        EXPECT_TRUE(ours == theirs) << first_difference(ours, theirs);
    }
    zbt_closestate(L);
}

} // namespace
