// The video ring and its GIF files, read back with giflib.
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <unistd.h>

#include "../framework/save_faults.h"
#include "frame_fixture.h"
#include "test_child.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "vemo_scancodes.h"
#include "zorbel_keys.h"
#include "zorbel_memmap.h"
#include "zorbel_message.h"
#include "zorbel_video.h"

namespace
{
// Opens a GIF with giflib and reads all of its frames into SavedImages; gif stays null if the file
// cannot be opened or read, so tests can ASSERT on it.
struct gif_file {
    GifFileType *gif = nullptr;
    explicit gif_file(const std::string &path)
    {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        // On a failed read the file is closed and the pointer cleared, so the destructor does not
        // close it again.
        if (gif && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    ~gif_file()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
    // RasterBits holds one colour index per pixel, row after row, using the frame's own width;
    // frame, x and y are not checked against the image.
    int pixel(int frame, int x, int y) const
    {
        const SavedImage &im = gif->SavedImages[frame];
        return im.RasterBits[y * im.ImageDesc.Width + x];
    }
};
} // namespace

class Video : public FrameTest
{
  protected:
    // Each test starts with a one-second ring at scale 1, full-length recording off, a fresh
    // desktop folder (given with a trailing slash), and an 8-bit screen-sized bitmap to draw
    // frames into.
    void SetUp() override
    {
        FrameTest::SetUp();
        zorbel_install_shell_screens();
        // Clears any frames recorded by an earlier test.
        reset_video();
        desktop = dir_.path() + "/desk";
        vemo_mkdir(desktop.c_str());
        snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/", desktop.c_str());
        app.gif_len = 1;
        app.gif_scale = 1;
        app.record_full_length = 0;
        frame = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    }
    void TearDown() override
    {
        // The ring is cleared before the frame bitmap and the fixture are torn down.
        reset_video();
        vemo_destroy_bitmap(frame);
        FrameTest::TearDown();
    }
    std::string gif_path(int n)
    {
        // Saved names are desktop/base_n.gif with n counting from 0; tests use it to predict which
        // file a save takes.
        return desktop + "/" + get_output_file_name_base() + "_" + std::to_string(n) + ".gif";
    }
    // A frame of colour c with one pixel of colour dot at (5, 5).
    void record(int c, int dot)
    {
        // Covers 0 to 127 on both axes; the saved GIF is 128 by 128 times the scale.
        vemo_rectfill(frame, 0, 0, 127, 127, c);
        vemo_putpixel(frame, 5, 5, dot);
        record_video_frame(frame);
    }
    // ctrl-9, the hot key that saves what was recorded.
    static void press_save_key()
    {
        vemokey[VEMO_SCANCODE_LCTRL] = 1;
        vemokey[VEMO_SCANCODE_9] = 1;
        process_hot_keys();
        // Releases every key, so later hot-key processing does not see ctrl-9 still held.
        memset(vemokey, 0, sizeof vemokey);
    }
    std::string desktop;
    vemo_bitmap *frame = nullptr;
};

TEST_F(Video, RingSizes)
{
    struct Case {
        int gif_len, full, frames;
    };
    // The ring holds gif_len seconds at 30 frames each, so 8 gives 240. gif_len is clamped at 120
    // seconds (3600 frames), and 0 records nothing. Full-length recording gives 3600 even when
    // gif_len is 0.
    const Case cases[] = {{8, 0, 240},    {1, 0, 30},     {0, 0, 0},   {120, 0, 3600},
                          {121, 0, 3600}, {500, 0, 3600}, {0, 1, 3600}};
    for (const Case &c : cases) {
        app.gif_len = c.gif_len;
        app.record_full_length = c.full;
        EXPECT_EQ(zorbel_video_ring_size(), c.frames) << c.gif_len << " " << c.full;
    }
}

TEST_F(Video, FullRingKeepsTheNewestFramesInOrder)
{
    app.gif_len = 8;
    for (int i = 0; i < 300; i++) {
        // The frame number is split over two pixels, the low byte at (0,0) and the high byte at
        // (1,0), so each of the 300 frames is distinct.
        vemo_putpixel(frame, 0, 0, i & 255);
        vemo_putpixel(frame, 1, 0, i >> 8);
        record_video_frame(frame);
    }
    // 239 frames kept: the message says 239 / 30 + 1 = 8 seconds
    ASSERT_EQ(video_clip_index, 239);
    EXPECT_EQ(get_current_gif_len() + 1, 8);
    for (int j = 0; j < 239; j++) {
        // The oldest kept frame comes first: j = 0 holds frame 61 and j = 238 holds frame 299.
        int i = 300 - 239 + j;
        ASSERT_EQ((int)vemo_getpixel(video_clip[j], 0, 0), i & 255) << j;
        ASSERT_EQ((int)vemo_getpixel(video_clip[j], 1, 0), i >> 8) << j;
    }
    reset_video();
    EXPECT_EQ(get_current_gif_len(), 0);
    // Once the ring is empty, saving reports nothing to save.
    EXPECT_EQ(save_gif(), ZORBEL_GIF_NOTHING);
}

TEST_F(Video, AShorterRingKeepsTheNewestFrames)
{
    app.gif_len = 2;
    // 51 frames fit in a two-second ring of 60.
    for (int i = 0; i < 51; i++) {
        vemo_putpixel(frame, 0, 0, i);
        record_video_frame(frame);
    }
    ASSERT_EQ(video_clip_index, 51);
    app.gif_len = 1;
    vemo_putpixel(frame, 0, 0, 51);
    record_video_frame(frame);
    // Shrinking the ring to 30 and adding frame 51 keeps 29 frames, the newest last: index 28
    // holds 23 + 28 = 51.
    ASSERT_EQ(video_clip_index, 29);
    for (int j = 0; j < 29; j++)
        EXPECT_EQ((int)vemo_getpixel(video_clip[j], 0, 0), 23 + j) << j;
}

TEST_F(Video, NothingRecordedWhenSwitchedOff)
{
    app.gif_len = 0;
    for (int i = 0; i < 10; i++)
        record(1, 2);
    EXPECT_EQ(video_clip_index, 0);
    EXPECT_EQ(save_gif(), ZORBEL_GIF_NOTHING);
    EXPECT_FALSE(vemo_file_exists(gif_path(0).c_str()));
}

TEST_F(Video, GifFramesDelaysPaletteAndTransparency)
{
    // The first 32 palette entries get distinct colours, so the map check can tell them apart.
    for (int i = 0; i < 32; i++)
        vemo_palette->colour[i] = {(uint8_t)(i * 7), (uint8_t)(i * 5 + 1), (uint8_t)(255 - i)};
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        app.gif_scale = scale;
        // The first file stays on the desktop, so the second scale's save takes number 1.
        reset_video();
        record(1, 2);
        record(1, 2); // unchanged: all transparent
        record(1, 3); // only the dot changes
        ASSERT_EQ(save_gif(), ZORBEL_GIF_SAVED);
        std::string path = gif_path(scale == 1 ? 0 : 1);
        gif_file f(path);
        ASSERT_NE(f.gif, nullptr) << path;
        EXPECT_EQ(f.gif->SWidth, 128 * scale);
        EXPECT_EQ(f.gif->SHeight, 128 * scale);
        ASSERT_EQ(f.gif->ImageCount, 3);

        // the first frame carries the 32-entry map: 18 palette colours, then black
        const ColorMapObject *map = f.gif->SavedImages[0].ImageDesc.ColorMap;
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->ColorCount, 32);
        for (int i = 0; i < 32; i++) {
            GifColorType want = {0, 0, 0};
            if (i < 18)
                want = {vemo_palette->colour[i].r, vemo_palette->colour[i].g,
                        vemo_palette->colour[i].b};
            EXPECT_EQ(map->Colors[i].Red, want.Red) << i;
            EXPECT_EQ(map->Colors[i].Green, want.Green) << i;
            EXPECT_EQ(map->Colors[i].Blue, want.Blue) << i;
        }
        // Later frames have no colour map of their own.
        EXPECT_EQ(f.gif->SavedImages[1].ImageDesc.ColorMap, nullptr);

