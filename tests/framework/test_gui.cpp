// GUI elements driven frame by frame through the fake platform's mouse.
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "test_video_util.h"
#include "vemo_gui.h"
#include "vemo_main.h"
#include "vemo_pod.h"
#include "vemo_sound_hooks.h"

// One recorded handler call: the element's name from data[0], plus the message and mouse arguments
// exactly as the GUI passed them.
struct gui_call {
    std::string name;
    int message, x, y, buttons;
};
// Shared by every test through the record handler. frame() and the tests clear it before each pass
// they inspect.
static std::vector<gui_call> calls;
// lock_depth follows the fake audio lock hooks, locks_taken counts every lock, and calls_unlocked
// counts handler calls made while the lock was not held.
static int lock_depth, locks_taken, calls_unlocked;

static int record(vemo_gui_element *e, int x, int y, int buttons, int message)
{
    // data[0] must hold a C string, as add() stores. An element added another way must set it
    // before any message arrives.
    calls.push_back({(const char *)e->data[0], message, x, y, buttons});
    if (lock_depth == 0)
        calls_unlocked++;
    return 0;
}

class Gui : public FakePlatformTest
{
  protected:
    // Each frame() adds its delay to a fake clock that starts at 10000 ms, and tests stamp quick
    // clicks with the current tick value.
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        // A 128 x 128 page letterboxed in a 400 x 384 window: 3 window
        // pixels a page pixel, 8 pixels in from the left.
        vemo_fake()->video_driver = "x11";
        cconfig.windowed = 1;
        cconfig.pixel_perfect = 0;
        vemo_set_window_size(400, 384);
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        ASSERT_EQ(vemo_gui_init(), 0);
        vemo_fake()->ticks = 10000;
        calls.clear();
        lock_depth = locks_taken = calls_unlocked = 0;
        // The audio hooks are swapped for counters so the tests can show that handlers run inside
        // the lock. The saved copy is restored in TearDown, so later tests see the previous hooks.
        saved_hooks_ = vemo_sound_hook;
        vemo_sound_hook.lock_audio = [] {
            lock_depth++;
            locks_taken++;
        };
        vemo_sound_hook.unlock_audio = [] { lock_depth--; };
    }
    void TearDown() override
    {
        vemo_sound_hook = saved_hooks_;
        vemo_gui_exit();
        FakePlatformTest::TearDown();
    }

    int add(const char *name, int x, int y, int w, int h, int type = 1)
    {
        // Elements go on vemo_back_page with record as their handler. A full table returns a
        // negative slot, and then no name is stored.
        int slot = vemo_add_guie(vemo_back_page, x, y, w, h, type, record);
        if (slot >= 0)
            vemo_get_gui_element(slot)->data[0] = (void *)name;
        return slot;
    }
    // One frame, dt milliseconds after the last, with the mouse at page
    // pixel (x, y); returns the messages sent, as "name:message" words.
    std::string frame(int dt, int x, int y, uint32_t buttons = 0)
    {
        // The clock advances before the pass, so the GUI measures press, release and click
        // intervals from the dt values.
        vemo_fake()->ticks += (uint32_t)dt;
        // Page pixel x spans window pixels 8 + 3x to 10 + 3x. Adding 1 puts the pointer in the
        // middle of that span; for example, x = 12 gives window pixel 45.
        vemo_fake()->mouse_x = 8 + 3 * x + 1;
        vemo_fake()->mouse_y = 3 * y + 1;
        vemo_fake()->mouse_buttons = buttons;
        // Clearing first makes the result hold only this pass's messages.
        calls.clear();
        vemo_process_gui();
        return sent();
    }
    static std::string sent()
    {
        std::string out;
        for (const gui_call &c : calls)
            out += (out.empty() ? "" : " ") + c.name + ":" + std::to_string(c.message);
        return out;
    }
    vemo_sound_hooks saved_hooks_{};
};

TEST_F(Gui, WithNoElementsNothingIsReadOrLocked)
{
    // A quick click and some wheel movement are pending, yet with no elements the pass must
    // neither take the audio lock nor consume them.
    vemo_state.click_button = 1;
    vemo_state.click_time = 10000;
    vemo_state.wheel_y = 3;
    EXPECT_EQ(frame(10, 5, 5, 1), "");
    EXPECT_EQ(locks_taken, 0);
    EXPECT_EQ(vemo_state.click_button, 1); // the quick click is still there
    EXPECT_EQ(vemo_state.wheel_y, 3);
}

