// Controllers through the media library's virtual joysticks: mapping files,
// plugging, validation of held inputs, unplugging and plugging back.
#include <unistd.h>

#include "framework_fixture.h"
#include "save_faults.h"
#include "test_video_util.h"
#include "vemo_path.h"

// Bit numbers in the button mask vemo_get_joystick reports: A is bit 0 and B is bit 1.
#define BUTTON_A 0
#define BUTTON_B 1

// Each test runs on the SDL platform layer with a temporary home folder, so the per-user mapping
// file starts out absent. TearDown shuts down the joystick layer and detaches every virtual
// device. It then quits the platform if SetUp started it, restores the previous platform and
// clears the home path.
class Controllers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        old_ = vemo_platform_get();
        vemo_platform_set(vemo_platform_sdl());
        video_test_defaults();
        // The framework looks for the per-user mapping file under this home path, which is where
        // per_user_file points.
        snprintf(cconfig.home, sizeof cconfig.home, "%s", home_.path().c_str());
        ASSERT_EQ(p()->init(VEMO_INIT_GAMECONTROLLER | VEMO_INIT_JOYSTICK | VEMO_INIT_EVENTS), 0)
            << p()->get_error();
        // Set only once init has passed its assertion, so TearDown quits only a platform that
        // actually started.
        started_ = true;
    }
    void TearDown() override
    {
        vemo_joystick_exit();
        // Detaching from the last index down means each index still names an attached device while
        // the count shrinks.
        for (int d = p()->num_joysticks() - 1; d >= 0; d--)
            p()->joystick_detach_virtual(d);
        if (started_)
            p()->quit();
        vemo_platform_set(old_);
        memset(cconfig.home, 0, sizeof cconfig.home);
    }
    static const vemo_platform *p()
    {
        return vemo_platform_sdl();
    }
    // One pass of the framework's event pump (which connects and
    // disconnects devices), then the state of slot 0.
    void pump()
    {
        vemo_handle_system_messages();
    }
    // The button mask of a slot, read through the framework's own call; the axis outputs are
    // dropped.
    int buttons(int slot = 0)
    {
        int x, y, b;
        vemo_get_joystick(slot, &x, &y, &b);
        return b;
    }
    // The device behind a slot: the joystick of its controller when the slot holds a mapped
    // controller, otherwise its raw joystick.
    vemo_joystick *pad(int slot = 0)
    {
        return sdl_controller[slot] ? p()->controller_joystick(sdl_controller[slot])
                                    : sdl_joystick[slot];
    }
    void set_button(int b, int down)
    {
        // Events are pumped after each change so the next read sees the new state.
        p()->joystick_set_virtual_button(pad(), b, down);
        p()->pump_events();
    }
    void set_axis(int a, int v)
    {
        p()->joystick_set_virtual_axis(pad(), a, v);
        p()->pump_events();
    }
    std::string per_user_file() const
    {
        return home_.file("sdl_controllers.txt");
    }
    const vemo_platform *old_ = nullptr;
    bool started_ = false;
    TempDir home_;
};

// The first init creates the per-user file holding only its comment line and does not read it. A
// second init reads the file and logs no mapping from it.
TEST_F(Controllers, PerUserFileIsCreatedWithItsCommentLine)
{
    LogCapture log;
    ASSERT_EQ(vemo_joystick_init(), 0);
    EXPECT_EQ(read_file(per_user_file()), "// add SDL2 game controller mappings to this file\n");
    EXPECT_EQ(log.text().find("Reading controller mappings"), std::string::npos);
    EXPECT_NE(log.text().find("found 0 joysticks\n"), std::string::npos);
    EXPECT_EQ(vemo_joystick_inited, 1);
    vemo_joystick_exit();
    EXPECT_EQ(vemo_joystick_inited, 0);
    // Read the second time: nothing in it but the comment.
    LogCapture again;
    vemo_joystick_init();
    EXPECT_NE(again.text().find("Reading controller mappings: " + per_user_file() + "\n"),
              std::string::npos);
    EXPECT_EQ(again.text().find("controller mapping: "), std::string::npos);
}

