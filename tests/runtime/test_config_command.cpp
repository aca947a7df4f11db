// The config command: each setting shown, set and clamped, with its console
// lines and their colours.
#include <string>
#include <vector>

#include "harness.h"
#include "vemo_config.h"
#include "zorbel_app_refs.h"
#include "zorbel_config_command.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

using field = int32_t *zorbel_app_refs::*;

// SetUp saves the sound volume and gives each setting a known value. It reaches each value through
// a pointer to an int32_t* member, dereferenced as *(zorbel_app_ref.*f). TearDown puts the sound
// volume back.
class ConfigCommand : public RunHarness
{
  protected:
    void SetUp() override
    {
        RunHarness::SetUp();
        // Setting the volume can also write cconfig.sound_volume, so its value is kept for
        // TearDown.
        saved_volume = cconfig.sound_volume;
        const struct {
            field f;
            int32_t value;
        } settings[] = {
            {&zorbel_app_refs::volume, 100},         {&zorbel_app_refs::gif_len, 8},
            {&zorbel_app_refs::gif_reset_mode, 1},   {&zorbel_app_refs::gif_scale, 2},
            {&zorbel_app_refs::screenshot_scale, 4}, {&zorbel_app_refs::tab_width, 1},
            {&zorbel_app_refs::enable_gpio, 0},      {&zorbel_app_refs::gui_theme, 2},
            {&zorbel_app_refs::browse_filter, 0},
        };
        for (const auto &s : settings)
            *(zorbel_app_ref.*(s.f)) = s.value;
    }
    void TearDown() override
    {
        cconfig.sound_volume = saved_volume;
        RunHarness::TearDown();
    }

    // "colour text" for each console line since the last call.
    std::vector<std::string> lines()
    {
        // Each line reads as its colour number, a blank, then the text, for example "14 set
        // volume: 256". An empty line becomes "6 ".
        std::vector<std::string> out;
        for (const printed_line &p : take_printed())
            out.push_back(std::to_string(p.colour) + " " + p.text);
        return out;
    }

    int32_t saved_volume = 0;
};

// Printed for empty text, for a name that is not a setting such as "gif", and for text with a
// leading blank. Colour 14 marks the usage line, 12 the heading and 6 the body.
const std::vector<std::string> settings_list = {
    "14 config [setting]",
    "6 ",
    "12 available settings:",
    "6 volume",
    "6 theme",
    "6 gif_len",
    "6 gif_reset_mode",
    "6 gif_scale",
    "6 screenshot_scale",
    "6 browse_filter",
    "6 tab_width",
    "6 enable_gpio",
    "6 ",
};

const std::vector<std::string> themes_list = {
    "14 config theme [value]", "6 ", "12 available themes:", "6 auto", "6 blue", "6 classic", "6 ",
};

// The last line reports the filter's current state, which is the only part that differs between
// uses.
std::vector<std::string> filter_usage(const char *state)
{
    return {"14 config filter [on | off]",
            "6 ",
            "6 when on, cartridges tagged as",
            "6 mature will not be downloaded.",
            "6 ",
            std::string("12 filter is currently: ") + state,
            "6 "};
}

