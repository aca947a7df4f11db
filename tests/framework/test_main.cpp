#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_run.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_math.h"
#include "vemo_sound_hooks.h"

// The application the framework calls back while a test runs it.
struct AppDouble {
    // When false, the init hook leaves calling vemo_init to the test.
    bool call_vemo_init = true;
    int init_calls = 0, update_calls = 0, draw_calls = 0, exit_calls = 0;
    std::function<void()> on_init;   // after vemo_init
    std::function<void()> on_update; // every update
    std::function<void()> on_exit;
};

// A single global, because the hooks are plain functions with nowhere to carry state; SetUp
// replaces it with a fresh one for each test.
static AppDouble app_double;

// vemo_init runs before on_init, so a callback sees a started framework.
static int app_init(int, char **)
{
    app_double.init_calls++;
    if (app_double.call_vemo_init)
        vemo_init();
    if (app_double.on_init)
        app_double.on_init();
    return 0;
}

static int app_update()
{
    app_double.update_calls++;
    if (app_double.on_update)
        app_double.on_update();
    return 0;
}

static int app_draw()
{
    app_double.draw_calls++;
    return 0;
}

static int app_exit()
{
    app_double.exit_calls++;
    if (app_double.on_exit)
        app_double.on_exit();
    vemo_exit(); // as the application's exit does; nested, so it does nothing
    return 0;
}

// A framework run with the double installed as the application.
class MainLoop : public FrameworkRun
{
  protected:
    void SetUp() override
    {
        FrameworkRun::SetUp();
        // Reset before the hooks go in, so counts and callbacks from an earlier test never leak
        // into this one.
        app_double = AppDouble();
        vemo_app_hook = vemo_app_hooks{
            app_init,   // init
            app_update, // update
            app_draw,   // draw
            app_exit,   // exit
        };
    }
    void TearDown() override
    {
        FrameworkRun::TearDown();
        // Puts the default hooks back after the base tear-down, so later suites do not call into
        // this test's double.
        vemo_app_hooks_reset();
    }
};

TEST_F(MainLoop, SkippedPassesNeitherDrawNorPresent)
{
    // The skip is asked for inside update and applies to that same pass's draw. Passes 2 and 4 are
    // skipped, and the quit on pass 5 lets that pass finish.
    app_double.on_update = [] {
        if (app_double.update_calls % 2 == 0)
            vemo_skip_frame();
        if (app_double.update_calls == 5)
            vemo_quit = 1;
    };
    EXPECT_EQ(vemo_main(argc(), argv()), 0);
    EXPECT_EQ(app_double.init_calls, 1);
    EXPECT_EQ(app_double.update_calls, 5);
    EXPECT_EQ(app_double.draw_calls, 3); // passes 1, 3 and 5; the pass that quits completes
    EXPECT_EQ(app_double.exit_calls, 1);
    // vemo_main leaves the framework stopped and keeps the program name taken from the first
    // argument.
    EXPECT_EQ(vemo_inited, 0);
    EXPECT_STREQ(vemo_argv0, "zorbel");
}

TEST_F(MainLoop, WindowCloseEndsTheLoopAfterThePassAndSavesSettings)
{
    // The close is pushed during update 3, yet the loop still completes one more pass. That gives
    // four updates and four draws before the exit hook runs once.
    app_double.on_update = [] {
        if (app_double.update_calls == 3)
            vemo_fake_push_window_event(VEMO_WINDOWEVENT_CLOSE);
        if (app_double.update_calls > 100)
            vemo_quit = 1; // never reached when the event works
    };
    vemo_main(argc(), argv());
    EXPECT_EQ(app_double.update_calls, 4);
    EXPECT_EQ(app_double.draw_calls, 4);
    EXPECT_EQ(app_double.exit_calls, 1);
    // A non-empty settings file shows that the close ended through the normal exit, which saves
    // settings.
    EXPECT_NE(read_file(config_path()), "");
}

