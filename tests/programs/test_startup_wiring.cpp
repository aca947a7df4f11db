// The player's real start-up, as zorbel_dyn runs it, on the fake platform:
// every table through which a lower layer calls up is installed, except the
// few entries the player leaves at their defaults on purpose, and the
// settings, flags and objects the player runs on are as the start-up leaves
// them (no test fixture sets them by hand).
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../framework/framework_run.h"
#include "../framework/test_podfile_util.h"
#include "../shell/player_objects.h"
#include "lhooks.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_input.h"
#include "vemo_mixer.h"
#include "vemo_scancodes.h"
#include "vemo_serial_mix.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_browser.h"
#include "vemo_sound_hooks.h"
#include "zorbel_app.h"
#include "zorbel_boot.h"
#include "zorbel_cart_image.h"
#include "zorbel_app_refs.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_gpio.h"
#include "zorbel_keys.h"
#include "zorbel_listing.h"
#include "zorbel_machine.h"
#include "zorbel_hooks.h"
#include "zorbel_main.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_start.h"
#include "zorbel_working_cart.h"

namespace
{

// An entry of a table: its table's name and its place among the table's
// pointers.
struct entry {
    std::string table;
    size_t index;
    bool operator==(const entry &o) const
    {
        return table == o.table && index == o.index;
    }
};

#define ENTRY(type, field)                                                                         \
    entry                                                                                          \
    {                                                                                              \
#type, offsetof(type, field) / sizeof(void *)                                              \
    }

// The entries of a table of pointers that still hold their defaults.
template <class Table>
void collect_defaults(const char *name, const Table &now, const Table &defaults,
                      std::vector<entry> *out)
{
    static_assert(sizeof(Table) % sizeof(void *) == 0, "a table holds pointers only");
    for (size_t i = 0; i < sizeof(Table) / sizeof(void *); i++)
        if (memcmp((const char *)&now + i * sizeof(void *),
                   (const char *)&defaults + i * sizeof(void *), sizeof(void *)) == 0)
            out->push_back({name, i});
}

std::vector<entry> entries_left_at_defaults()
{
    std::vector<entry> left;
    collect_defaults("vemo_app_hooks", vemo_app_hook, vemo_app_hook_defaults, &left);
    collect_defaults("zb_engine_hooks", zb_hooks, zb_hooks_defaults, &left);
    collect_defaults("vemo_sound_hooks", vemo_sound_hook, vemo_sound_hook_defaults, &left);
    collect_defaults("zorbel_sound_hooks", zorbel_hook.sound, zorbel_hook_defaults.sound, &left);
    collect_defaults("zorbel_cart_hooks", zorbel_hook.cart, zorbel_hook_defaults.cart, &left);
    collect_defaults("zorbel_player_hooks", zorbel_hook.player, zorbel_hook_defaults.player, &left);
    collect_defaults("zorbel_browser_hooks", zorbel_hook.browser, zorbel_hook_defaults.browser,
                     &left);
    collect_defaults("zorbel_app_refs", zorbel_app_ref, zorbel_app_ref_defaults, &left);
    collect_defaults("zorbel_cart_app_refs", zorbel_cart_app_ref, zorbel_cart_app_ref_defaults,
                     &left);
    collect_defaults("zorbel_shell_hooks", zorbel_shell_hook, zorbel_shell_hook_defaults, &left);
    collect_defaults("zorbel_shell_browser_hooks", zorbel_shell_browser_hook,
                     zorbel_shell_browser_hook_defaults, &left);
    collect_defaults("zorbel_gpio_backend", zorbel_gpio_hw, zorbel_gpio_hw_defaults, &left);
    return left;
}

// zorbel_dyn has no hardware: its pins stay in machine memory.
const std::vector<entry> left_on_purpose = {
    ENTRY(zorbel_gpio_backend, read),         ENTRY(zorbel_gpio_backend, write),
    ENTRY(zorbel_gpio_backend, spi_transfer), ENTRY(zorbel_gpio_backend, led_write),
    ENTRY(zorbel_gpio_backend, pause),        ENTRY(zorbel_gpio_backend, close),
};

void reset_every_table()
{
    vemo_app_hooks_reset();
    zb_hooks_reset();
    vemo_sound_hooks_reset();
    zorbel_hooks_reset();
    zorbel_app_refs_reset();
    zorbel_cart_app_refs_reset();
    zorbel_shell_hooks_reset();
    zorbel_gpio_hw = zorbel_gpio_hw_defaults;
}

} // namespace

class StartupWiring : public FrameworkRun
{
  protected:
    void SetUp() override
    {
        FrameworkRun::SetUp();
        reset_every_table();
    }
    void TearDown() override
    {
        vemo_main_exit();
        free_player_objects();
        memset(pstate, 0, sizeof *pstate);
        reset_every_table();
        FrameworkRun::TearDown();
    }
};

