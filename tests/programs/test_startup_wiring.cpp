// The player's real start-up, as zorbel_dyn runs it, on the fake platform:
// every table through which a lower layer calls up is installed, except the
// few entries the player leaves at their defaults on purpose.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../framework/framework_run.h"
#include "../shell/player_objects.h"
#include "lhooks.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_input.h"
#include "vemo_scancodes.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_browser.h"
#include "vemo_sound_hooks.h"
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