TEST_F(MainLoop, StartUpAndTearDownOrderInTheLog)
{
    int sound_exits = 0;
    // Static because the hook is a captureless lambda turned into a plain function pointer, so it
    // cannot capture the local counter.
    static int *counter;
    counter = &sound_exits;
    vemo_sound_hook.sound_exit = [] { (*counter)++; };
    vemo_init();
    vemo_debug("app step\n");
    vemo_exit();
    // Restored before any assertion, so a failing check cannot leave the counting hook installed.
    vemo_sound_hooks_reset();
    EXPECT_EQ(sound_exits, 1);
    // The framework's own lines, in this order and at these levels; the
    // parts it starts may log lines of their own in between.
    const std::vector<std::string> expected = {"vemo_init",
                                               "  platform: Linux",
                                               "  vemo_system_init",
                                               "  Compiled against SDL version: 2.0.12",
                                               "  Linked against SDL version:   2.26.5",
                                               "  Current video driver: dummy",
                                               "  vemo_reset_timer",
                                               "  vemo_gui_init",
                                               "  vemo_keys_init",
                                               "  vemo_text_init",
                                               "  vemo_video_init",
                                               "  vemo_mouse_init",
                                               "  vemo_joystick_init",
                                               "ok",
                                               "app step",
                                               "vemo_exit",
                                               "  cmusic_stop",
                                               "  vemo_main_exit",
                                               "  vemo_config_save",
                                               "  vemo_sound_exit",
                                               "  vemo_video_exit",
                                               "  vemo_joystick_exit",
                                               "  vemo_system_exit",
                                               "  vemo_items_created: 0",
                                               "ok"};
    // The leading line end lets the first expected line match at the very start, since every line
    // is searched framed by line ends.
    std::string log = "\n" + log_text();
    size_t at = 0; // each match ends on the line end that starts the next
    for (const std::string &line : expected) {
        size_t found = log.find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << log;
        // Worked: if 'vemo_init' is found at 0, at becomes 0 + 9 + 1 = 10. That is the line end
        // after it, which the next search needs as its leading '\n'.
        at = found + line.size() + 1;
    }
    // The log must end on the closing 'ok' line, so nothing is written after tear-down, and the
    // log file is left closed.
    EXPECT_EQ(log.substr(log.size() - 3), "ok\n");
    EXPECT_EQ(vemo_state.log_file, nullptr);
}

TEST_F(MainLoop, InitOnceExitOnce)
{
    vemo_exit(); // before vemo_init: nothing
    EXPECT_EQ(app_double.exit_calls, 0);
    EXPECT_EQ(vemo_init(), 0);
    EXPECT_EQ(vemo_inited, 1);
    // Set by hand, so a second vemo_init that reset state would show up here.
    vemo_items_created = 7;
    EXPECT_EQ(vemo_init(), 0); // the second call does nothing
    EXPECT_EQ(vemo_items_created, 7);
    EXPECT_EQ(vemo_fake()->init_calls, 1);
    vemo_exit();
    vemo_exit();
    EXPECT_EQ(app_double.exit_calls, 1);
}

TEST_F(MainLoop, InitResetsStateSeedsAndCountsSessions)
{
    // Dirty values and an earlier seed, to show that vemo_init clears state and replaces the seed
    // whatever was set before.
    vemo_state.paused = 1;
    vemo_state.wheel_x = 9;
    vemo_srand(1234);
    vemo_init();
    EXPECT_EQ(vemo_state.paused, 0);
    EXPECT_EQ(vemo_state.wheel_x, 0);
    EXPECT_STREQ(vemo_state.application_title, "zorbel");
    EXPECT_STREQ(vemo_state.window_title, "zorbel");
    EXPECT_EQ(vemo_state.window_title_ptr, vemo_state.window_title);
    uint32_t h, l;
    vemo_random_get_seeds(&h, &l);
    EXPECT_EQ(l, 0xDEADBEEFu);
    // cconfig counts this session while cconfig0 stays at zero. The count carries across an exit
    // into a second start-up.
    EXPECT_EQ(cconfig.sessions, 1);
    EXPECT_EQ(cconfig0.sessions, 0);
    vemo_exit();
    vemo_init();
    EXPECT_EQ(cconfig.sessions, 2);
    vemo_exit();
}

