/*
** Test support for the engine's library functions: a state with them
** registered under their console names, and evaluation of snippets to text.
*/
#ifndef test_lib_support_h
#define test_lib_support_h

#include <string>

#include "lua.h"

class LibState
{
  public:
    LibState();
    /* a state on the given allocator instead of the engine's pool */
    LibState(lua_Alloc f, void *ud);
    ~LibState();
    lua_State *L;
    /* runs src (a chunk) protected; its results as text joined by ",", or
       "error: " and the message */
    std::string run(const std::string &src);
    /* run("return " + expr) */
    std::string eval(const std::string &expr)
    {
        return run("return " + expr);
    }
};

#endif