// Message sequences over one element at (10, 10)-(29, 29) on a 128-wide page,
// where a double press must land within 2 pixels.
TEST_F(Gui, MouseSequencesOverOneElement)
{
    // One step is one frame: its delay in ms, the page position, the buttons held, and the
    // messages expected in that frame.
    struct Step {
        int dt, x, y;
        uint32_t buttons;
        const char *want;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"enter, hover, leave",
         {{10, 12, 12, 0, "a:3 a:1"},
          {10, 13, 12, 0, "a:3"},
          {10, 40, 40, 0, "a:2"},
          {10, 41, 40, 0, ""}}},
        {"press, drag, release 300 ms later within 10 pixels is a click",
         {{10, 12, 12, 0, "a:3 a:1"},
          {10, 12, 12, 1, "a:4 a:5"},
          {150, 20, 12, 1, "a:5"},
          {150, 20, 12, 0, "a:6 a:12 a:17"}}},
        {"a release too late or too far is no click",
         {{10, 12, 12, 1, "a:4 a:1 a:5"},
          {450, 12, 12, 0, "a:6 a:17"},
          {10, 12, 12, 1, "a:4 a:5"},
          {10, 12, 40, 0, "a:2 a:6"}}},
        {"pressing again soon and close is a double press, then a triple",
         {{10, 12, 12, 1, "a:4 a:1 a:5"},
          {100, 12, 12, 0, "a:6 a:12 a:17"},
          {150, 13, 12, 1, "a:4 a:11 a:5"},
          {50, 13, 12, 0, "a:6 a:12 a:15 a:17"},
          {100, 13, 13, 1, "a:4 a:18 a:11 a:5"}}},
        {"a second press too far away is no double press",
         {{10, 12, 12, 1, "a:4 a:1 a:5"},
          {50, 12, 12, 0, "a:6 a:12 a:17"},
          {50, 15, 12, 1, "a:4 a:5"}}},
        {"held and dragged off the element it still gets drag and release",
         {{10, 12, 12, 1, "a:4 a:1 a:5"}, {10, 50, 50, 1, "a:2 a:5"}, {10, 50, 50, 0, "a:6"}}},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty GUI holding one element at (10, 10), 20 x 20, which
        // covers page pixels 10 to 29.
        vemo_gui_clear();
        add("a", 10, 10, 20, 20);
        // Runs 1000 ms later, far off the element with no buttons, so no press or click from the
        // previous case counts towards this one.
        frame(1000, 100, 100, 0); // released, and nothing recent
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &s = c.steps[i];
            // Worked numbers: the click case's press and release are 150 + 150 = 300 ms and 8
            // pixels apart. The late release comes 450 ms after the press. The double press lands
            // 1 pixel from the first press, the triple 1 pixel from the double, and the refused
            // one 3 pixels away.
            EXPECT_EQ(frame(s.dt, s.x, s.y, s.buttons), s.want) << c.what << ", step " << i;
        }
    }
    EXPECT_EQ(calls_unlocked, 0); // handlers only ever ran under the audio lock
    // Every lock taken was released by the end.
    EXPECT_EQ(lock_depth, 0);
}

TEST_F(Gui, HandlersGetTheMouseInPagePixels)
{
    add("a", 10, 10, 20, 20);
    // Page pixel (12, 17) is window pixel (45, 52). The handler must get the page values back.
    frame(10, 12, 17, 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].x, 12);
    EXPECT_EQ(calls[0].y, 17);
    EXPECT_EQ(calls[0].buttons, 1);
}

TEST_F(Gui, OverlappingElementsTheLaterWinsUnlessTheEarlierIsElevated)
{
    // Slot 0 covers 0 to 49 and slot 1 covers 20 to 69, so (30, 30) hits both.
    int a = add("a", 0, 0, 50, 50);
    add("b", 20, 20, 50, 50);
    // With neither element elevated, the element added later owns the cursor.
    EXPECT_EQ(frame(10, 30, 30), "b:3 b:1");
    EXPECT_EQ(vemo_gui_cursor_element(), 1);
    vemo_gui_elevate_element(vemo_get_gui_element(a));
    // Once a is elevated it takes the cursor, and b is sent a message as it loses the cursor.
    EXPECT_EQ(frame(10, 30, 30), "b:2 a:3 a:1");
    EXPECT_EQ(vemo_gui_cursor_element(), 0);
    // Elevation lasts only while the element is hit.
    EXPECT_EQ(frame(10, 60, 60), "b:3 b:1 a:2");
    // a is no longer elevated, so b wins at (30, 30) again.
    EXPECT_EQ(frame(10, 30, 30), "b:3");
}