TEST_F(MainLoop, SubsystemsChosenBySettings)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t subsystems;
        std::vector<const char *> log_lines, absent;
    };
    // The leading space lets the search match the notice wherever its prefix comes from.
    const char *headless = " running in headless mode\n";
    const char *framebuffer = " running in framebuffer mode\n";
    // Each case gives the arguments, the subsystem mask the fake saw, and the log lines that must
    // and must not appear. Headless asks for no subsystems and framebuffer drops only video. With
    // both switches, in either order, both notices are logged and the mask is 0.
    const Case cases[] = {
        {{"zorbel"},
         VEMO_INIT_EVERYTHING,
         {"Current video driver: dummy"},
         {headless, framebuffer}},
        {{"zorbel", "-headless"}, 0, {headless}, {framebuffer}},
        {{"zorbel", "-x", "game.zb"}, 0, {headless}, {framebuffer}},
        // the application's switches that run without a window: headless
        // before the media library starts, whatever the application does later
        {{"zorbel", "-exec", "game.zb"}, 0, {headless}, {framebuffer}},
        {{"zorbel", "-export", "out.bin", "game.zb"}, 0, {headless}, {framebuffer}},
        {{"zorbel", "game.zb", "-export", "out.bin"}, 0, {headless}, {framebuffer}},
        {{"zorbel", "-framebuffer"},
         VEMO_INIT_EVERYTHING & ~VEMO_INIT_VIDEO,
         {framebuffer},
         {headless}},
        {{"zorbel", "-framebuffer", "-headless"}, 0, {headless, framebuffer}, {}},
        {{"zorbel", "-headless", "-framebuffer"}, 0, {headless, framebuffer}, {}},
    };
    for (const Case &c : cases) {
        std::string words;
        for (const std::string &a : c.args)
            words += a + " ";
        SCOPED_TRACE(words);
        // The fake is reset per case, so init_subsystems shows only this start-up.
        vemo_fake_reset();
        set_args(c.args);
        vemo_init();
        EXPECT_EQ(vemo_fake()->init_subsystems, c.subsystems);
        vemo_exit();
        std::string log = log_text();
        for (const char *line : c.log_lines)
            EXPECT_NE(log.find(line), std::string::npos) << line;
        for (const char *line : c.absent)
            EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
}

TEST_F(MainLoop, HomeSwitchMovesEveryPerUserFile)
{
    // -home moves both the log and the settings file into the given folder. The default folder
    // must get no settings file.
    std::string home = dir_.file("elsewhere");
    set_args({"zorbel", "-home", home});
    start_and_exit();
    EXPECT_NE(read_file(home + "/log.txt"), "");
    EXPECT_NE(read_file(home + "/config.txt"), "");
    EXPECT_EQ(read_file(config_path()), "") << "nothing in the default folder";
}

TEST_F(MainLoop, X11DriverForcesSoftwareBlitAndPixelPerfect)
{
    // Set before vemo_init, so start-up sees this driver and forces the two settings on.
    vemo_fake()->video_driver = "x11";
    vemo_init();
    EXPECT_EQ(cconfig.software_blit, 1);
    EXPECT_EQ(cconfig.pixel_perfect, 1);
    EXPECT_TRUE(vemo_fake()->gles2_requested);
}

TEST_F(MainLoop, PixelPerfectZeroAsksForTheRpiDriverWithoutOverriding)
{
    struct Case {
        const char *before;
        const char *after;
    };
    // With no driver set, pixel_perfect 0 sets "rpi"; a driver already set is left as it was.
    const Case cases[] = {{nullptr, "rpi"}, {"dummy", "dummy"}};
    // Copied at once, since later setenv calls may invalidate the pointer getenv returned.
    const char *old = getenv("SDL_VIDEODRIVER");
    std::string saved = old ? old : "";
    for (const Case &c : cases) {
        if (c.before)
            setenv("SDL_VIDEODRIVER", c.before, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        set_args({"zorbel", "-pixel_perfect", "0"});
        vemo_init();
        vemo_exit();
        EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), c.after);
    }
    // Puts the caller's environment back, removing the variable if it was absent.
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    // The notice comes from the first case, where the driver was forced.
    EXPECT_NE(log_text().find("forcing driver to rpi for pixel_perfect:0\n"), std::string::npos);
}

