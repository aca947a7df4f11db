/*
** Test support for the compiler: compiling text into a prototype, listing a
** prototype in the shape of "luac -l -l", normalising listings so that ours
** and the stock compiler's can be compared, and running the stock compiler.
*/
#ifndef test_code_support_h
#define test_code_support_h

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lobject.h"

/* a state for compiler tests, with the default script allocator */
lua_State *zbt_newstate();
void zbt_closestate(lua_State *L);

/*
** Compiles text in a protected run. On success returns the main prototype
** and leaves its closure on the stack; on failure returns null, leaves
** nothing on the stack and puts the message into *err.
*/
Proto *zbt_compile(lua_State *L, const std::string &text, const std::string &chunkname,
                   std::string *err);

/* the text of a prototype and its nested ones, shaped as "luac -l -l" prints it */
std::string zbt_listing(const Proto *p);

/* only the instructions of one prototype: "OPNAME a b c" per line, and
   constants as their text, for golden listings */
std::string zbt_code(const Proto *p);

/*
** A listing without what may differ legitimately: addresses, chunk names,
** the comments after the operands, and number constants (shown as the raw
** 16.16 word the number reader gives for them).
*/
std::string zbt_normalise_listing(const std::string &listing);

/* the output of "luac5.2 -l -l -p file", or an empty text when it cannot run */
std::string zbt_luac_listing(const std::string &path, bool *available);

/* the directory of the standard-syntax corpus, and its programs (name, text) */
std::string zbt_corpus_dir();
std::vector<std::pair<std::string, std::string>> zbt_corpus();

/* a fixture with a fresh state for each test */
class CompilerTest : public ::testing::Test
{
  protected:
    lua_State *L = nullptr;
    void SetUp() override
    {
        L = zbt_newstate();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        zbt_closestate(L);
    }
};

#endif