// The per-user file is made as any save is: whole or not at all, and a
// failure is told.
TEST_F(Controllers, APerUserFileThatCannotBeMadeIsTold)
{
    // Each try removes the file first, so the next init has to create it again. After every failed
    // creation, no final or temporary file may remain in home, and the error line must name the
    // file.
    std::set<int> kinds = fail_each_step({
        [&] {
            vemo_joystick_init();
            vemo_joystick_exit();
        },
        [&] { unlink(per_user_file().c_str()); },
        [&](const failed_save &f) {
            EXPECT_FALSE(vemo_file_exists(per_user_file().c_str()));
            EXPECT_EQ(names_in(home_.path()), std::set<std::string>{});
            EXPECT_EQ(f.err, save_failure_line(per_user_file()));
        },
    });
    EXPECT_EQ(kinds, every_kind_of_step());
    // The init made after the injected failures writes the file as usual.
    EXPECT_EQ(read_file(per_user_file()), "// add SDL2 game controller mappings to this file\n");
}

// Each built-in mapping must end with a comma, map button a, and be accepted by the platform.
// There must be more than two of them, and the last must start with "hidapi,*,".
TEST_F(Controllers, BuiltInTableIsWellFormed)
{
    int n = 0;
    for (; controller_db_mapping[n]; n++) {
        std::string m = controller_db_mapping[n];
        EXPECT_EQ(m.back(), ',') << m;
        EXPECT_NE(m.find(",a:"), std::string::npos) << m;
        EXPECT_EQ(p()->controller_add_mapping(m.c_str()) >= 0, true) << m;
    }
    ASSERT_GT(n, 2);
    EXPECT_EQ(std::string(controller_db_mapping[n - 1]).rfind("hidapi,*,", 0), 0u);
}

// The program folder's file is read before the per-user file, so the per-user "Test Pad Two",
// which has the same GUID, updates the mapping added from the program folder. The per-user file
// also shows the line rules: surrounding whitespace and CR are trimmed, a bad line is logged as
// failed, an over-long line is dropped rather than cut, and a "//" line is never logged.
TEST_F(Controllers, MappingFilesProgramFolderFirstThenPerUser)
{
    char exe[1024];
    // readlink does not terminate what it writes, so one byte is kept free for the terminator set
    // below.
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(len, 0);
    exe[len] = 0;
    std::string program_file =
        std::string(exe).substr(0, std::string(exe).rfind('/') + 1) + "sdl_controllers.txt";
    const char *guid = "03000000aa5500001111000000010000";
    std::string first = std::string(guid) + ",Test Pad One,a:b0,b:b1,";
    std::string second = std::string(guid) + ",Test Pad Two,a:b1,b:b0,";
    write_file(program_file, "// from the program's folder\n" + first + "\n");
    std::string too_long = std::string(guid) + ",Long," + std::string(1100, 'x') + ",";
    write_file(per_user_file(), "   \n\t" + second + "  \r\n/" + first + "\nnot a mapping\n" +
                                    too_long + "\n// the end\n");
    LogCapture log;
    vemo_joystick_init();
    // Removed straight after init so the program folder holds no leftover mapping file.
    unlink(program_file.c_str());
    std::string text = log.text();
    size_t program = text.find("Reading controller mappings: " + program_file + "\n");
    size_t added = text.find(" added controller mapping: " + first + "\n");
    size_t user = text.find("Reading controller mappings: " + per_user_file() + "\n");
    size_t updated = text.find(" updated controller mapping: " + second + "\n");
    ASSERT_NE(program, std::string::npos) << text;
    ASSERT_NE(added, std::string::npos) << text;
    ASSERT_NE(user, std::string::npos) << text;
    ASSERT_NE(updated, std::string::npos) << text;
    // The order of the four log lines is the order in which the files and mappings were processed.
    EXPECT_LT(program, added);
    EXPECT_LT(added, user);
    EXPECT_LT(user, updated);
    EXPECT_NE(text.find(" failed to add controller mapping: not a mapping\n"), std::string::npos);
    EXPECT_EQ(text.find("Long,"), std::string::npos) << "an over-long line is not cut and added";
    EXPECT_EQ(text.find("the end"), std::string::npos);
}

