/*
 * Tests that process_arguments, fed a word list through the ShellTest fixture, sets app, cconfig
 * and machine fields from switches, takes the first plain word as the cart and later plain words
 * as extra words, and returns a count that the tables expect to match the faulty words. Most tests
 * are tables that run_cases walks: reset, capture stderr, scan one word list, compare the returned
 * count, then run the row's check. Other tests also compare the exact stderr text, or call
 * zorbel_arguments_refused after a scan, which must reflect only that scan.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "zorbel_arguments.h"

namespace
{

// One table row: a label for SCOPED_TRACE, the words to scan, the count process_arguments should
// return, and a check run after the scan.
struct SwitchCase {
    const char *what;
    std::vector<std::string> args;
    // Rows expect 0 for a clean scan and 1 for one faulty word; the negative joystick value
    // expects 2.
    int reports;
    std::function<void()> check;
};

} // namespace

class Switches : public ShellTest
{
  protected:
    // set_words stores the words so argc and argv describe them; the result is process_arguments's
    // own return value.
    int run_switches(std::vector<std::string> words)
    {
        set_words(std::move(words));
        return process_arguments(argc(), argv());
    }
    // Each row starts from whatever reset leaves, so a field set by one row cannot make a later
    // row's check pass.
    void run_cases(const std::vector<SwitchCase> &cases, const std::function<void()> &reset)
    {
        for (const SwitchCase &c : cases) {
            SCOPED_TRACE(c.what);
            reset();
            testing::internal::CaptureStderr();
            int reports = run_switches(c.args);
            std::string out = testing::internal::GetCapturedStderr();
            // The captured stderr goes into the failure message, so a wrong count shows what was
            // reported.
            EXPECT_EQ(reports, c.reports) << out;
            c.check();
        }
    }
};

TEST_F(Switches, EachSwitchSetsItsSetting)
{
    // The lambdas copy this pointer and read the machine through it when they run.
    zorbel_machine *m = pstate;
    // Clamping is checked at both ends: gif_len 500 becomes 120, gif_scale 9 becomes 8 and 0
    // becomes 1, volume 300 becomes 256, while gif_len 0 and volume 2 stay as given. A value must
    // be plain digits: a leading blank or a sign makes the word no number, which is reported once
    // and leaves the setting at 0.
    const std::vector<SwitchCase> cases = {
        {"-run", {"-run"}, 0, [] { EXPECT_EQ(app.run_requested, 1); }},
        {"-kiosk",
         {"-kiosk"},
         0,
         [] {
             // -kiosk sets two fields, so both are checked.
             EXPECT_EQ(app.kiosk, 1);
             EXPECT_EQ(app.browse_at_boot, 1);
         }},
        {"-joystick", {"-joystick", "3"}, 0, [] { EXPECT_EQ(app.joystick_index, 3); }},
        {"-gui_theme", {"-gui_theme", "2"}, 0, [] { EXPECT_EQ(app.gui_theme, 2); }},
        {"-screenshot_scale",
         {"-screenshot_scale", "6"},
         0,
         [] { EXPECT_EQ(app.screenshot_scale, 6); }},
        {"-gpio_base", {"-gpio_base", "17"}, 0, [] { EXPECT_EQ(app.gpio_base, 17); }},
        {"-glitch_test", {"-glitch_test", "5"}, 0, [] { EXPECT_EQ(app.glitch_test, 5); }},
        {"-browse_filter", {"-browse_filter", "1"}, 0, [] { EXPECT_EQ(app.content_filter, 1); }},
        {"-accept_future", {"-accept_future", "1"}, 0, [] { EXPECT_EQ(app.accept_future, 1); }},
        {"-tv_frame", {"-tv_frame", "1"}, 0, [] { EXPECT_EQ(app.tv_frame, 1); }},
        {"-displays_x", {"-displays_x", "3"}, 0, [] { EXPECT_EQ(app.displays_x, 3); }},
        {"-displays_y", {"-displays_y", "2"}, 0, [] { EXPECT_EQ(app.displays_y, 2); }},
        {"-gif_reset_mode", {"-gif_reset_mode", "1"}, 0, [] { EXPECT_EQ(app.gif_reset_mode, 1); }},
        {"-gif_len within range", {"-gif_len", "20"}, 0, [] { EXPECT_EQ(app.gif_len, 20); }},
        {"-gif_len above 120", {"-gif_len", "500"}, 0, [] { EXPECT_EQ(app.gif_len, 120); }},
        {"-gif_len 0: no recording", {"-gif_len", "0"}, 0, [] { EXPECT_EQ(app.gif_len, 0); }},
        {"-gif_scale above 8", {"-gif_scale", "9"}, 0, [] { EXPECT_EQ(app.gif_scale, 8); }},
        {"-gif_scale 0", {"-gif_scale", "0"}, 0, [] { EXPECT_EQ(app.gif_scale, 1); }},
        {"-volume above 256", {"-volume", "300"}, 0, [] { EXPECT_EQ(app.volume, 256); }},
        {"-volume below 8",
         {"-volume", "2"},
         0,
         [] {
             EXPECT_EQ(app.volume, 2);
             // A small volume is not raised, and the sound volume follows it.
             EXPECT_EQ(cconfig.sound_volume, 2);
         }},
        {"-volume 0 chooses none",
         {"-volume", "0"},
         0,
         [] {
             EXPECT_EQ(app.volume, 0);
             // Zero picks no volume, so the sound volume is not taken from it and stays at 256.
             EXPECT_EQ(cconfig.sound_volume, 256);
         }},
        {"-volume also sets the sound volume",
         {"-volume", "100"},
         0,
         [] { EXPECT_EQ(cconfig.sound_volume, 100); }},
        {"-p", {"-p", "level 3"}, 0, [m] { EXPECT_STREQ(m->pending_param_string, "level 3"); }},
        {"-param", {"-param", "x"}, 0, [m] { EXPECT_STREQ(m->pending_param_string, "x"); }},
        {"-root_path is cleaned",
         {"-root_path", "/a//b\\c"},
         0,
         [m] { EXPECT_STREQ(m->root_path, "/a/b/c/"); }},
        {"-cdata_path is cleaned",
         {"-cdata_path", " saves"},
         0,
         [m] { EXPECT_STREQ(m->cdata_path, "saves/"); }},
        {"-export",
         {"-export", "game.html"},
         0,
         [] {
             EXPECT_STREQ(app.export_name, "game.html");
             // -export also turns on headless.
             EXPECT_EQ(cconfig.headless, 1);
         }},
        {"-export takes a word starting with '-'",
         {"-export", "-game.bin"},
         0,
         [] { EXPECT_STREQ(app.export_name, "-game.bin"); }},
        {"a value that is no number reads as 0",
         {"-gui_theme", "blue"},
         1,
         [] { EXPECT_EQ(app.gui_theme, 0); }},
        {"a blank before a number is no number",
         {"-gui_theme", " 2"},
         1,
         [] { EXPECT_EQ(app.gui_theme, 0); }},
        {"a sign before a number is no number",
         {"-displays_x", "+2"},
         1,
         [] { EXPECT_EQ(app.displays_x, 0); }},
        {"nor a blank and a minus",
         {"-joystick", " -3"},
         1,
         [] { EXPECT_EQ(app.joystick_index, 0); }},
    };
    // run_cases calls this before each row.
    run_cases(cases, [this] { reset(); });
}

TEST_F(Switches, VolumeLeavesSoundOffAlone)
{
    // A sound volume of 0 is set before the scan; -volume must then change only app.volume.
    cconfig.sound_volume = 0;
    run_switches({"-volume", "100"});
    EXPECT_EQ(app.volume, 100);
    EXPECT_EQ(cconfig.sound_volume, 0);
}

TEST_F(Switches, CartWordAndRunSwitches)
{
    zorbel_machine *m = pstate;
    // The cart word and -run work in either order.
    auto runs_cart = [m] {
        EXPECT_STREQ(app.cart_name, "game.zb");
        EXPECT_EQ(app.run_requested, 1);
    };
    // -x and -exec do what -run does and also set quit_when_stopped and headless.
    auto exec_cart = [m, runs_cart] {
        runs_cart();
        EXPECT_EQ(m->quit_when_stopped, 1);
        EXPECT_EQ(cconfig.headless, 1);
    };
    // Later plain words go to param_list1 even past a switch. A ">" or "|" word ends the scan, so
    // nothing after it is read. In the last row, 640 is taken as -width's value past the unknown
    // -foo, so game.zb is still the cart.
    const std::vector<SwitchCase> cases = {
        {"cart before -run", {"game.zb", "-run"}, 0, runs_cart},
        {"cart after -run", {"-run", "game.zb"}, 0, runs_cart},
        {"cart before -x", {"game.zb", "-x"}, 0, exec_cart},
        {"cart after -x", {"-x", "game.zb"}, 0, exec_cart},
        {"-exec as -x", {"-exec", "game.zb"}, 0, exec_cart},
        {"later words are extra words",
         {"game.zb", "one", "-run", "two"},
         0,
         [] {
             EXPECT_STREQ(app.cart_name, "game.zb");
             // ASSERT, so words[1] is not read when the count is wrong.
             ASSERT_EQ(param_list1.count, 2);
             EXPECT_STREQ(param_list1.words[0], "one");
             EXPECT_STREQ(param_list1.words[1], "two");
         }},
        {"a redirection ends the scan",
         {"game.zb", ">", "out.txt", "-run"},
         0,
         [] {
             EXPECT_STREQ(app.cart_name, "game.zb");
             EXPECT_EQ(param_list1.count, 0);
             // -run comes after ">", so it is never seen.
             EXPECT_EQ(app.run_requested, 0);
         }},
        {"a pipe ends the scan first",
         {"|", "game.zb"},
         0,
         [] { EXPECT_STREQ(app.cart_name, ""); }},
        {"a framework switch's value past an unknown switch is no cart",
         {"-width", "-foo", "640", "-run", "game.zb"},
         1,
         runs_cart},
    };
    run_cases(cases, [this] { reset(); });
}

TEST_F(Switches, OtherSwitchesAndTheirValues)
{
    // The cart is game.zb and there are no extra words, which shows that the switch's value was
    // not taken as a word.
    auto cart_kept = [] {
        EXPECT_STREQ(app.cart_name, "game.zb");
        EXPECT_EQ(param_list1.count, 0);
    };
    // Framework switches such as -width take the next word, and -sound_level is matched by prefix.
    // The player's own switches must match the whole name, so -execute, -exports and -runx are
    // unknown. The word after an unknown switch is passed over as its value, which is why game.zb
    // is no cart in those rows. A switch word after an unknown switch is still read.
    const std::vector<SwitchCase> cases = {
        {"a framework switch's value is passed over", {"-width", "640", "game.zb"}, 0, cart_kept},
        {"framework switches match by prefix", {"-sound_level", "9", "game.zb"}, 0, cart_kept},
        {"the framework's flags take no value", {"-headless", "game.zb"}, 0, cart_kept},
        {"-framebuffer", {"-framebuffer", "game.zb"}, 0, cart_kept},
        {"a switch that only begins with exec is unknown",
         {"-execute", "game.zb"},
         1,
         [] { EXPECT_STREQ(app.cart_name, ""); }},
        {"a switch that only begins with export is unknown",
         {"-exports", "game.zb"},
         1,
         [] {
             EXPECT_STREQ(app.cart_name, "");
             EXPECT_STREQ(app.export_name, "");
         }},
        {"an unknown switch is reported and its value passed over",
         {"-foo", "5", "game.zb"},
         1,
         cart_kept},
        {"an unknown switch as the last word", {"game.zb", "-foo"}, 1, cart_kept},
        {"an unknown switch before another switch",
         {"-foo", "-run", "game.zb"},
         1,
         [cart_kept] {
             cart_kept();
             EXPECT_EQ(app.run_requested, 1);
         }},
        {"switches match the whole name",
         {"-runx", "game.zb"},
         1,
         [] {
             EXPECT_EQ(app.run_requested, 0);
             EXPECT_STREQ(app.cart_name, "");
         }},
    };
    run_cases(cases, [this] { reset(); });
}

// A switch that begins with x has made the framework's pass run without a
// window; only -x and -exec then run a cart, any other such switch is
// reported and refuses the run.
TEST_F(Switches, OnlyXAndExecOfTheSwitchesBeginningWithXRun)
{
    // refused is the result zorbel_arguments_refused should give after the scan.
    struct Case {
        std::vector<std::string> args;
        int reports;
        int refused;
    };
    // -headless does not begin with x, so it is neither reported nor refused. -xx after the cart,
    // and -xyz after a valid -x, still refuse the run.
    const Case cases[] = {
        {{"-x", "game.zb"}, 0, 0},
        {{"-exec", "game.zb"}, 0, 0},
        {{"-headless", "game.zb"}, 0, 0},
        {{"-xvfb", "game.zb"}, 1, 1},
        {{"-x_foo", "game.zb"}, 1, 1},
        {{"game.zb", "-xx"}, 1, 1},
        {{"-x", "game.zb", "-xyz"}, 1, 1},
        {{"-width", "640", "-X", "game.zb"}, 1, 0}, // an unknown switch, as any other
    };
    for (const Case &c : cases) {
        // Joins the words with blanks to label the row.
        std::string what;
        for (const std::string &w : c.args)
            what += w + " ";
        SCOPED_TRACE(what);
        reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_switches(c.args), c.reports);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zorbel_arguments_refused(), c.refused) << err;
        if (c.refused) {
            // Each refused row names its switch in a report that begins "unknown switch -x".
            EXPECT_NE(err.find("unknown switch -x"), std::string::npos) << err;
        }
    }
    // Each scan decides afresh.
    run_switches({"-x", "game.zb"});
    EXPECT_EQ(zorbel_arguments_refused(), 0);
}

TEST_F(Switches, MissingValuesSetNothing)
{
    zorbel_machine *m = pstate;
    // Sets values that differ from reset's, so a switch missing its value can be seen to leave
    // them alone.
    auto reset_with_values = [this, m] {
        reset();
        app.joystick_index = 2;
        app.gif_len = 8;
        strcpy(m->root_path, "/carts/");
        strcpy(m->pending_param_string, "old");
    };
    // The export name and headless are checked too, so an -export without a name turns on nothing.
    auto unchanged = [m] {
        EXPECT_EQ(app.joystick_index, 2);
        EXPECT_EQ(app.gif_len, 8);
        EXPECT_STREQ(m->root_path, "/carts/");
        EXPECT_STREQ(m->pending_param_string, "old");
        EXPECT_STREQ(app.export_name, "");
        EXPECT_EQ(cconfig.headless, 0);
    };
    // An empty export name counts as missing: one report, and game.zb still becomes the cart. In
    // "-joystick -run", -run is read as a switch, not as a value. "-joystick -1" gives two
    // reports: the missing value and the switch -1.
    const std::vector<SwitchCase> cases = {
        {"number last", {"-joystick"}, 1, unchanged},
        {"clamped number last", {"game.zb", "-gif_len"}, 1, unchanged},
        {"path last", {"-root_path"}, 1, unchanged},
        {"text last", {"-p"}, 1, unchanged},
        {"export name last", {"-export"}, 1, unchanged},
        {"an empty export name is none",
         {"-export", "", "game.zb"},
         1,
         [unchanged] {
             unchanged();
             EXPECT_STREQ(app.cart_name, "game.zb");
         }},
        {"a switch where the value should be",
         {"-joystick", "-run"},
         1,
         [unchanged] {
             unchanged();
             EXPECT_EQ(app.run_requested, 1);
         }},
        // A negative number reads as a switch, as in the framework's pass.
        {"a negative number", {"-joystick", "-1"}, 2, unchanged},
    };
    // The rows start from reset_with_values, not from reset alone.
    run_cases(cases, reset_with_values);
}

// The framework's switches that take a value are told missing it as the
// player's own are: at the end, or where another switch of the framework's
// pass comes instead (-exec and -export among them). Past a switch that pass
// does not know, the switch takes the next plain word, which is told. The
// run goes on.
TEST_F(Switches, FrameworkSwitchesMissingTheirValueAreReported)
{
    struct Case {
        std::vector<std::string> args;
        const char *told; // the report, or null for none
    };
    // A framework switch followed by one of the player's own switches, such as -run or -gif_len,
    // takes the next plain word and says which. Followed by a switch the framework's pass knows
    // (-height, -x, -export) or by ">", its value is told missing. A framework switch that takes
    // no value, like -headless, reports nothing.
    const Case cases[] = {
        {{"-width"}, "-width: a value is missing"},
        {{"game.zb", "-sound"}, "-sound: a value is missing"},
        // the framework takes the next plain word, past switches it does not know
        {{"-windowed", "-run", "game.zb"},
         "-windowed takes game.zb as its value (the word after -run)"},
        {{"-sound", "-gif_len", "5"}, "-sound takes 5 as its value (the word after -gif_len)"},
        // one report: the unknown switch takes no value of its own then
        {{"-width", "-foo", "640"},
         "unknown switch -foo (ignored); -width before it takes 640 as its value"},
        {{"-sound", "-run", "-export", "out.bin"}, "-sound: a value is missing"},
        {{"-desktop", "-x", "game.zb"}, "-desktop: a value is missing"},
        {{"-sound_level"}, "-sound_level: a value is missing"}, // matched by prefix
        {{"-width", "-height", "480"}, "-width: a value is missing"},
        {{"-width", ">", "out.txt"}, "-width: a value is missing"},
        {{"-width", "640", "-sound", "5", "game.zb"}, nullptr},
        {{"-draw_rect", "1,2,3,4"}, nullptr},
        {{"-headless", "-framebuffer", "game.zb"}, nullptr},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const std::string &w : c.args)
            what += w + " ";
        SCOPED_TRACE(what);
        reset();
        testing::internal::CaptureStderr();
        int reports = run_switches(c.args);
        std::string err = testing::internal::GetCapturedStderr();
        // A row with text expects exactly one report, and a row without text expects none.
        EXPECT_EQ(reports, c.told ? 1 : 0) << err;
        if (c.told) {
            // The whole of stderr is compared, so the report must be the only line written.
            EXPECT_EQ(err, std::string(c.told) + "\n");
        }
        // None of these rows has an x-switch other than -x, so the run is never refused.
        EXPECT_EQ(zorbel_arguments_refused(), 0);
    }
}

// A -draw_rect value that cannot be read, or that reaches beyond what a
// window can be, is told once, with what the player does instead.
TEST_F(Switches, DrawRectValuesThatCannotBeReadAreReported)
{
    struct Case {
        const char *value;
        const char *told; // the report, or null for none
    };
    // A blank inside the value or a fifth number makes it unreadable, and it is dropped. A number
    // too large is clamped to 32767 or -32767 and the rest is kept. Two numbers, or signed
    // numbers, are read without a report.
    const Case cases[] = {
        {"0, 20,300,200", "-draw_rect: \"0, 20,300,200\" is not x,y,w,h (whole numbers "
                          "separated by commas); it is ignored"},
        {"1,2,3,4,5", "-draw_rect: \"1,2,3,4,5\" is not x,y,w,h (whole numbers separated by "
                      "commas); it is ignored"},
        {"99999999999,0,300,200", "-draw_rect: \"99999999999,0,300,200\" reaches beyond what a "
                                  "window can be; 32767,0,300,200 is used"},
        {"0,-99999999999,300,200", "-draw_rect: \"0,-99999999999,300,200\" reaches beyond what "
                                   "a window can be; 0,-32767,300,200 is used"},
        {"10,20", nullptr},
        {"+10,-20,300,200", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        reset();
        testing::internal::CaptureStderr();
        int reports = run_switches({"-draw_rect", c.value});
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reports, c.told ? 1 : 0) << err;
        // With no report expected, stderr must be empty.
        EXPECT_EQ(err, c.told ? std::string(c.told) + "\n" : "");
    }
}

TEST_F(Switches, LongWords)
{
    zorbel_machine *m = pstate;
    // 5000 characters is longer than any field here; 1023 characters is the longest cart path that
    // fits.
    const std::string long_word(5000, 'a');
    const std::string fits(1023, 'b');
    // Sets known paths, so a refused path can be seen to leave them.
    auto reset_with_paths = [this, m] {
        reset();
        strcpy(m->root_path, "/carts/");
        strcpy(m->cdata_path, "/cdata/");
    };
    // An extra word keeps 1023 characters and a parameter keeps 1024. A cart word that is too long
    // is cut to 1023 in cart_name, its whole text is kept in cart_path_too_long, and nothing is
    // reported. A too-long root path or export name is reported and changes nothing.
    const std::vector<SwitchCase> cases = {
        {"a long extra word keeps its start",
         {"game.zb", long_word},
         0,
         [long_word] {
             ASSERT_EQ(param_list1.count, 1);
             EXPECT_EQ(std::string(param_list1.words[0]), long_word.substr(0, 1023));
         }},
        {"a long parameter keeps its first 1024 characters",
         {"-p", long_word},
         0,
         [m, long_word] {
             EXPECT_EQ(std::string(m->pending_param_string), long_word.substr(0, 1024));
         }},
        {"a parameter of 1024 characters is whole",
         {"-param", long_word.substr(0, 1024)},
         0,
         [m, long_word] {
             EXPECT_EQ(std::string(m->pending_param_string), long_word.substr(0, 1024));
         }},
        {"a cart path that fits", {fits}, 0, [fits] { EXPECT_EQ(app.cart_name, fits); }},
        {"a cart path that does not fit is kept for its load to refuse",
         {long_word, "next"},
         0,
         [long_word] {
             EXPECT_EQ(app.cart_name, long_word.substr(0, 1023));
             // ASSERT, so a null pointer is never compared as a string.
             ASSERT_NE(app.cart_path_too_long, nullptr);
             EXPECT_EQ(app.cart_path_too_long, long_word);
             ASSERT_EQ(param_list1.count, 1);
             EXPECT_STREQ(param_list1.words[0], "next");
         }},
        {"a root path that does not fit is refused",
         {"-root_path", "/" + long_word},
         1,
         [m] { EXPECT_STREQ(m->root_path, "/carts/"); }},
        // The cleaner cuts a path at 1022 characters: one that reaches it
        // may have been cut and is refused.
        {"a cart-data path that does not fit is refused",
         {"-cdata_path", std::string(1021, 'c')},
         1,
         [m] { EXPECT_STREQ(m->cdata_path, "/cdata/"); }},
        {"a folder path that fits",
         {"-cdata_path", std::string(1020, 'c')},
         0,
         [m] { EXPECT_EQ(std::string(m->cdata_path), std::string(1020, 'c') + "/"); }},
        {"an export name that does not fit is refused",
         {"-export", long_word},
         1,
         [] {
             EXPECT_STREQ(app.export_name, "");
             // A refused export name does not turn on headless either.
             EXPECT_EQ(cconfig.headless, 0);
         }},
    };
    run_cases(cases, reset_with_paths);
}

TEST_F(Switches, ExtraWordsStopAt33)
{
    // The cart plus 34 extra words, w0 to w33.
    std::vector<std::string> words = {"game.zb"};
    for (int i = 0; i < 34; i++)
        words.push_back("w" + std::to_string(i));
    EXPECT_EQ(run_switches(words), 0);
    // The list holds 33 words, so w33 is dropped without a report.
    ASSERT_EQ(param_list1.count, 33);
    EXPECT_STREQ(param_list1.words[32], "w32");
    // A second scan starts the list afresh.
    run_switches({"other.zb", "x"});
    EXPECT_EQ(param_list1.count, 1);
    EXPECT_STREQ(param_list1.words[0], "x");
}

TEST_F(Switches, ReportsNameTheWordsAtFault)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    };
    // A report names the switch, its value and what is wrong ("missing", "not a number", "too
    // long" with the length 3000). A 100-letter word is shortened, but its start is still shown.
    const Case cases[] = {
        {{"-foo", "bar"}, {"-foo", "bar"}},
        {{"-joystick"}, {"-joystick", "missing"}},
        {{"-gif_len", "long"}, {"-gif_len", "long", "not a number"}},
        {{"-root_path", std::string(3000, 'r')}, {"-root_path", "too long", "3000"}},
        {{"-" + std::string(100, 'f'), std::string(100, 'v')}, {"-fffff", "vvvvv"}},
    };
    for (const Case &c : cases) {
        reset();
        testing::internal::CaptureStderr();
        run_switches(c.args);
        std::string out = testing::internal::GetCapturedStderr();
        for (const std::string &s : c.shown)
            EXPECT_NE(out.find(s), std::string::npos) << out;
        // Long words are not printed whole.
        EXPECT_LT(out.size(), 300u);
    }
}