// The setting values are clamped: volume to 8..256, gif_len to 1..120, gif_reset_mode to 0..1,
// gif_scale to at most 8 and screenshot_scale to at least 1. Text that is not a number, as in
// "volume loud", ends at 8. A too-large number ends at 256. tab_width takes the leading number of
// "4 spaces". The theme names map to auto 0, blue 1 and classic 3, and "themeclassic" needs no
// blank. browse_filter accepts on, only and 1, or off and 0. "of" prints the usage and keeps the
// value.
TEST_F(ConfigCommand, SettingsShownSetAndClamped)
{
    struct {
        const char *text;
        field f; // the setting the text is about
        int32_t before, after;
        std::vector<std::string> printed;
    } cases[] = {
        {"volume 300", &zorbel_app_refs::volume, 100, 256, {"14 set volume: 256"}},
        {"volume 2", &zorbel_app_refs::volume, 100, 8, {"14 set volume: 8"}},
        {"volume 64", &zorbel_app_refs::volume, 100, 64, {"14 set volume: 64"}},
        {"volume loud", &zorbel_app_refs::volume, 100, 8, {"14 set volume: 8"}},
        {"volume 99999999999", &zorbel_app_refs::volume, 100, 256, {"14 set volume: 256"}},
        {"volume",
         &zorbel_app_refs::volume,
         100,
         100,
         {"14 config volume [val]", "12 val: 8 quiet .. 256 loud", "6 current volume: 100"}},
        // the name is a prefix: what follows it without a blank is no value
        {"volumes",
         &zorbel_app_refs::volume,
         100,
         100,
         {"14 config volume [val]", "12 val: 8 quiet .. 256 loud", "6 current volume: 100"}},
        {"gif_len 0", &zorbel_app_refs::gif_len, 8, 1, {"14 set gif_len: 1"}},
        {"gif_len 500", &zorbel_app_refs::gif_len, 8, 120, {"14 set gif_len: 120"}},
        {"gif_len",
         &zorbel_app_refs::gif_len,
         8,
         8,
         {"14 config gif_len [seconds]", "6 current gif_len: 8"}},
        {"gif_reset_mode -3", &zorbel_app_refs::gif_reset_mode, 1, 0, {"14 set gif_reset_mode: 0"}},
        {"gif_reset_mode 7", &zorbel_app_refs::gif_reset_mode, 0, 1, {"14 set gif_reset_mode: 1"}},
        {"gif_reset_mode",
         &zorbel_app_refs::gif_reset_mode,
         1,
         1,
         {"14 config gif_reset_mode [mode]", "12  0: don't reset after recording",
          "12  1: reset after each recording", "6 ", "6 current gif_reset_mode: 1"}},
        {"gif_scale 9", &zorbel_app_refs::gif_scale, 2, 8, {"14 set gif_scale: 8"}},
        {"gif_scale",
         &zorbel_app_refs::gif_scale,
         2,
         2,
         {"14 config gif_scale [size]", "6 current gif_scale: 2"}},
        {"screenshot_scale 0",
         &zorbel_app_refs::screenshot_scale,
         4,
         1,
         {"14 set screenshot_scale: 1"}},
        {"screenshot_scale",
         &zorbel_app_refs::screenshot_scale,
         4,
         4,
         {"14 config screenshot_scale [size]", "6 current screenshot_scale: 4"}},
        {"tab_width 4 spaces", &zorbel_app_refs::tab_width, 1, 4, {"14 set tab_width: 4"}},
        {"tab_width",
         &zorbel_app_refs::tab_width,
         1,
         1,
         {"14 config tab_width [width]", "6 current tab_width: 1"}},
        {"enable_gpio 1", &zorbel_app_refs::enable_gpio, 0, 1, {"14 set enable_gpio: 1"}},
        {"enable_gpio",
         &zorbel_app_refs::enable_gpio,
         1,
         1,
         {"14 config enable_gpio [0|1]", "6 current enable_gpio: 1"}},
        {"theme blue", &zorbel_app_refs::gui_theme, 2, 1, {"14 set theme to blue"}},
        {"theme auto", &zorbel_app_refs::gui_theme, 2, 0, {"14 set theme to auto"}},
        {"themeclassic", &zorbel_app_refs::gui_theme, 2, 3, {"14 set theme to classic"}},
        {"theme green", &zorbel_app_refs::gui_theme, 2, 2, themes_list},
        {"theme", &zorbel_app_refs::gui_theme, 2, 2, themes_list},
        {"browse_filter on", &zorbel_app_refs::browse_filter, 0, 1, {"14 filter on"}},
        {"browse_filter only", &zorbel_app_refs::browse_filter, 0, 1, {"14 filter on"}},
        {"browse_filter 1", &zorbel_app_refs::browse_filter, 0, 1, {"14 filter on"}},
        {"browse_filter off", &zorbel_app_refs::browse_filter, 1, 0, {"14 filter off"}},
        {"browse_filter0", &zorbel_app_refs::browse_filter, 1, 0, {"14 filter off"}},
        {"browse_filter of", &zorbel_app_refs::browse_filter, 1, 1, filter_usage("on")},
        {"browse_filter", &zorbel_app_refs::browse_filter, 0, 0, filter_usage("off")},
        {"", &zorbel_app_refs::volume, 100, 100, settings_list},
        {"gif", &zorbel_app_refs::gif_len, 8, 8, settings_list},
        {" volume 50", &zorbel_app_refs::volume, 100, 100, settings_list},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("config ") + c.text);
        *(zorbel_app_ref.*(c.f)) = c.before;
        run_config(c.text);
        EXPECT_EQ(*(zorbel_app_ref.*(c.f)), c.after);
        EXPECT_EQ(lines(), c.printed);
    }
}

