// A cart run without the shell: code in tab 0, run_cart, then frames of
// pending actions and one run_slice each; the console read back as text.
#ifndef harness_h
#define harness_h

#include <string>
#include <vector>

#include <gtest/gtest.h>

struct lua_State;

struct printed_line {
    std::string text;
    int colour;
};

class RunHarness : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Tab i's code (the other tabs keep theirs).
    void set_tab(int i, const std::string &code);
    // A run as the shell starts one (pending action 1): the tabs into the
    // loaded cart, then run_cart.
    void start();
    // One host frame: any reset glitch ended, the pending actions, then one
    // slice.
    void frame();
    void frames(int n);

    // Console lines since the last call.
    std::vector<printed_line> take_printed();
    std::vector<std::string> printed_texts();

    // A global of the cart's state as a number (integer part), or the
    // fallback when it is no number.
    int global_int(const char *name, int fallback = -1);
    std::string global_string(const char *name);
    int peek(int address);
    // The host clock in milliseconds.
    void set_time(unsigned ms);

  public:
    // Every console line since the last take_printed.
    static std::vector<printed_line> printed;
};

#endif
