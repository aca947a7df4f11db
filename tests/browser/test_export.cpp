/*
 * Tests the exporter: argument parsing, the cases it refuses, the icns writer, putting an icon
 * into a Windows player, the label shadow, Mac framework trees, the plist, and full exports into
 * per-platform folders and zip archives. The ExportTest fixture routes console output into
 * printed, gives pitem[0] a fresh cart with code and a label, names it "game.zb" and clears the
 * three pods. TearDown puts the old cart and listener back. The longest test builds its own bundle
 * with a player template, exports a cart from it and boots the result with the built player.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unzip.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../framework/save_faults.h"
#include "browser_fixture.h"
#include "test_child.h"
#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_bundle.h"
#include "zorbel_console.h"
#include "zorbel_export.h"
#include "zorbel_text_cart.h"
#include "zorbel_working_cart.h"

// Every line printed to the console during a test, cleared in SetUp; was_printed searches it.
static std::vector<std::string> printed;
// The int passed with each line is not used here.
static void listen(const char *text, int)
{
    printed.push_back(text);
}

class ExportTest : public BrowserTest
{
  protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        printed.clear();
        saved_listener_ = zorbel_console_listener;
        zorbel_console_listener = listen;
        // The cart in place before the test, put back in TearDown after the test's own is
        // destroyed.
        saved_cart_ = pitem[0].cart;
        pitem[0].cart = vemo_create_zorbel_cart();
        snprintf(pitem[0].cart->code, 64, "print('hi')");
        pitem[0].cart->label = vemo_create_bitmap(128, 128, 8);
        snprintf(pstate->cart_file_name, sizeof pstate->cart_file_name, "game.zb");
        pstate->gui_pod = nullptr;
        pstate->font_pod = nullptr;
        pstate->data_pod = nullptr;
    }
    void TearDown() override
    {
        vemo_destroy_zorbel_cart(pitem[0].cart);
        pitem[0].cart = saved_cart_;
        zorbel_console_listener = saved_listener_;
        BrowserTest::TearDown();
    }
    static bool was_printed(const std::string &text)
    {
        for (auto &p : printed)
            if (p.find(text) != std::string::npos)
                return true;
        return false;
    }
    static vemo_bitmap *icon()
    {
        // Each pixel is opaque with blue = x and green = y, so a byte found in any output names
        // the pixel it came from.
        vemo_bitmap *b = vemo_create_bitmap(128, 128, 32);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                ((uint32_t *)(void *)b->rows[y])[x] = 0xff000000u | (uint32_t)(y << 8 | x);
        return b;
    }

    void (*saved_listener_)(const char *, int) = nullptr;
    vemo_zorbel_cart *saved_cart_ = nullptr;
};

TEST_F(ExportTest, ParametersSplitIntoNamesAndSwitches)
{
    // The first word and the comma-joined words after -w are names, giving three. -i and -s take
    // numbers. -w, followed by a name rather than a number, reads as 1. -p takes the rest of its
    // text and reads as 0. A switch not given reads as -1.
    ASSERT_EQ(extract_parameters("out -i 5,-s 2 -w extra1,extra2 -p hello"), 0);
    EXPECT_EQ(param_list0.count, 3);
    EXPECT_STREQ(param_list0.names[0], "out");
    EXPECT_STREQ(param_list0.names[2], "extra2");
    struct row {
        char letter;
        int value;
    } rows[] = {{'i', 5}, {'s', 2}, {'w', 1}, {'p', 0}, {'c', -1}, {'f', -1}};
    for (const row &r : rows)
        EXPECT_EQ(export_param(r.letter), r.value) << r.letter;
    EXPECT_STREQ(param_list0.p_text, "hello");

    // An unknown letter, a bare '-' and a '-' before a digit each fail with -1 and print "bad
    // argument".
    for (const char *bad : {"out -X 1", "out -", "out -5"}) {
        printed.clear();
        EXPECT_EQ(extract_parameters(bad), -1) << bad;
        EXPECT_TRUE(was_printed("bad argument")) << bad;
    }
}

TEST_F(ExportTest, RefusalsWriteNothing)
{
    std::string seventeen = "out";
    // Sixteen extra carts after the output name, one more than the limit allows once the head cart
    // is counted.
    for (int i = 0; i < 16; i++)
        seventeen += " c" + std::to_string(i);
    struct row {
        std::string command;
        const char *message;
        bool label;
    } rows[] = {
        {seventeen, "too many carts! max: 16", true},
        {"", "no output file", true},
        {"out", "please capture a label or use -i", false},
    };
    for (const row &r : rows) {
        printed.clear();
        // Only the last row drops the label, so that row is refused for having neither a label nor
        // -i.
        if (!r.label) {
            vemo_destroy_bitmap(pitem[0].cart->label);
            pitem[0].cart->label = nullptr;
        }
        EXPECT_EQ(export_bin(r.command.c_str()), 1) << r.command;
        EXPECT_TRUE(was_printed(r.message)) << r.command;
        EXPECT_FALSE(vemo_directory_exists(path("out.bin").c_str()));
    }
}

TEST_F(ExportTest, IcnsLayout)
{
    vemo_bitmap *b = icon();
    ((uint32_t *)(void *)b->rows[0])[1] = 0x00123456; // transparent
    // Pixel (1, 0) has alpha 0, which the mask checked at the end must show.
    ASSERT_EQ(save_icns(b, path("i.icns").c_str()), 0);
    std::string f = read_file(path("i.icns"));
    ASSERT_EQ(f.size(), 65948u);
    EXPECT_EQ(f.substr(0, 8), std::string("icns\x00\x01\x01\x9c", 8));
    EXPECT_EQ(f.substr(8, 8), std::string("it32\x00\x00\xc1\x8c", 8));
    EXPECT_EQ(f.substr(16, 4), std::string(4, '\0'));
    // Each row of a colour plane is one count byte plus 128 values, 129 bytes in all, so a plane
    // takes 128 * 129 bytes and the green plane starts that far after the red.
    EXPECT_EQ((unsigned char)f[20], 127);          // a literal run of 128
    EXPECT_EQ((unsigned char)f[20 + 1 + 5], 0);    // red of (5, 0)
    size_t green = 20 + 128 * 129;                 // the green plane
    EXPECT_EQ((unsigned char)f[green + 1 + 5], 0); // green of (5, 0) is y
    // Skipping three 129-byte rows and the count byte gives pixel (0, 3), whose green is its y of
    // 3.
    EXPECT_EQ((unsigned char)f[green + 129 * 3 + 1], 3);
    // The mask follows the 8-byte file header and the whole it32 chunk of 49548 bytes, which is 8
    // + 4 + 3 * 128 * 129.
    size_t mask = 8 + 49548;
    EXPECT_EQ(f.substr(mask, 8), std::string("t8mk\x00\x00\x40\x08", 8));
    EXPECT_EQ((unsigned char)f[mask + 8], 0xff);
    EXPECT_EQ((unsigned char)f[mask + 9], 0);
    vemo_destroy_bitmap(b);
}

TEST_F(ExportTest, WindowsIconGoesWhereTheMarkerSaysAndOnlyThere)
{
    static const uint8_t marker[16] = {0xE8, 0xF1, 0xFF, 0xFF, 0xE8, 0xF1, 0xFF, 0xFF,
                                       0x9C, 0x76, 0x83, 0xFF, 0x9C, 0x76, 0x83, 0xFF};
    vemo_bitmap *b = icon();
    std::vector<uint8_t> exe(100000, 0xAA);
    memcpy(&exe[30000], marker, 16);
    ASSERT_EQ(inject_windows_icon(b, exe.data(), exe.size()), 0);
    // The picture starts 14632 bytes before the marker and fills 128 * 128 * 4 = 65536 bytes; the
    // bytes just outside it must stay 0xAA.
    size_t start = 30000 - 14632;
    // Bottom row first, B G R A: pixel (2, 127) holds x=2, y=127.
    EXPECT_EQ(exe[start + 2 * 4 + 0], 2);
    EXPECT_EQ(exe[start + 2 * 4 + 1], 127);
    EXPECT_EQ(exe[start + 2 * 4 + 3], 0xff);
    EXPECT_EQ(exe[start - 1], 0xAA);
    EXPECT_EQ(exe[start + 65536], 0xAA);

    struct row {
        size_t size, marker_at;
    } rows[] = {
        {100000, 100},  // no room before the marker
        {40000, 30000}, // the picture would run past the end
        {100000, 0},    // no marker at all (0: none written)
    };
    // Each case fails with 1 and leaves every byte as it was. With the marker at 100 the start
    // would fall before the data. With 40000 bytes the picture would end at 15368 + 65536 = 80904,
    // past the end. Only the last case logs the missing marker.
    for (const row &r : rows) {
        std::vector<uint8_t> data(r.size, 0xAA);
        if (r.marker_at)
            memcpy(&data[r.marker_at], marker, 16);
        std::vector<uint8_t> before = data;
        LogCapture log;
        EXPECT_EQ(inject_windows_icon(b, data.data(), data.size()), 1) << r.marker_at;
        EXPECT_EQ(data, before);
        if (!r.marker_at) {
            EXPECT_NE(log.text().find("export: couldn't find icon in exe"), std::string::npos);
        }
    }
    vemo_destroy_bitmap(b);
}

TEST_F(ExportTest, ShadowFallsBelowAndRightOfOpaquePixels)
{
    vemo_bitmap *b = vemo_create_bitmap(128, 128, 32);
    vemo_clear_bitmap(b);
    auto px = [b](int x, int y) -> uint32_t & { return ((uint32_t *)(void *)b->rows[y])[x]; };
    // One opaque white pixel; the shadow may not change it.
    px(50, 50) = 0xffffffff;
    generate_shadow(b);
    EXPECT_EQ(px(50, 50), 0xffffffffu);
    // The shadow is darker below and to the right of the pixel than above and to the left, reaches
    // no further than (70, 70), and is black.
    uint32_t near = px(52, 52) >> 24, other_side = px(48, 48) >> 24, far = px(70, 70) >> 24;
    EXPECT_GT(near, 0u);
    EXPECT_GT(near, other_side);
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(px(52, 52) & 0x00ffffffu, 0u);
    vemo_destroy_bitmap(b);
}

TEST_F(ExportTest, MacFrameworkItemsAreWrittenThreeTimes)
{
    vemo_pod *pod = vemo_create_pod(0);
    auto add = [pod](const char *name, const std::string &data) {
        vemo_stream *b = vemo_create_buffer(16);
        snprintf(b->name, sizeof b->name, "%s", name);
        if (!data.empty())
            cbuffer_add_data(b, data.data(), (int)data.size());
        cpod_add_item(pod, VEMO_ITEM_STREAM, b);
    };
    // An empty item becomes a folder.
    add("Headers", "");
    add("SDL2", "lib");
    add("_CodeSignature", "");
    // These two items test the two names that are not written, as checked below.
    add("x", "too short a name");
    add("../evil", "no");
    std::string fw = path("SDL2.framework/");
    ASSERT_EQ(mkdir(fw.c_str(), 0755), 0);
    // The call returns 1 for the refused "../evil" name yet still writes the other items.
    EXPECT_EQ(save_osx_framework(fw.c_str(), pod), 1); // the refused name
    struct stat st;
    // Folders sit under Versions/Current. The library is written three times, at the top and under
    // both version folders, while the code signature goes only under Versions/A.
    ASSERT_EQ(stat((fw + "Versions/Current/Headers").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read_file(fw + "SDL2"), "lib");
    EXPECT_EQ(read_file(fw + "Versions/A/SDL2"), "lib");
    EXPECT_EQ(read_file(fw + "Versions/Current/SDL2"), "lib");
    EXPECT_EQ(access((fw + "Versions/A/_CodeSignature").c_str(), F_OK), 0);
    EXPECT_NE(access((fw + "_CodeSignature").c_str(), F_OK), 0);
    EXPECT_NE(access((fw + "x").c_str(), F_OK), 0);
    // "../evil" would have landed beside the framework folder; nothing is there.
    EXPECT_NE(access(path("evil").c_str(), F_OK), 0);
    vemo_destroy_pod(pod);
}

TEST_F(ExportTest, PlistNamesTheBundle)
{
    ASSERT_EQ(create_plist_file(path("Info.plist").c_str(), "game"), 0);
    std::string text = read_file(path("Info.plist"));
    // The "\?" escapes keep the four question marks from being read as trigraphs.
    for (const char *part : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                             "<key>CFBundleIconFile</key>\n\t<string>game.icns",
                             "<string>com.zorbel_author.game</string>",
                             "<key>LSMinimumSystemVersion</key>\n\t<string>10.6",
                             "<string>APPL</string>", "<string>?\?\?\?</string>"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(ExportTest, SmallCartExportsToTreesAndZips)
{
    ASSERT_EQ(export_bin("game -c 0"), 0);
    std::string t = path("game.bin");
    EXPECT_TRUE(was_printed(t));
    // One export writes a tree for each platform under game.bin, with the Mac one as a .app
    // bundle.
    for (const char *f :
         {"/windows/data.pod", "/windows/game.exe", "/windows/SDL2.dll", "/linux/game",
          "/linux/game.png", "/raspi/game_dyn", "/game.app/Contents/MacOS/game",
          "/game.app/Contents/Resources/game.icns", "/game.app/Contents/Info.plist"})
        EXPECT_EQ(access((t + f).c_str(), F_OK), 0) << f;
    struct stat st;
    ASSERT_EQ(stat((t + "/linux/game").c_str(), &st), 0);
    // Players are written with mode 0775 so they can be run.
    EXPECT_EQ(st.st_mode & 0777, 0775u);

    // The bundle: system, GUI and font items, then the cart's 32 KiB image.
    vemo_pod *bundle = vemo_load_pod((t + "/linux/data.pod").c_str());
    ASSERT_NE(bundle, nullptr);
    // Items 0 to 2 hold the system, GUI and font items, so slot 3 is the cart's image, named by
    // the cart's file.
    auto *image = (vemo_stream *)cpod_get_item(bundle, 3, VEMO_ITEM_STREAM);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size, 32768);
    EXPECT_STREQ(image->name, "game.zb");
    vemo_destroy_pod(bundle);

    unzFile z = unzOpen64((t + "/game_linux.zip").c_str());
    ASSERT_NE(z, nullptr);
    std::vector<std::string> names;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        unz_file_info64 info;
        char name[256];
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
        if (std::string(name) == "game_linux/game") {
            // The upper 16 bits of a zip entry's external attributes hold the Unix mode: a regular
            // file with 0775.
            EXPECT_EQ(info.external_fa, 0x81FD0000u);
        }
    }
    unzClose(z);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"game_linux/data.pod", "game_linux/game",
                                               "game_linux/game.png"}));
    // A second export replaces the archive rather than adding to it.
    ASSERT_EQ(export_bin("game"), 0);
    z = unzOpen64((t + "/game_linux.zip").c_str());
    unz_global_info64 global;
    unzGetGlobalInfo64(z, &global);
    // Three entries again, as the archive is rebuilt, not appended to.
    EXPECT_EQ(global.number_entry, 3u);
    unzClose(z);
}

// A folder of the export that cannot be made, and every file that was to go
// in it, is told on the console, on standard error and in the log, and the
// export says it failed; the rest is written.
TEST_F(ExportTest, FilesThatCannotBeWrittenAreTold)
{
    std::string t = path("game.bin");
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    // A file where the linux folder should go stops that folder from being made.
    write_file(t + "/linux", "in the way");
    testing::internal::CaptureStderr();
    EXPECT_EQ(export_bin("game -c 0"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(was_printed("could not write " + t + "/linux"));
    EXPECT_TRUE(was_printed("could not write " + t + "/linux/data.pod"));
    // Standard error names the folder and every file meant for it.
    for (const char *f : {"/linux", "/linux/data.pod", "/linux/game.png"})
        EXPECT_NE(err.find(save_failure_line(t + f, "Not a directory")), std::string::npos)
            << f << err;
    // The file in the way is left as it was, and the other platforms are still written.
    EXPECT_EQ(read_file(t + "/linux"), "in the way");
    EXPECT_EQ(access((t + "/raspi/data.pod").c_str(), F_OK), 0);
}

TEST_F(ExportTest, MissingExtraCartStopsTheExport)
{
    // An extra cart counts toward "exporting 2 carts" before it is found missing, and then nothing
    // is written.
    EXPECT_EQ(export_bin("game nothere.zb"), 1);
    EXPECT_TRUE(was_printed("exporting 2 carts"));
    EXPECT_TRUE(was_printed("** nothere.zb not found"));
    EXPECT_NE(access(path("game.bin/linux/data.pod").c_str(), F_OK), 0);
}

// ---- a bundle with the players' template ----------------------------------

static vemo_stream *file_item(const char *name, const std::string &bytes)
{
    vemo_stream *b = vemo_create_buffer((int)bytes.size() + 1);
    snprintf(b->name, sizeof b->name, "%s", name);
    // Data is added only when there is some, so an empty item stays with size 0.
    if (!bytes.empty())
        cbuffer_add_data(b, bytes.data(), (int)bytes.size());
    return b;
}

static std::string pod_image(vemo_pod *pod)
{
    vemo_stream *b = vemo_create_buffer(1024);
    // The pod is written into the memory buffer rather than a file, and the bytes are returned as
    // a string.
    vemo_save_pod_file(nullptr, pod, b);
    std::string out((const char *)b->data, (size_t)b->size);
    vemo_destroy_buffer(b);
    return out;
}

// Each entry of an archive as zipinfo shows it: "mode version system".
static std::map<std::string, std::string> zipinfo_entries(const std::string &zip)
{
    // Only lines that split into nine fields with a ten-character mode first are kept, which skips
    // the header and summary lines. Each name maps to its "mode version system".
    std::map<std::string, std::string> out;
    std::istringstream lines(run_program({"zipinfo", zip}).out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string mode, version, system, size, kind, method, date, time, name;
        if (in >> mode >> version >> system >> size >> kind >> method >> date >> time >> name &&
            mode.size() == 10)
            out[name] = mode + " " + version + " " + system;
    }
    return out;
}

static uint32_t palette_argb(int c)
{
    // The palette colour as an opaque ARGB pixel, the form the exported icon uses.
    const vemo_rgb &rgb = vemo_palette->colour[c];
    return 0xff000000u | (uint32_t)rgb.r << 16 | (uint32_t)rgb.g << 8 | rgb.b;
}

// The whole way: a bundle of our own whose slot 7 holds small stand-ins for
// the players, a cart loaded from its file, the export, and the exported
// bundle booted by the real player.
TEST_F(ExportTest, TemplateBundleExportsPlayersThatBootTheCart)
{
    static const uint8_t marker[16] = {0xE8, 0xF1, 0xFF, 0xFF, 0xE8, 0xF1, 0xFF, 0xFF,
                                       0x9C, 0x76, 0x83, 0xFF, 0x9C, 0x76, 0x83, 0xFF};
    // The icon is expected 14632 bytes before the marker, as in the Windows icon test.
    const size_t marker_at = 30000, icon_at = marker_at - 14632;
    std::string windows(100000, '\0');
    // A running byte pattern, so any byte copied from the wrong place or changed shows in the
    // comparisons.
    for (size_t i = 0; i < windows.size(); i++)
        windows[i] = (char)(i * 7 + 3);
    memcpy(&windows[marker_at], marker, sizeof marker);

    vemo_pod *framework = vemo_create_pod(0);
    cpod_add_item(framework, VEMO_ITEM_STREAM, file_item("SDL2", "framework library"));
    cpod_add_item(framework, VEMO_ITEM_STREAM, file_item("Headers", ""));
    // Template slots by index, as the checks below read them: 0 Windows player, 1 the media
    // library DLL, 2 Linux, 3 Mac, 5 a pod holding the framework, 6 and 7 the two Pi players. Slot
    // 4 is never checked.
    std::vector<std::string> players = {windows,      "media library",     "linux player",
                                        "mac player", "not used",          pod_image(framework),
                                        "pi player",  "pi player, dynamic"};
    vemo_destroy_pod(framework);
    vemo_pod *templ = vemo_create_pod(0);
    for (size_t i = 0; i < players.size(); i++)
        cpod_add_item(templ, VEMO_ITEM_STREAM, file_item("player", players[i]));

    // The player's own system cart, GUI and font, fillers, the template.
    vemo_pod *own = vemo_load_pod(ZORBEL_BINARY_DIR "/data.pod");
    ASSERT_NE(own, nullptr);
    vemo_pod *bundle = vemo_create_pod(0);
    // Slots 0 to 2 are copied from the built player's own bundle so the exported bundle can really
    // boot.
    for (int slot = 0; slot < 3; slot++) {
        auto *item = (vemo_stream *)cpod_get_item(own, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(item, nullptr);
        cpod_add_item(bundle, VEMO_ITEM_STREAM,
                      file_item(item->name, std::string((const char *)item->data, item->size)));
    }
    // Slots 3 to 6 are fillers so the template lands in slot 7.
    for (int slot = 3; slot < 7; slot++)
        cpod_add_item(bundle, VEMO_ITEM_STREAM, file_item("filler", "filler"));
    cpod_add_item(bundle, VEMO_ITEM_STREAM, file_item("template", pod_image(templ)));
    vemo_destroy_pod(templ);
    vemo_destroy_pod(own);
    ASSERT_EQ(mkdir(path("source").c_str(), 0755), 0);
    vemo_save_pod(path("source/data.pod").c_str(), bundle);
    vemo_destroy_pod(bundle);
    // The bundle is opened as the current one, so the export reads its template from here.
    OpenBundle opened(path("source/data.pod"));
    ASSERT_TRUE(opened.ok());

    // The cart: a label of colour 8 on 0, and code that names itself and ends
    // the player.
    vemo_zorbel_cart *c = vemo_create_zorbel_cart();
    snprintf(c->code, VEMO_CART_CODE_SIZE,
             "printh(\"head cart: \"..tostr(stat(101))) extcmd(\"shutdown\")");
    // A colour 8 square from 40 to 89 on colour 0 gives the icon an opaque centre and see-through
    // corners.
    c->label = vemo_create_bitmap(128, 128, 8);
    vemo_clear_bitmap(c->label);
    for (int y = 40; y < 90; y++)
        memset(c->label->rows[y] + 40, 8, 50);
    ASSERT_EQ(vemo_save_zorbel_cart(c, path("game.zb").c_str()), 0);
    vemo_destroy_zorbel_cart(c);
    // Cleared so load_working_cart sets the cart file name from the file it loads.
    pstate->cart_file_name[0] = 0;
    ASSERT_EQ(load_working_cart(path("game.zb").c_str()), 0);

    ASSERT_EQ(export_bin("game -c 0"), 0);
    std::string t = path("game.bin");

    // Players and libraries come from the template byte for byte.
    struct copy {
        const char *file;
        int item;
        bool executable;
    } copies[] = {
        {"/windows/SDL2.dll", 1, false},
        {"/linux/game", 2, true},
        {"/game.app/Contents/MacOS/game", 3, true},
        {"/raspi/game", 6, true},
        {"/raspi/game_dyn", 7, true},
    };
    // Each player file matches its template item byte for byte, and players are 0775.
    for (const copy &f : copies) {
        EXPECT_EQ(read_file(t + f.file), players[(size_t)f.item]) << f.file;
        struct stat st;
        ASSERT_EQ(stat((t + f.file).c_str(), &st), 0) << f.file;
        if (f.executable) {
            EXPECT_EQ(st.st_mode & 0777, 0775u) << f.file;
        }
    }
    std::string fw = t + "/game.app/Contents/Frameworks/SDL2.framework/";
    // The framework item's library and folder appear at all three places, as save_osx_framework
    // writes them.
    for (const char *at : {"", "Versions/A/", "Versions/Current/"}) {
        EXPECT_EQ(read_file(fw + at + "SDL2"), "framework library") << at;
        EXPECT_TRUE(vemo_directory_exists((fw + at + "Headers").c_str())) << at;
    }

    // The exported bundle: the head cart under the cart's file name, the
    // title, and the label's icon in GUI slot 6 at 128x128.
    vemo_pod *exported = vemo_load_pod((t + "/linux/data.pod").c_str());
    ASSERT_NE(exported, nullptr);
    auto *head = (vemo_stream *)cpod_get_item(exported, 3, VEMO_ITEM_STREAM);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->name, "game.zb");
    EXPECT_EQ(head->size, 32768);
    // Item 1 of the exported bundle is itself a pod, the GUI, holding the title at item 4 and the
    // icon at item 6.
    vemo_pod *gui = zorbel_read_pod_item(exported, 1);
    ASSERT_NE(gui, nullptr);
    auto *title = (vemo_stream *)cpod_get_item(gui, 4, VEMO_ITEM_STREAM);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string((const char *)title->data, (size_t)title->size), "game");
    auto *icon = (vemo_bitmap *)cpod_get_item(gui, 6, VEMO_ITEM_BITMAP);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->w, 128);
    ASSERT_EQ(icon->h, 128);
    ASSERT_EQ(icon->bpp, 32);
    auto pixel = [icon](int x, int y) { return ((uint32_t *)(void *)icon->rows[y])[x]; };
    EXPECT_EQ(pixel(64, 64), palette_argb(8));
    EXPECT_LT(pixel(10, 10) >> 24, 0xffu); // colour 0 is see-through

    // The Windows player is the template with that icon where its marker
    // says: bottom row first, B G R A.
    std::string exe = read_file(t + "/windows/game.exe");
    // The Windows player keeps its size and every byte outside the 65536-byte icon area.
    ASSERT_EQ(exe.size(), windows.size());
    EXPECT_EQ(exe.substr(0, icon_at), windows.substr(0, icon_at));
    EXPECT_EQ(exe.substr(icon_at + 65536), windows.substr(icon_at + 65536));
    // File row r holds label row 127 - r, 512 bytes per row, with each pixel's bytes in B G R A
    // order, so they read as the ARGB value little-endian.
    for (int r = 0; r < 128; r++)
        for (int x = 0; x < 128; x++) {
            uint32_t p = pixel(x, 127 - r);
            const char *b = &exe[icon_at + (size_t)r * 512 + (size_t)x * 4];
            ASSERT_EQ((uint8_t)b[0] | (uint8_t)b[1] << 8 | (uint8_t)b[2] << 16 |
                          (uint32_t)(uint8_t)b[3] << 24,
                      p)
                << x << "," << r;
        }
    vemo_destroy_pod(gui);
    vemo_destroy_pod(exported);

    // The archives as an unzip tool sees them: made on Unix by version 3.0,
    // players executable, the rest plain files.
    struct entry {
        const char *zip, *name, *mode;
    } entries[] = {
        {"game_windows.zip", "game_windows/game.exe", "-rwxrwxr-x"},
        {"game_windows.zip", "game_windows/SDL2.dll", "-rw-r--r--"},
        {"game_linux.zip", "game_linux/game", "-rwxrwxr-x"},
        {"game_linux.zip", "game_linux/data.pod", "-rw-r--r--"},
        {"game_linux.zip", "game_linux/game.png", "-rw-r--r--"},
        {"game_osx.zip", "game.app/Contents/MacOS/game", "-rwxrwxr-x"},
        {"game_osx.zip", "game.app/Contents/Info.plist", "-rw-r--r--"},
        {"game_raspi.zip", "game_raspi/game_dyn", "-rwxrwxr-x"},
    };
    for (const entry &e : entries) {
        // Each entry named must exist with its mode, version 3.0 and Unix as its maker.
        auto listed = zipinfo_entries(t + "/" + e.zip);
        ASSERT_TRUE(listed.count(e.name)) << e.zip << " " << e.name;
        EXPECT_EQ(listed[e.name], std::string(e.mode) + " 3.0 unx") << e.name;
    }
    for (const auto &listed : zipinfo_entries(t + "/game_osx.zip"))
        EXPECT_NE(listed.second.find(" 3.0 unx"), std::string::npos) << listed.first;

    // The real player beside the exported bundle boots the head cart under
    // the cart's name.
    std::string folder = t + "/linux";
    // The built player is copied beside the exported bundle, so it loads this bundle rather than
    // its own.
    write_file(folder + "/zorbel_dyn", read_file(ZORBEL_BINARY_DIR "/zorbel_dyn"));
    ASSERT_EQ(chmod((folder + "/zorbel_dyn").c_str(), 0755), 0);
    TempDir home;
    // A temporary HOME keeps the run from touching the user's files. The dummy video and audio
    // drivers let it run with no display, and timeout ends a run that hangs.
    std::string command = "cd '" + folder + "' && HOME='" + home.path() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                          "timeout 300 ./zorbel_dyn 2>/dev/null";
    child_run run = run_shell(command);
    // The cart prints its own name through stat(101) and then shuts the player down, so a clean
    // exit with status 0 is expected.
    EXPECT_NE(run.out.find("head cart: game\n"), std::string::npos) << run.out;
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
}

// Neither end of the exporter's command-line path does anything in this
// build: no file read or written, the working cart and the console as
// they were.
TEST_F(ExportTest, ExportAndImportSwitchesLeaveEverythingAlone)
{
    // A readable cart file, so a do_export or do_import that did anything would have something to
    // work on.
    write_file(path("other.zb"), "zorbel cartridge // http://www.zorbel.com\nversion 1\n"
                                 "__lua__\nprint('other')\n");
    struct row {
        const char *what;
        void (*run)(const char *);
    } rows[] = {{"do_export", do_export}, {"do_import", do_import}};
    for (const row &r : rows) {
        // The names in the folder before the calls. The run is fed a real cart, a missing one, an
        // empty name and a path climbing out of the folder, and the names must be unchanged
        // afterwards.
        std::vector<std::string> before = file_names(path(""), "");
        for (const char *name : {"other.zb", "missing.zb", "", "out/../../x"})
            r.run(name);
        EXPECT_EQ(file_names(path(""), ""), before) << r.what;
        EXPECT_FALSE(vemo_directory_exists(path("other.bin").c_str())) << r.what;
        EXPECT_STREQ(pitem[0].cart->code, "print('hi')") << r.what;
        EXPECT_TRUE(printed.empty()) << r.what;
    }
}