// The pen ends in the heading colour only after the settings list is shown; every other case ends
// in the text colour.
TEST_F(ConfigCommand, PenColourAfterwards)
{
    // the list of settings leaves the pen in the header colour
    struct {
        const char *text;
        int pen;
    } cases[] = {{"", ZORBEL_PRINT_HEADING},
                 {"volume 50", ZORBEL_PRINT_TEXT},
                 {"theme green", ZORBEL_PRINT_TEXT},
                 {"browse_filter", ZORBEL_PRINT_TEXT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        pstate->draw_state.pen_colour = 9;
        run_config(c.text);
        EXPECT_EQ(pstate->draw_state.pen_colour, c.pen);
    }
}

// The app volume is always written. The sound volume follows it only while the sound volume is not
// 0.
TEST_F(ConfigCommand, VolumeReachesTheSoundUnlessItIsOff)
{
    cconfig.sound_volume = 100;
    run_config("volume 300");
    EXPECT_EQ(cconfig.sound_volume, 256);
    cconfig.sound_volume = 0;
    run_config("volume 50");
    EXPECT_EQ(cconfig.sound_volume, 0);
    EXPECT_EQ(*zorbel_app_ref.volume, 50);
}

// A lambda without captures can reach only state outside itself, so the count is kept here.
int recordings_restarted;

TEST_F(ConfigCommand, NewGifLengthEmptiesTheRecording)
{
    recordings_restarted = 0;
    zorbel_hook.player.restart_recording = [] { recordings_restarted++; };
    // Showing gif_len and changing gif_scale do not restart the recording; setting gif_len does.
    run_config("gif_len");
    run_config("gif_scale 2");
    EXPECT_EQ(recordings_restarted, 0);
    run_config("gif_len 10");
    EXPECT_EQ(recordings_restarted, 1);
}

// A cart whose whole code is a config command runs it. Its first printed line matches the direct
// command, and no error line follows.
TEST_F(ConfigCommand, ACartWhoseCodeIsTheCommandRunsIt)
{
    struct {
        const char *code;
        int32_t volume;
        const char *first_line;
    } cases[] = {
        {"config volume 300", 256, "14 set volume: 256"},
        {"config", 100, "14 config [setting]"},
        {"config volume", 100, "14 config volume [val]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        *zorbel_app_ref.volume = 100;
        set_tab(0, c.code);
        start();
        frame();
        EXPECT_EQ(*zorbel_app_ref.volume, c.volume);
        std::vector<std::string> printed = lines();
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed[0], c.first_line);
        // the command leaves nothing to compile: no error follows
        for (const std::string &line : printed)
            EXPECT_EQ(line.find("error"), std::string::npos) << line;
    }
}

} // namespace