TEST_F(StartupWiring, EveryUpCallIsInstalledByTheRealStartUp)
{
    // Before the start-up every entry is a default: the check sees them.
    EXPECT_GT(entries_left_at_defaults().size(), left_on_purpose.size());

    zorbel_install_components();
    vemo_main_init(argc(), argv());

    std::vector<entry> left = entries_left_at_defaults();
    for (const entry &e : left) {
        bool meant = false;
        for (const entry &m : left_on_purpose)
            meant |= m == e;
        EXPECT_TRUE(meant) << e.table << " entry " << e.index
                           << " (counted from 0 in the order its header declares them)"
                              " is still its default after the start-up";
    }
    for (const entry &m : left_on_purpose) {
        bool still = false;
        for (const entry &e : left)
            still |= m == e;
        EXPECT_TRUE(still) << m.table << " entry " << m.index
                           << " is installed now: take it off the list of defaults";
    }
}

// What start-up sets, read back after the real start-up with no settings of
// its own (defaults, no config.txt, no switches).
TEST_F(StartupWiring, StartUpLeavesTheSettingsAndObjectsThePlayerRunsOn)
{
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    zorbel_machine *m = pstate;

    // Settings and flags.
    EXPECT_EQ(cconfig.console_sound, 1) << "sound runs on the console's channels";
    EXPECT_EQ(cconfig.screen_size[0], 580) << "a screen size below 32 falls back";
    EXPECT_EQ(cconfig.screen_size[1], 540);
    EXPECT_STREQ(vemo_state.application_title, "zorbel");
    EXPECT_STREQ(vemo_state.window_title, "zorbel") << "the bundle's title";
    EXPECT_EQ(app.play_src, 2);
    EXPECT_EQ(vemo_post_mix_func, mix_serial_sound_buffer);
    EXPECT_NE(vemo_back_page, nullptr);

    // Folders and paths.
    for (const char *folder :
         {"carts/", "backup/", "cdata/", "cstore/", "plates/", "bbs/", "bbs/carts/", "bbs/labels/"})
        EXPECT_TRUE(std::filesystem::is_directory(user_dir() + folder)) << folder;
    EXPECT_EQ(std::string(m->root_path), user_dir() + "carts/");
    EXPECT_EQ(std::string(m->cdata_path), user_dir() + "cdata/");

    // The bundle and the machine's objects.
    EXPECT_NE(m->data_pod, nullptr);
    EXPECT_NE(m->gui_pod, nullptr);
    EXPECT_NE(m->font_pod, nullptr);
    EXPECT_NE(zorbel_system_cart, nullptr);
    for (vemo_bitmap *b : m->display_pages)
        EXPECT_NE(b, nullptr);
    EXPECT_EQ(m->draw_target, m->display_pages[0]);
    EXPECT_NE(m->composed_screen, nullptr);
    EXPECT_NE(app.video_frame, nullptr);
    EXPECT_NE(m->pixel_bitmap, nullptr);
    EXPECT_NE(m->tile_bitmap, nullptr);
    EXPECT_NE(m->live_cart, nullptr);

    // The code tabs, with the settings of a tab width of 1.
    EXPECT_EQ(m->tab_count, 16);
    EXPECT_EQ(m->current_tab, m->code_tabs[0]);
    for (const vemo_ctext *ct : m->code_tabs) {
        ASSERT_NE(ct, nullptr);
        EXPECT_EQ(ct->glyph_width, 4);
        EXPECT_EQ(ct->line_height, 6);
        EXPECT_EQ(ct->tab_width, 4);
        EXPECT_EQ(ct->lower_case_paste, 1);
    }

    // One loaded cart, fresh, whose hash the machine holds; no cart path.
    EXPECT_EQ(pitems, 1);
    ASSERT_NE(pitem[0].cart, nullptr);
    char hash[41];
    hash_cart(pitem[0].cart, hash);
    EXPECT_STREQ(m->loaded_cart_hash, hash);
    EXPECT_EQ(m->cart_path[0], 0);

    // The boot sequence from its first frame.
    EXPECT_EQ(m->mode, ZORBEL_MODE_BOOT);
    EXPECT_EQ(m->frame_count, ZORBEL_BOOT_FIRST_FRAME);

    // A reboot leaves the machine's part of it as the start-up did.
    m->frame_count = 40;
    reboot_machine();
    EXPECT_EQ(m->mode, ZORBEL_MODE_BOOT);
    EXPECT_EQ(m->frame_count, ZORBEL_BOOT_FIRST_FRAME);
    ASSERT_NE(pitem[0].cart, nullptr);
    hash_cart(pitem[0].cart, hash);
    EXPECT_STREQ(m->loaded_cart_hash, hash);
    EXPECT_EQ(m->current_tab, m->code_tabs[0]);
    EXPECT_EQ(cconfig.console_sound, 1);
}

