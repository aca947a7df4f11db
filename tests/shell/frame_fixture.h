#ifndef FRAME_FIXTURE_H
#define FRAME_FIXTURE_H

// The player between start-up and the boot sequence: the framework on the
// fake platform with a 128x128 back page, the bundle's GUI and font pods, the
// machine's bitmaps, carts and code tabs, and the shell's frame loop driven
// one host frame at a time on the fake clock.

#include <string>
#include <vector>

#include "lua.h"
#include "player_objects.h"
#include "shell_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_input.h"
#include "vemo_main.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_state.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_bundle.h"
#include "zorbel_console.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_hooks.h"
#include "zorbel_main.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_shell_install.h"
#include "zorbel_update.h"

struct printed_text {
    std::string text;
    int colour;
};

class FrameTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        printed().clear();
        zorbel_console_listener = [](const char *text, int colour) {
            printed().push_back({text, colour});
        };
        vemo_init();
        // the pump's sleep would move the fake clock
        cconfig.foreground_sleep_ms = cconfig.background_sleep_ms = 0;
        open_screen(128, 128);
        zorbel_app_ref_fields();
        ASSERT_EQ(zorbel_open_bundle(ZORBEL_BINARY_DIR "/data.pod"), 0);
        zorbel_create_machine_objects();
        reboot_machine();
        reset_runtime_state();
        zorbel_install_engine_hooks();
        zorbel_update_reset();
        zorbel_shell_hooks_reset();
        zorbel_hooks_reset();
        zorbel_install_shell_tables();
        vemo_system_active = 1;
        vemo_fake()->ticks = 1000;
    }
    void TearDown() override
    {
        zorbel_console_listener = nullptr;
        zorbel_shell_hooks_reset();
        zorbel_hooks_reset();
        free_player_objects();
        vemo_state.paused = 0;
        vemo_state.sound_hold = 0;
        ShellTest::TearDown();
    }

    static std::vector<printed_text> &printed()
    {
        static std::vector<printed_text> lines;
        return lines;
    }

    void open_screen(int w, int h)
    {
        cconfig.windowed = 1;
        ASSERT_EQ(vemo_set_screen(w, h, 8, VEMO_SCREEN_WINDOWED), 0);
    }

    // Cart code in tab 0, run by the next update as the runtime asks for it.
    void start_cart(const std::string &code)
    {
        vemo_ctext *tab = pstate->code_tabs[0];
        ASSERT_LT(code.size(), (size_t)tab->capacity);
        memcpy(tab->text, code.c_str(), code.size() + 1);
        pstate->pending_action = ZORBEL_PENDING_RUN;
    }
    // A cart that counts its frames in n, at a frame rate of its own.
    void start_counting_cart(int fps)
    {
        start_cart("n=0 function _mainloop() _set_fps(" + std::to_string(fps) +
                   ") while true do n=n+1 flip() end end");
    }

    // One host frame of the main loop, ms after the previous one: the event
    // pump (with keys), the update, and the draw unless the update skipped
    // it. Returns whether the frame was drawn.
    bool host_frame(int ms, bool pump = false)
    {
        vemo_fake()->ticks += (uint32_t)ms;
        if (pump)
            vemo_handle_system_messages();
        skip_frame = 0;
        vemo_main_update();
        if (skip_frame)
            return false;
        vemo_main_draw();
        return true;
    }

    int global_int(const char *name)
    {
        if (!L0_command)
            return -1;
        lua_getglobal(L0_command, name);
        int v = lua_type(L0_command, -1) == LUA_TNUMBER ? (int)(lua_tonumber(L0_command, -1) >> 16)
                                                        : -1;
        lua_pop(L0_command, 1);
        return v;
    }
    int cart_frames()
    {
        return global_int("n");
    }

    int back_pixel(int x, int y)
    {
        return (int)vemo_getpixel(vemo_back_page, x, y);
    }
};

#endif