TEST_F(Gui, AfterClearAHeldButtonPressesNothingUntilReleased)
{
    add("a", 0, 0, 50, 50);
    // The button stays held from here, through the clear and the next two frames.
    frame(10, 5, 5, 1);
    vemo_gui_clear();
    EXPECT_EQ(vemo_gui_num_elements(), 0);
    add("b", 0, 0, 50, 50);
    // b, under a button that went down before b existed, is only sent the hover message and no
    // press.
    EXPECT_EQ(frame(1000, 5, 5, 1), "b:1");
    EXPECT_EQ(frame(10, 5, 5, 1), "");
    EXPECT_EQ(frame(10, 5, 5, 0), "b:3 b:17");
    // Only after a release does a new press reach b.
    EXPECT_EQ(frame(10, 5, 5, 1), "b:4 b:5");
}

TEST_F(Gui, WheelAndQuickClickGoToTheElementUnderTheMouse)
{
    add("a", 0, 0, 50, 50);
    add("b", 60, 0, 50, 50);
    frame(10, 5, 5);
    // Wheel deltas go to the element under the mouse as the handler's x and y.
    vemo_state.wheel_x = -1;
    vemo_state.wheel_y = 4;
    EXPECT_EQ(frame(10, 5, 5), "a:3 a:16");
    EXPECT_EQ(calls[1].x, -1);
    EXPECT_EQ(calls[1].y, 4);
    EXPECT_EQ(vemo_state.wheel_x, 0); // consumed
    EXPECT_EQ(vemo_state.wheel_y, 0);
    // With nothing pending, only the hover message is sent.
    EXPECT_EQ(frame(10, 5, 5), "a:3");

    // A click too quick for any frame to see the button down.
    vemo_state.click_button = 3;
    // Stamped with the current time and seen 100 ms later, the quick click reaches a, with its
    // button passed as buttons.
    vemo_state.click_time = vemo_fake()->ticks;
    EXPECT_EQ(frame(100, 5, 5), "a:3 a:12");
    EXPECT_EQ(calls[1].buttons, 3);
    EXPECT_EQ(vemo_state.click_button, 0); // forgotten once handled
    vemo_state.click_button = 1;
    vemo_state.click_time = vemo_fake()->ticks;
    // The same quick click with button 1 brings one more message than button 3 did.
    EXPECT_EQ(frame(100, 5, 5), "a:3 a:12 a:15");
    // Too old a quick click is not delivered.
    vemo_state.click_button = 1;
    vemo_state.click_time = vemo_fake()->ticks;
    // 600 ms after its stamp, the quick click is dropped; so the age limit lies between 100 and
    // 600 ms.
    EXPECT_EQ(frame(600, 5, 5), "a:3");
}

TEST_F(Gui, KeysGoToFocusedTextFieldsAndToElementsThatTakeEveryKey)
{
    struct Case {
        const char *name;
        int type;
        bool focus;
        bool gets_key;
    } cases[] = {
        {"field", VEMO_GUI_TYPE_CTEXT, false, false},
        {"focused", VEMO_GUI_TYPE_CTEXT, true, true},
        {"all", VEMO_GUI_TYPE_ALL_KEYS, false, true},
        {"plain", 1, false, false},
        {"plain_focused", 1, true, false},
    };
    for (const Case &c : cases) {
        // All five elements are 1 x 1 at the origin. Only keyboard routing matters here.
        int slot = add(c.name, 0, 0, 1, 1, c.type);
        if (c.focus)
            vemo_get_gui_element(slot)->flags |= VEMO_GUI_FOCUS;
    }
    calls.clear();
    // Key 40 reaches, in slot order, the focused text field and the element that takes every key.
    // The unfocused field and the plain elements, focused or not, get nothing.
    vemo_gui_key_event(40);
    EXPECT_EQ(sent(), "focused:9 all:9");
    for (const gui_call &c : calls) {
        EXPECT_EQ(c.x, 40);
        // The key code arrives as x, with y and buttons both zero.
        EXPECT_EQ(c.y + c.buttons, 0);
    }

    // Focusing slot 0 must clear the focus flag that slots 1 and 4 were given.
    vemo_gui_set_keyboard_focus(vemo_get_gui_element(0));
    EXPECT_EQ(vemo_gui_get_keyboard_focus(), vemo_get_gui_element(0));
    for (int slot = 1; slot < 5; slot++)
        EXPECT_FALSE(vemo_get_gui_element(slot)->flags & VEMO_GUI_FOCUS) << slot;
    // Null leaves no element focused.
    vemo_gui_set_keyboard_focus(nullptr);
    EXPECT_EQ(vemo_gui_get_keyboard_focus(), nullptr);
}

