// A running cart's machine on the fake platform: keys and controllers are
// set on the fake and reach the buttons through the framework's event pump
// and controller reader.
#ifndef buttons_fixture_h
#define buttons_fixture_h

#include <cstring>

#include "machine_fixture.h"
#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_scancodes.h"
#include "vemo_state.h"
#include "zorbel_app_refs.h"
#include "zorbel_buttons.h"

class ButtonsTest : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        old_platform_ = vemo_platform_get();
        vemo_fake_reset();
        vemo_platform_set(vemo_platform_fake());
        saved_sleep_[0] = cconfig.foreground_sleep_ms;
        saved_sleep_[1] = cconfig.background_sleep_ms;
        cconfig.foreground_sleep_ms = 0;
        cconfig.background_sleep_ms = 0;
        vemo_keys_init();
        vemo_state.paused = 0;
        vemo_state.wheel_x = vemo_state.wheel_y = 0;
        zorbel_app_refs_reset();
        for (int32_t &mask : m->button_masks)
            mask = -1;
        m->mode = ZORBEL_MODE_RUNNING;
        m->cart_runs = 1;
        m->fps = m->target_fps = 30;
        vemo_fake()->ticks = 1000;
    }
    void TearDown() override
    {
        for (int i = 0; i < VEMO_MAX_CONTROLLERS; i++)
            sdl_controller[i] = nullptr;
        vemo_joystick_inited = 0;
        vemo_keys_init();
        cconfig.foreground_sleep_ms = saved_sleep_[0];
        cconfig.background_sleep_ms = saved_sleep_[1];
        zorbel_app_refs_reset();
        vemo_platform_set(old_platform_);
        MachineTest::TearDown();
    }

    void hold(int scancode, bool down)
    {
        vemo_fake()->keys[scancode] = down ? 1 : 0;
        int mod = 0;
        if (vemo_fake()->keys[VEMO_SCANCODE_LCTRL])
            mod |= VEMO_KMOD_LCTRL;
        if (vemo_fake()->keys[VEMO_SCANCODE_RCTRL])
            mod |= VEMO_KMOD_RCTRL;
        vemo_fake()->mod_state = mod;
    }
    void release_all()
    {
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        vemo_fake()->mod_state = 0;
    }
    // Nothing held, nothing counting down.
    void fresh_buttons()
    {
        release_all();
        vemo_handle_system_messages();
        memset(m->buttons, 0, sizeof m->buttons);
        memset(m->buttons_previous, 0, sizeof m->buttons_previous);
        memset(m->buttons_blocked, 0, sizeof m->buttons_blocked);
        memset(m->buttons_pressed, 0, sizeof m->buttons_pressed);
        memset(m->buttons_repeat, 0, sizeof m->buttons_repeat);
    }
    // One host frame: the pump samples the keys, then the cart frame's
    // button step.
    void frame()
    {
        vemo_fake()->ticks += 1000 / (m->fps ? m->fps : 30);
        vemo_handle_system_messages();
        update_buttons();
    }
    // Only the pump, then a plain sample of the inputs.
    void sample()
    {
        vemo_fake()->ticks += 16;
        vemo_handle_system_messages();
        read_buttons();
    }

    // Controller in a fake slot, opened by the framework and seen at rest so
    // that its inputs count.
    void plug_controller(int slot = 0)
    {
        vemo_fake_device &d = vemo_fake()->devices[slot];
        d = vemo_fake_device{};
        d.present = d.is_controller = d.attached = 1;
        d.num_axes = 6;
        d.num_buttons = 15;
        vemo_joystick_inited = 1;
        ASSERT_EQ(connect_joystick(slot), 0);
        int x, y, b;
        vemo_get_joystick(slot, &x, &y, &b);
    }
    void controller(int x, int y, int bits, int slot = 0)
    {
        vemo_fake_device &d = vemo_fake()->devices[slot];
        d.axes[0] = x;
        d.axes[1] = y;
        for (int b = 0; b < 32; b++)
            d.buttons[b] = bits >> b & 1;
    }

    const vemo_platform *old_platform_ = nullptr;
    int saved_sleep_[2] = {0, 0};
};

#endif
