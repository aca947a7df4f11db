/*
** A state built through the native interface alone, with a handful of
** natives the call, error, debug and auxiliary tests share.
*/
#ifndef test_api_support_h
#define test_api_support_h

#include <gtest/gtest.h>

#include <string>

#include "lauxlib.h"
#include "lbudget.h"
#include "lua.h"

/*
** Natives every program has:
**   setmt(t, mt)           sets a metatable, returns t
**   raise(v)               raises v as it is
**   fail(msg)              luaL_error(msg): the position comes first
**   pcall(f, ...)          true and f's results, or false and the error; f may yield
**   traceback([msg])       luaL_traceback of the running thread from level 1
**   cocreate(f), coresume(co, ...), costatus(co), yield(...), interrupted(co)
**   flip()                 asks for a superyield
**   checkint(v), checkopt(s) run luaL_checkinteger, luaL_checkoption on argument 1
*/
void zbt_open_natives(lua_State *L);

class ScriptTest : public ::testing::Test
{
  protected:
    lua_State *L = nullptr;
    void SetUp() override;
    void TearDown() override;
    /* runs src on the main thread; "" or the error as text. The results stay
       on the stack. */
    std::string run(const std::string &src);
    /* loads src as the body of a new thread, anchored in the registry */
    lua_State *thread(const std::string &src);
    /* the values on the stack from index from on, as "a,b,c" */
    std::string values(int from = 1);
};

#endif