        for (int i = 0; i < 3; i++) {
            GraphicsControlBlock gcb;
            ASSERT_EQ(DGifSavedExtensionToGCB(f.gif, i, &gcb), GIF_OK) << i;
            // Every frame has a delay of 3 hundredths of a second and uses index 17 as
            // transparent.
            EXPECT_EQ(gcb.DelayTime, 3);
            EXPECT_EQ(gcb.TransparentColor, 17);
        }
        // the first frame loops for ever
        const SavedImage &first = f.gif->SavedImages[0];
        bool netscape = false;
        // Looks for the 11-byte NETSCAPE2.0 application block that holds the loop count.
        for (int k = 0; k < first.ExtensionBlockCount; k++) {
            const ExtensionBlock &b = first.ExtensionBlocks[k];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                !memcmp(b.Bytes, "NETSCAPE2.0", 11))
                netscape = true;
        }
        EXPECT_TRUE(netscape);

        // Each source pixel becomes an s by s block, so the dot at (5,5) covers 5s to 5s+s-1 on
        // both axes; at s = 3 that is 15 to 17.
        int s = scale;
        EXPECT_EQ(f.pixel(0, 0, 0), 1);
        EXPECT_EQ(f.pixel(0, 5 * s, 5 * s), 2);
        EXPECT_EQ(f.pixel(0, 5 * s + s - 1, 5 * s + s - 1), 2);
        // The second frame equals the first, and the third differs only in the dot, so only its
        // s*s block is drawn, in colour 3.
        int opaque1 = 0, opaque2 = 0;
        for (int y = 0; y < 128 * s; y++)
            for (int x = 0; x < 128 * s; x++) {
                opaque1 += f.pixel(1, x, y) != 17;
                if (f.pixel(2, x, y) != 17) {
                    opaque2++;
                    EXPECT_EQ(f.pixel(2, x, y), 3);
                }
            }
        EXPECT_EQ(opaque1, 0) << "a static picture is all transparent after the first frame";
        EXPECT_EQ(opaque2, s * s) << "only the changed pixel is drawn";
    }
}

