#include <sys/stat.h>
#include <unzip.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_console.h"
#include "zorbel_export.h"

static std::vector<std::string> printed;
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

    for (const char *bad : {"out -X 1", "out -", "out -5"}) {
        printed.clear();
        EXPECT_EQ(extract_parameters(bad), -1) << bad;
        EXPECT_TRUE(was_printed("bad argument")) << bad;
    }
}

TEST_F(ExportTest, RefusalsWriteNothing)
{
    std::string seventeen = "out";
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
    ASSERT_EQ(save_icns(b, path("i.icns").c_str()), 0);
    std::string f = read_file(path("i.icns"));
    ASSERT_EQ(f.size(), 65948u);
    EXPECT_EQ(f.substr(0, 8), std::string("icns\x00\x01\x01\x9c", 8));
    EXPECT_EQ(f.substr(8, 8), std::string("it32\x00\x00\xc1\x8c", 8));
    EXPECT_EQ(f.substr(16, 4), std::string(4, '\0'));
    EXPECT_EQ((unsigned char)f[20], 127);          // a literal run of 128
    EXPECT_EQ((unsigned char)f[20 + 1 + 5], 0);    // red of (5, 0)
    size_t green = 20 + 128 * 129;                 // the green plane
    EXPECT_EQ((unsigned char)f[green + 1 + 5], 0); // green of (5, 0) is y
    EXPECT_EQ((unsigned char)f[green + 129 * 3 + 1], 3);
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
    px(50, 50) = 0xffffffff;
    generate_shadow(b);
    EXPECT_EQ(px(50, 50), 0xffffffffu);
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
    add("Headers", "");
    add("SDL2", "lib");
    add("_CodeSignature", "");
    add("x", "too short a name");
    add("../evil", "no");
    std::string fw = path("SDL2.framework/");
    ASSERT_EQ(mkdir(fw.c_str(), 0755), 0);
    EXPECT_EQ(save_osx_framework(fw.c_str(), pod), 1); // the refused name
    struct stat st;
    ASSERT_EQ(stat((fw + "Versions/Current/Headers").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read_file(fw + "SDL2"), "lib");
    EXPECT_EQ(read_file(fw + "Versions/A/SDL2"), "lib");
    EXPECT_EQ(read_file(fw + "Versions/Current/SDL2"), "lib");
    EXPECT_EQ(access((fw + "Versions/A/_CodeSignature").c_str(), F_OK), 0);
    EXPECT_NE(access((fw + "_CodeSignature").c_str(), F_OK), 0);
    EXPECT_NE(access((fw + "x").c_str(), F_OK), 0);
    EXPECT_NE(access(path("evil").c_str(), F_OK), 0);
    vemo_destroy_pod(pod);
}

TEST_F(ExportTest, PlistNamesTheBundle)
{
    ASSERT_EQ(create_plist_file(path("Info.plist").c_str(), "game"), 0);
    std::string text = read_file(path("Info.plist"));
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
    for (const char *f :
         {"/windows/data.pod", "/windows/game.exe", "/windows/SDL2.dll", "/linux/game",
          "/linux/game.png", "/raspi/game_dyn", "/game.app/Contents/MacOS/game",
          "/game.app/Contents/Resources/game.icns", "/game.app/Contents/Info.plist"})
        EXPECT_EQ(access((t + f).c_str(), F_OK), 0) << f;
    struct stat st;
    ASSERT_EQ(stat((t + "/linux/game").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0775u);

    // The bundle: system, GUI and font items, then the cart's 32 KiB image.
    vemo_pod *bundle = vemo_load_pod((t + "/linux/data.pod").c_str());
    ASSERT_NE(bundle, nullptr);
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
    EXPECT_EQ(global.number_entry, 3u);
    unzClose(z);
}

TEST_F(ExportTest, MissingExtraCartStopsTheExport)
{
    EXPECT_EQ(export_bin("game nothere.zb"), 1);
    EXPECT_TRUE(was_printed("exporting 2 carts"));
    EXPECT_TRUE(was_printed("** nothere.zb not found"));
    EXPECT_NE(access(path("game.bin/linux/data.pod").c_str(), F_OK), 0);
}