TEST_F(MainLoop, ConsoleModeStartsNoMediaLibrary)
{
    // Console mode neither starts nor quits the media library, yet settings are still saved.
    // vemo_console is cleared by hand so later tests start normally.
    vemo_console_program();
    vemo_init();
    vemo_exit();
    vemo_console = 0;
    EXPECT_EQ(vemo_fake()->init_calls, 0);
    EXPECT_EQ(vemo_fake()->quit_calls, 0);
    EXPECT_EQ(log_text().find("vemo_system_init"), std::string::npos);
    EXPECT_NE(log_text().find("vemo_config_save"), std::string::npos);
}

using FatalError = MainLoop;

TEST_F(FatalError, MediaLibraryFailureExitsNonZeroAfterTearDown)
{
    // Forked without re-running the program, so the child writes into this
    // test's temporary HOME.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The failing init makes vemo_main exit with code 1 in the forked child. The parent then reads
    // the log and settings the child wrote.
    vemo_fake()->init_result = -1;
    EXPECT_EXIT(vemo_main(argc(), argv()), ::testing::ExitedWithCode(1), "");
    std::string log = log_text();
    EXPECT_NE(log.find("** FATAL ERROR: Unable to initialize SDL"), std::string::npos) << log;
    // Settings were read before the failure, so they are written back; the
    // application never finished starting, so its exit is not called.
    EXPECT_NE(log.find("vemo_config_save"), std::string::npos);
    EXPECT_NE(read_file(config_path()), "");
    EXPECT_NE(log.find("vemo_items_created: 0\n"), std::string::npos);
}

TEST_F(FatalError, BeforeStartUpOnlyReports)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    // Even before any start-up, a fatal error exits with code 1.
    EXPECT_EXIT(vemo_fatal_error("early"), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainLoop, TitlesAndTimer)
{
    // A 399-character title is cut to 255 both in the state and in the pending copy. Setting the
    // title from its own buffer keeps all 255.
    char long_title[400];
    memset(long_title, 't', sizeof long_title - 1);
    long_title[sizeof long_title - 1] = 0;
    vemo_set_application_title(long_title);
    EXPECT_EQ(strlen(vemo_state.application_title), 255u);
    EXPECT_EQ(strlen(app_title_pending), 255u);
    vemo_set_application_title(vemo_state.application_title); // onto itself
    EXPECT_EQ(strlen(app_title_pending), 255u);
    vemo_set_window_title("win");
    // A title is copied into the state's own buffer, and a null title clears the pointer.
    EXPECT_EQ(vemo_state.window_title_ptr, vemo_state.window_title);
    EXPECT_STREQ(vemo_state.window_title, "win");
    vemo_set_window_title(nullptr);
    EXPECT_EQ(vemo_state.window_title_ptr, nullptr);

    // Reset returns the fake's tick count as the new start, and elapsed is the difference: 1250 -
    // 1000 = 250. When ticks fall below the start, the start moves to the current ticks.
    vemo_fake()->ticks = 1000;
    EXPECT_EQ(vemo_reset_timer(), 1000);
    vemo_fake()->ticks = 1250;
    EXPECT_EQ(vemo_get_elapsed_time(), 250);
    vemo_fake()->ticks = 500; // the clock went back: restart from now
    EXPECT_EQ(vemo_get_elapsed_time(), 0);
    EXPECT_EQ(vemo_start_time, 500);

    // vemo_strcpy returns its destination, also when source and destination are the same buffer.
    char buf[8] = "abc";
    EXPECT_EQ(vemo_strcpy(buf, buf), buf);
    EXPECT_STREQ(vemo_strcpy(buf, "xy"), "xy");
    vemo_set_paused(3);
    EXPECT_EQ(vemo_state.paused, 3);
}