TEST_F(Video, ExtendedColoursWidenTheMap)
{
    // Colour 130 lies beyond the 32-entry map, so the map grows to 256 entries.
    record(1, 130);
    ASSERT_EQ(save_gif(), ZORBEL_GIF_SAVED);
    gif_file f(gif_path(0));
    ASSERT_NE(f.gif, nullptr);
    ASSERT_NE(f.gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(f.gif->SavedImages[0].ImageDesc.ColorMap->ColorCount, 256);
    EXPECT_EQ(f.pixel(0, 5, 5), 130);
}

TEST_F(Video, NamesNeverOverwriteAndFailuresLeaveNothing)
{
    // A file already named _0 must survive: the two saves take _1 and _2, and _0 keeps its four
    // bytes.
    FILE *keep = fopen(gif_path(0).c_str(), "wb");
    ASSERT_NE(keep, nullptr);
    fputs("keep", keep);
    fclose(keep);
    record(1, 2);
    ASSERT_EQ(save_gif(), ZORBEL_GIF_SAVED);
    ASSERT_EQ(save_gif(), ZORBEL_GIF_SAVED);
    EXPECT_TRUE(vemo_file_exists(gif_path(1).c_str()));
    EXPECT_TRUE(vemo_file_exists(gif_path(2).c_str()));
    char text[8] = {};
    FILE *again = fopen(gif_path(0).c_str(), "rb");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fread(text, 1, sizeof text, again), 4u);
    fclose(again);
    EXPECT_STREQ(text, "keep");

    // a desktop "folder" that is a file
    std::string blocked = desktop + "/" + get_output_file_name_base() + "_0.gif";
    // The desktop path now names a file, so the save fails and creates nothing beneath it.
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/", blocked.c_str());
    EXPECT_EQ(save_gif(), ZORBEL_GIF_FAILED);
    EXPECT_FALSE(
        vemo_file_exists((blocked + "/" + get_output_file_name_base() + "_0.gif").c_str()));
}