TEST_F(Controllers, PlugValidateUnplugReplug)
{
    ASSERT_EQ(vemo_joystick_init(), 0);
    EXPECT_EQ(vemo_count_joysticks(), 0);
    LogCapture log;
    int device = p()->joystick_attach_virtual(1, 6, 15, 0);
    ASSERT_EQ(device, 0);
    // The device is only connected when the framework's event pump runs.
    pump();
    ASSERT_NE(sdl_controller[0], nullptr);
    EXPECT_EQ(vemo_state.controller_added, 0x100);
    EXPECT_NE(log.text().find("Controller 0: Virtual Controller\n"), std::string::npos);
    EXPECT_NE(log.text().find("Number of Buttons: 15\n"), std::string::npos);

    // A held button and a stick at full deflection count only after they
    // have once been seen at rest.
    set_button(BUTTON_A, 1);
    set_axis(0, 32767);
    // Before validation, both read as zero: the button as released and the stick as centred. One
    // warning is logged and its two flags are set, while attached_error_shown stays clear.
    int x = -1, y = -1, b = -1;
    vemo_get_joystick(0, &x, &y, &b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(x, 0);
    EXPECT_NE(log.text().find("** button 0 not validated on joystick 0\n"), std::string::npos);
    EXPECT_EQ(button_validated_error_shown, 1);
    EXPECT_EQ(validated_error_shown, 1);
    EXPECT_EQ(attached_error_shown, 0);
    set_button(BUTTON_A, 0);
    // Once the button has been seen released and the stick away from full deflection, both count,
    // and the stick value is reported as set.
    set_axis(0, -1000);
    vemo_get_joystick(0, &x, &y, &b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(x, -1000);
    set_button(BUTTON_A, 1);
    set_button(BUTTON_B, 1);
    set_button(14, 1); // pad right
    set_axis(0, 32767);
    vemo_get_joystick(0, &x, &y, &b);
    // 1 | 2 | (1 << 14) is 0x4003: A, B and button 14 held.
    EXPECT_EQ(b, 1 | 2 | (1 << 14));
    EXPECT_EQ(x, 32767);

    // Unplugged: the slot is closed and reads idle.
    ASSERT_EQ(p()->joystick_detach_virtual(device), 0);
    pump();
    EXPECT_EQ(sdl_controller[0], nullptr);
    EXPECT_EQ(vemo_state.controller_removed, 0x100);
    // An emptied slot reads no buttons.
    EXPECT_EQ(buttons(), 0);

    // Plugged back: a fresh slot, validated afresh, and it works.
    device = p()->joystick_attach_virtual(1, 6, 15, 0);
    ASSERT_EQ(device, 0);
    pump();
    ASSERT_NE(sdl_controller[0], nullptr);
    // Validation state is cleared for the new device, so the held-input rule applies again.
    EXPECT_EQ(vemo_joystick_button_validated[0], 0u);
    set_button(BUTTON_A, 1);
    // A button pressed from the start reads 0. Once it has been seen released, the next press
    // reads 1.
    EXPECT_EQ(buttons(), 0);
    set_button(BUTTON_A, 0);
    EXPECT_EQ(buttons(), 0);
    set_button(BUTTON_A, 1);
    EXPECT_EQ(buttons(), 1);
    // Each kind of warning came once in the whole run.
    std::string text = log.text();
    // The validation warning appears once across both plugs; it is not repeated for the second
    // device.
    size_t first = text.find("not validated on joystick");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("not validated", first + 1), std::string::npos) << text;
}

TEST_F(Controllers, SlotsFollowDeviceIndexAndRemovalFindsTheRightOne)
{
    vemo_joystick_init();
    // A device that comes and goes first, so that instance ids and device
    // indices differ.
    ASSERT_EQ(p()->joystick_attach_virtual(1, 6, 15, 0), 0);
    pump();
    ASSERT_EQ(p()->joystick_detach_virtual(0), 0);
    pump();
    ASSERT_EQ(p()->joystick_attach_virtual(1, 6, 15, 0), 0);
    // The two new devices take indices 0 and 1.
    ASSERT_EQ(p()->joystick_attach_virtual(1, 6, 15, 0), 1);
    pump();
    ASSERT_NE(sdl_controller[0], nullptr);
    ASSERT_NE(sdl_controller[1], nullptr);
    vemo_controller *second = sdl_controller[1];
    // Removing the first device must close slot 0, not the slot numbered by
    // the removed device's instance id.
    ASSERT_EQ(p()->joystick_detach_virtual(0), 0);
    pump();
    EXPECT_EQ(sdl_controller[0], nullptr);
    EXPECT_EQ(sdl_controller[1], second);
    EXPECT_EQ(vemo_state.controller_removed, 0x100);
    // The second controller is left open and still attached.
    EXPECT_EQ(p()->controller_attached(second), 1);
}

TEST_F(Controllers, MappingFromTheFileAndUnmappedDevices)
{
    // A device with no mapping opens as a raw joystick and reads idle.
    vemo_joystick_init();
    LogCapture log;
    // A device with no mapping, attached after init.
    ASSERT_EQ(p()->joystick_attach_virtual(0, 2, 4, 0), 0);
    vemo_joystick_exit();
    // A fresh init opens the devices attached at that moment.
    vemo_joystick_init();
    EXPECT_EQ(sdl_controller[0], nullptr);
    ASSERT_NE(sdl_joystick[0], nullptr);
    EXPECT_NE(log.text().find("Unmapped Joystick 0: "), std::string::npos);
    EXPECT_EQ(vemo_count_joystick_buttons(0), 4);
    // Even after being seen released, a pressed raw button reads 0, because an unmapped device
    // reports no buttons.
    set_button(0, 0);
    buttons();
    set_button(0, 1);
    EXPECT_EQ(buttons(), 0);

    // The same device with a mapping in the per-user file is a controller,
    // its buttons as the file says.
    char guid[64];
    // The GUID of device 0, as text.
    p()->joystick_device_guid(0, guid, sizeof guid);
    memset(guid + 4, '0', 4); // mapping strings leave out the name's checksum
    vemo_joystick_exit();
    write_file(per_user_file(),
               std::string(guid) + ",Mapped Pad,a:b3,b:b2,x:b1,y:b0,leftx:a1,lefty:a0,\n");
    vemo_joystick_init();
    ASSERT_NE(sdl_controller[0], nullptr);
    EXPECT_EQ(sdl_joystick[0], nullptr);
    EXPECT_NE(log.text().find("Controller 0: Mapped Pad\n"), std::string::npos);
    // Every raw button is released and read once, so each is validated before the presses that
    // follow.
    for (int raw = 0; raw < 4; raw++)
        set_button(raw, 0);
    buttons();
    set_button(3, 1);
    EXPECT_EQ(buttons(), 1 << BUTTON_A);
    set_button(3, 0);
    set_button(0, 1);
    // Raw button 0 is mapped to y, which is bit 3 of the mask.
    EXPECT_EQ(buttons(), 1 << 3); // y
    set_axis(1, 2000);
    int x, y;
    // leftx is raw axis 1, so the x axis follows the 2000 set on axis 1.
    vemo_get_joystick_axes(0, 0, 1, &x, &y);
    EXPECT_EQ(x, 2000);
}

// A raw joystick is also closed when unplugged, and its slot then counts no buttons.
TEST_F(Controllers, UnpluggedRawJoystickIsClosed)
{
    ASSERT_EQ(p()->joystick_attach_virtual(0, 2, 4, 0), 0);
    vemo_joystick_init();
    ASSERT_NE(sdl_joystick[0], nullptr);
    ASSERT_EQ(p()->joystick_detach_virtual(0), 0);
    pump();
    EXPECT_EQ(sdl_joystick[0], nullptr);
    EXPECT_EQ(vemo_count_joystick_buttons(0), 0);
}

TEST_F(Controllers, ReadsOutsideTheSlotsAreIdle)
{
    // Starting the outputs at 7 makes a zero sum prove each one was written.
    int x = 7, y = 7, b = 7;
    vemo_get_joystick(0, &x, &y, &b); // not initialised
    EXPECT_EQ(x + y + b, 0);
    vemo_joystick_init();
    // -1, 8 and 100 lie outside the slots, and slot 0 is empty, so every read is idle. Null
    // outputs are accepted.
    for (int slot : {-1, 0, 8, 100}) {
        x = y = b = 7;
        vemo_get_joystick(slot, &x, &y, &b);
        EXPECT_EQ(x + y + b, 0) << slot;
        vemo_get_joystick_axes(slot, 0, 1, &x, &y);
        EXPECT_EQ(x + y, 0) << slot;
    }
    vemo_get_joystick(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(vemo_count_joystick_buttons(-1), 0);
    EXPECT_EQ(vemo_count_joystick_buttons(9), 0);
}