TEST_F(Gui, SlotsMessagesAndBroadcasts)
{
    // Slots fill in order, from 0 to VEMO_GUI_ELEMENTS - 1.
    for (int i = 0; i < VEMO_GUI_ELEMENTS; i++)
        ASSERT_EQ(add("x", 0, 0, 1, 1), i);
    EXPECT_EQ(add("full", 0, 0, 1, 1), -1); // never mistaken for slot 0
    EXPECT_EQ(vemo_get_gui_element(-1), nullptr);
    EXPECT_EQ(vemo_get_gui_element(VEMO_GUI_ELEMENTS), nullptr);
    vemo_gui_clear();

    // a and c have type 2; b has type 3.
    add("a", 0, 0, 10, 10, 2);
    add("b", 0, 0, 10, 10, 3);
    int c = add("c", 50, 50, 10, 10, 2);
    // Deleting slot 0 leaves a hole while slots 1 and 2 stay in use.
    vemo_delete_guie(0);
    EXPECT_EQ(vemo_gui_num_elements(), 2);
    calls.clear();
    vemo_gui_message(0, 42); // a freed slot gets nothing
    // A negative slot is ignored as well.
    vemo_gui_message(-1, 42);
    // The _ex form passes its x, y and buttons through unchanged to the handler.
    vemo_gui_message_ex(c, 43, 7, 8, 2);
    EXPECT_EQ(sent(), "c:43");
    EXPECT_EQ(calls[0].x, 7);
    EXPECT_EQ(calls[0].buttons, 2);

    // Slot 2 is in use though the count is 2: the cursor still finds it.
    frame(10, 55, 55);
    EXPECT_EQ(vemo_gui_cursor_element(), c);
    // c covers 50 to 59, so (100, 100) hits nothing and the cursor element becomes -1.
    frame(10, 100, 100);
    EXPECT_EQ(vemo_gui_cursor_element(), -1);

    calls.clear();
    // With 2, only c is reached among the live elements; b, of type 3, is skipped.
    vemo_gui_broadcast(50, 2);
    EXPECT_EQ(sent(), "c:50");
    calls.clear();
    // With 0, both live elements, b and c, get the message.
    vemo_gui_broadcast(51, 0);
    EXPECT_EQ(calls.size(), 2u);

    // A freed slot comes back zeroed.
    vemo_get_gui_element(0)->flags = 0x33;
    EXPECT_EQ(add("d", 0, 0, 1, 1), 0);
    EXPECT_EQ(vemo_get_gui_element(0)->flags, 0);
}

// Counts nested wait_for_key calls, so only the outermost call pumps messages and the recursion
// ends.
static int nested_depth;

static int wait_for_key(vemo_gui_element *e, int x, int y, int buttons, int message)
{
    record(e, x, y, buttons, message);
    // A handler that waits for input pumps messages itself; the GUI must
    // not run again inside it.
    nested_depth++;
    if (nested_depth == 1)
        vemo_handle_messages();
    nested_depth--;
    return 0;
}

TEST_F(Gui, TheMessagePassProcessesElementsOnceAndNeverInsideAHandler)
{
    // Added directly so the handler can be wait_for_key. Its name is set by hand because record
    // reads data[0].
    int slot = vemo_add_guie(vemo_back_page, 0, 0, 50, 50, 1, wait_for_key);
    vemo_get_gui_element(slot)->data[0] = (void *)"w";
    // Window pixel (23, 15) lies in page pixel (5, 5), inside the 0 to 49 element.
    vemo_fake()->mouse_x = 8 + 3 * 5;
    vemo_fake()->mouse_y = 3 * 5;
    calls.clear();
    // The handler's inner vemo_handle_messages must not start another GUI pass, so one pass's
    // messages appear once.
    vemo_handle_messages();
    EXPECT_EQ(sent(), "w:3 w:1");
    // The in-pass flag is clear again once the outer pass ends.
    EXPECT_EQ(vemo_processing_gui, 0);
    calls.clear();
    vemo_handle_messages();
    // With the mouse unmoved, the second call sends only the hover message.
    EXPECT_EQ(sent(), "w:3");
}