// Two players with one desktop saving recordings at the same moments: each
// name goes to one of them, so every recording is kept and each player's
// successes are true. Large frames keep each save long enough that the two
// choose their names while the other is still writing.
TEST_F(Video, TwoPlayersAtOnceOverwriteNoRecording)
{
    const int players = 2, saves = 10, scale = 8;
    app.gif_scale = scale;
    const auto log_of = [&](int player) { return dir_.file("log" + std::to_string(player)); };
    // race_forked runs the lambda once for each player and collects each result, here the count of
    // successful saves.
    std::vector<int> saved = race_forked(players, [&](int player) {
        vemo_state.log_file = fopen(log_of(player).c_str(), "w");
        int ok = 0;
        for (int i = 0; i < saves; i++) {
            // Who saved it in the colour, and when in the dot.
            reset_video();
            record(1 + player, 3 + i);
            ok += save_gif() == ZORBEL_GIF_SAVED;
        }
        fclose(vemo_state.log_file);
        return ok;
    });
    EXPECT_EQ(saved, std::vector<int>(players, saves));
    // 20 files: no save overwrote another.
    EXPECT_EQ(names_in(desktop).size(), (size_t)(players * saves));
    std::set<std::pair<int, int>> kept;
    for (int n = 0; n < players * saves; n++) {
        gif_file f(gif_path(n));
        ASSERT_NE(f.gif, nullptr) << gif_path(n);
        // Colour minus 1 gives the player, and the dot minus 3 gives the save's index.
        kept.insert({f.pixel(0, 0, 0) - 1, f.pixel(0, 5 * scale, 5 * scale) - 3});
    }
    for (int player = 0; player < players; player++)
        for (int i = 0; i < saves; i++)
            EXPECT_TRUE(kept.count({player, i})) << "player " << player << " recording " << i;
    // Each player's log names the files its own recordings got, in order.
    const std::string told = "saving video to: ";
    for (int player = 0; player < players; player++) {
        std::string log = read_file(log_of(player));
        int i = 0;
        // Each "saving video to: " line is followed by a path that ends at the newline; the paths
        // must show this player's saves in order.
        for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) {
            size_t end = log.find('\n', at);
            std::string path = log.substr(at + told.size(), end - at - told.size());
            gif_file f(path);
            ASSERT_NE(f.gif, nullptr) << path;
            EXPECT_EQ(f.pixel(0, 0, 0) - 1, player) << path << " in the log of player " << player;
            EXPECT_EQ(f.pixel(0, 5 * scale, 5 * scale) - 3, i++) << path;
        }
        EXPECT_EQ(i, saves) << log;
    }
}

// A player killed while it writes a long recording leaves nothing behind,
// hidden or numbered: the number is taken only by a whole recording, so the
// next one still gets it.
TEST_F(Video, APlayerKilledWhileSavingTakesNoNumber)
{
    // Four seconds at scale 8 make 120 frames of 1024 by 1024.
    app.gif_len = 4;
    app.gif_scale = 8;
    // Frames of scattered colours, slow to compress at this scale.
    for (int f = 0; f < 4 * ZORBEL_VIDEO_FPS; f++) {
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x++)
                vemo_putpixel(frame, x, y, (x * 7 + y * 13 + f * 5 + (x * y) % 11) & 15);
        record_video_frame(frame);
    }
    // Output is flushed before fork, so buffered text is not written by both processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // killed at its third write
        vemo_fault_arm_kill(4);
        save_gif();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    child_run killed = wait_child(pid);
    // If the child ended some other way, the cut-off was never tested.
    ASSERT_EQ(killed.signal, SIGKILL) << "the save ended before it could be cut off";
    EXPECT_TRUE(names_in(desktop).empty()) << *names_in(desktop).begin() << " was left";

    // The next save must take number 0, as if the killed save never ran.
    app.gif_len = 1;
    app.gif_scale = 1;
    reset_video();
    record(1, 2);
    ASSERT_EQ(save_gif(), ZORBEL_GIF_SAVED);
    gif_file f(gif_path(0));
    EXPECT_NE(f.gif, nullptr);
}