// -x: stopped, with the run of the command-line cart pending.
TEST_F(StartupWiring, DashXLeavesTheCartToRunOnTheFirstFrame)
{
    std::string cart = dir_.file("x.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\nx=1\n");
    set_args({"zorbel", "-x", cart});
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_RUN);
    EXPECT_EQ(cconfig.console_sound, 1);
    EXPECT_EQ(app.play_src, 2);
    ASSERT_NE(pitem[0].cart, nullptr);
    EXPECT_NE(strstr(pitem[0].cart->code, "x=1"), nullptr);
}

// After the start-up the POD reader makes every item type its chunks carry,
// the audio engine's synths included.
TEST_F(StartupWiring, StartUpReadsEveryItemTypeOfAPod)
{
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    ChunkBytes bytes;
    bytes.header();
    for (const LaterChunk &c : later_chunks())
        bytes.raw(c.bytes);
    vemo_pod *pod = load_pod_bytes(bytes.str());
    ASSERT_NE(pod, nullptr);
    const int want[] = {VEMO_ITEM_MODEL,  VEMO_ITEM_ANIM,   VEMO_ITEM_SYNTH,
                        VEMO_ITEM_VOXMAP, VEMO_ITEM_VOXMAP, VEMO_ITEM_MATERIAL};
    ASSERT_EQ(pod->count, 6);
    for (int slot = 0; slot < 6; slot++) {
        EXPECT_EQ(item_type(pod, slot), want[slot]) << slot;
        EXPECT_NE(cpod_get_item(pod, slot, want[slot]), nullptr) << slot;
    }
    vemo_destroy_pod(pod);
}

// ctrl-r takes in the working cart's file when another program changed it.
TEST_F(StartupWiring, CtrlRReloadsACartFileChangedOutside)
{
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    std::string path = dir_.file("edited.zb");
    const std::string head = "zorbel cartridge // x\nversion 27\n__lua__\n";
    write_file(path, head + "x=1\n");
    ASSERT_EQ(load_working_cart(path.c_str()), 0);
    ASSERT_NE(pitem[0].cart, nullptr);
    EXPECT_NE(strstr(pitem[0].cart->code, "x=1"), nullptr);

    write_file(path, head + "x=2\n");
    vemo_fake()->ticks = 60000;
    vemokey[VEMO_SCANCODE_LCTRL] = 1;
    last_vemokey[VEMO_SCANCODE_LCTRL] = 1;
    vemokey_buffer[0] = 'r';
    vemokey_buffer_pos = 1;
    process_running_keypresses();
    memset(vemokey, 0, sizeof vemokey);
    memset(last_vemokey, 0, sizeof last_vemokey);
    ASSERT_NE(pitem[0].cart, nullptr);
    EXPECT_NE(strstr(pitem[0].cart->code, "x=2"), nullptr) << pitem[0].cart->code;
}

// -kiosk: at boot frame 66 the machine stops, enters the cart browser, whose
// lists nobody set up, and keeps the boot text; the head cart never runs and
// a button press ends the program.
TEST_F(StartupWiring, TheKioskBootEntersTheBrowserAtFrame66)
{
    set_args({"zorbel", "-kiosk"});
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
    // browse_enter closes the exit menu
    browse_exit_menu = 1;
    for (int i = 0; i < 400 && pstate->frame_count <= 66; i++) {
        EXPECT_EQ(browse_exit_menu, 1) << "entered before frame 66";
        vemo_fake()->ticks += 34;
        vemo_main_update();
    }
    EXPECT_EQ(browse_exit_menu, 0);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(pstate->ui_mode, 2);
    for (int i = 0; i < 30; i++) {
        vemo_fake()->ticks += 34;
        vemo_main_update();
        vemo_main_draw();
    }
    EXPECT_EQ(pstate->cart_path[0], 0) << "the head cart stays unbooted";
    EXPECT_EQ(vemo_quit, 0);
    vemo_fake()->keys[VEMO_SCANCODE_Z] = 1;
    for (int i = 0; i < 2; i++) {
        vemo_fake()->ticks += 34;
        vemo_handle_system_messages();
        vemo_main_update();
    }
    vemo_fake()->keys[VEMO_SCANCODE_Z] = 0;
    EXPECT_EQ(vemo_quit, 1);
    vemo_quit = 0;
    browse_exit_menu = 0;
}

// The shut-down ends a folder listing in progress and closes its search.
TEST_F(StartupWiring, TheShutDownClosesAListingInProgress)
{
    zorbel_install_components();
    vemo_main_init(argc(), argv());
    snprintf(pstate->root_path, sizeof pstate->root_path, "%s/", dir_.path().c_str());
    zorbel_ls.stage = ZORBEL_LISTING_START;
    zorbel_ls.lines_left = 1000;
    snprintf(zorbel_ls.pattern, sizeof zorbel_ls.pattern, "*");
    zorbel_list_files();
    ASSERT_NE(zorbel_ls.find.handle, nullptr);
    vemo_main_exit();
    EXPECT_EQ(zorbel_ls.find.handle, nullptr);
    EXPECT_EQ(zorbel_ls.stage, ZORBEL_LISTING_NONE);
}
