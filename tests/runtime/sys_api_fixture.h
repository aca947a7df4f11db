// A running cart with the system functions' hooks recorded and a root
// folder and per-user folder of its own under /tmp.
#ifndef sys_api_fixture_h
#define sys_api_fixture_h

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "lua.h"
#include "test_files.h"
#include "vemo_config.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

// What the hooks were asked to do, in order, as text.
struct hook_record {
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    // answers
    int load_result = 1;
    int menu_rows = 0;
    int cart_data_saves = 0;
    std::string folder; // the cstore folder, ending in '/'
};

extern hook_record hooks;

class SysApi : public RunHarness
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a cart whose line i sets global ri to the text of expressions[i]
    // (each must give a string); returns the texts. An error of the cart
    // fails the test. before_frame runs between the start and the frame
    // (a run clears the machine's per-run fields).
    std::vector<std::string> eval(const std::vector<std::string> &expressions,
                                  const std::string &prelude = "",
                                  const std::function<void()> &before_frame = nullptr);
    // Runs code for one frame; returns the console lines printed.
    std::vector<printed_line> run_code(const std::string &code, int frames = 1);
    // Calls a handler on the command thread with numeric arguments; the
    // cycles it charged.
    int cost_of(lua_CFunction handler, const std::vector<int> &args);

    std::string path(const std::string &name) const
    {
        return root + name;
    }

    // The frames eval runs: more when the cart's code flips or spends a
    // frame's budget.
    int eval_frames = 1;
    // The console lines of the last eval.
    std::vector<std::string> last_printed;
    TempDir temp;
    std::string top; // the temporary folder
    std::string root;
    std::string saved_home;
};

#endif