TEST_F(Video, FailedSaveAtAnyStepLeavesNothingAndIsTold)
{
    record(1, 2);
    record(3, 4);
    std::set<std::string> names;
    int result = 0;
    // The three lambdas run the save, note the desktop's names, and check a failed run: the result
    // is FAILED, the names are unchanged, and the error line names the file the save would have
    // taken, whose number is the count of files already there.
    std::set<int> kinds = fail_each_step({
        [&] { result = save_gif(); },
        [&] { names = names_in(desktop); },
        [&](const failed_save &f) {
            EXPECT_EQ(result, ZORBEL_GIF_FAILED);
            EXPECT_EQ(names_in(desktop), names);
            EXPECT_EQ(f.err, save_failure_line(gif_path((int)names.size())));
        },
    });
    // Every kind of step was failed once, and the last run succeeded.
    EXPECT_EQ(kinds, every_kind_of_step());
    EXPECT_EQ(result, ZORBEL_GIF_SAVED);

    // The hot key tells the user.
    vemo_fault_arm(1);
    testing::internal::CaptureStderr();
    press_save_key();
    std::string err = testing::internal::GetCapturedStderr();
    // Disarmed, so later saves are not affected.
    vemo_fault_arm(0);
    EXPECT_STREQ(app.message, "** failed to save video");
    EXPECT_NE(err.find("could not save " + desktop), std::string::npos) << err;
}

TEST_F(Video, HotKeySavesWhatThePlayerRecorded)
{
    app.gif_len = 2;
    start_counting_cart(30);
    for (int i = 0; i < 40; i++)
        host_frame(34);
    // At least a second of frames has been recorded.
    EXPECT_GE(video_clip_index, 30);
    press_save_key();
    EXPECT_STREQ(app.message, "saved 2 second gif to desktop");
    gif_file f(gif_path(0));
    ASSERT_NE(f.gif, nullptr);
    // Each recorded frame becomes one image in the file.
    EXPECT_EQ(f.gif->ImageCount, video_clip_index);
}

// With gif_len 0 the hot key finds nothing recorded, says so and writes no
// file, however long the cart ran.
TEST_F(Video, HotKeyWithRecordingOffSavesNothing)
{
    app.gif_len = 0;
    start_counting_cart(30);
    for (int i = 0; i < 40; i++)
        host_frame(34);
    // Nothing was recorded, however many frames the cart ran.
    EXPECT_EQ(video_clip_index, 0);
    press_save_key();
    EXPECT_STREQ(app.message, "no video recorded (rec: ctrl-8)");
    EXPECT_FALSE(vemo_file_exists(gif_path(0).c_str()));
}

TEST_F(Video, LabelIsACopyOfTheComposedScreen)
{
    vemo_rectfill(pstate->composed_screen, 0, 0, 127, 127, 9);
    // The label is copied from the composed screen into the first item's cart.
    set_cart_label();
    vemo_bitmap *label = pitem[0].cart->label;
    ASSERT_NE(label, nullptr);
    // A separate bitmap, so later drawing on the screen does not change the label.
    EXPECT_NE(label, pstate->composed_screen);
    EXPECT_EQ(vemo_getpixel(label, 64, 64), 9u);
    vemo_rectfill(pstate->composed_screen, 0, 0, 127, 127, 3);
    // capture_label copies the screen again, and the label follows.
    zorbel_hook.player.capture_label();
    EXPECT_EQ(vemo_getpixel(pitem[0].cart->label, 64, 64), 3u);
}
