/*
** Test support for running programs: globals, a few native helpers, running
** on the main thread and as a resumable thread under the CPU budget.
*/
#ifndef test_vm_support_h
#define test_vm_support_h

#include <string>
#include <vector>

#include "lobject.h"
#include "test_code_support.h"

/* what rec(...) saw, one text per argument: "n:<raw>", "s:<text>", "b:1", "nil", ... */
extern std::vector<std::string> zbt_recorded;

/* the header script's coroutine wrapper as a local "coresume", testing the
   mark of the thread it resumed; put in front of a program */
extern const char *const zbt_coresume_wrapper;

/* the text rec() gives a value */
std::string zbt_describe(const TValue *o);

/*
** Natives every test program has: rec(...), setmt(t, mt), cocreate(f),
** coresume_raw(co, ...) (true and the values, or false and the error),
** costatus(co), interrupted(co), yield(...), flip() (a superyield) and
** callnoyield(f) (a call that may not yield).
*/
class VmTest : public CompilerTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    Table *globals();
    void set_global(const char *name, const TValue *v);
    void set_number(const char *name, lua_Number n);
    void set_native(const char *name, lua_CFunction f);
    const TValue *global(const char *name);
    /* a global as rec() would describe it */
    std::string get(const char *name);

    /* compiles src with the globals as _ENV and pushes its closure; "" or the error */
    std::string load(const std::string &src);
    /* loads and runs src on the main thread, protected; "" or the error */
    std::string run(const std::string &src);
    /* a new thread (anchored on the main stack) holding src's closure, ready to resume */
    lua_State *thread(const std::string &src);
    /* runs src as a thread with slice budget k, resuming after each budget
       yield; gives r and the recorded values, *total the cycles and *slices
       the resumes */
    std::string run_sliced(const std::string &src, int32_t k, int64_t *total, int *slices);
};

#endif
