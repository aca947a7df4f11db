// The folder listing: the heading, the folders, then the carts (and other
// files with a '*' pattern), in colours, held at "--more--" when the page's
// lines run out; the stopped machine's frames move it on; the shut-down's
// close ends it.
#include <algorithm>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "vemo_path.h"
#include "zorbel_listing.h"
#include "zorbel_memmap.h"

class Listing : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        root = dir_.path() + "/root/";
        vemo_mkdir(root.c_str());
        for (const char *folder : {"games/", "games/b", "games/a", "games/.kept"})
            vemo_mkdir((root + folder).c_str());
        for (const char *file : {"x.zb", "y.txt", "z.zb.png"})
            write_file(root + "games/" + file, "x");
        snprintf(pstate->root_path, sizeof pstate->root_path, "%s", root.c_str());
        snprintf(pstate->working_folder, sizeof pstate->working_folder, "games/");
        printed().clear();
    }
    void TearDown() override
    {
        zorbel_close_listing();
        FrameTest::TearDown();
    }
    void start(const char *pattern, int lines)
    {
        zorbel_close_listing();
        snprintf(zorbel_ls.pattern, sizeof zorbel_ls.pattern, "%s", pattern);
        zorbel_ls.stage = ZORBEL_LISTING_START;
        zorbel_ls.lines_left = lines;
    }
    // Steps until the listing ends or waits.
    void run()
    {
        for (int i = 0; i < 100 && zorbel_ls.lines_left > 0 && zorbel_ls.stage; i++)
            zorbel_list_files();
    }
    // The names printed in a colour, sorted (the folder gives no order).
    std::vector<std::string> in_colour(int colour)
    {
        std::vector<std::string> out;
        for (const printed_text &p : printed())
            if (p.colour == colour && p.text != "--more--" && p.text.rfind("directory", 0))
                out.push_back(p.text);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string root;
};

TEST_F(Listing, FoldersThenCartsInTheirColours)
{
    using names = std::vector<std::string>;
    struct Case {
        const char *pattern;
        names others;
    };
    const Case cases[] = {{"*", {"y.txt"}}, {"*.zb", {}}, {"x", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        printed().clear();
        start(c.pattern, 100);
        run();
        ASSERT_FALSE(printed().empty());
        EXPECT_EQ(printed()[0].text, "directory: /games/");
        EXPECT_EQ(printed()[0].colour, ZORBEL_PRINT_INFO);
        EXPECT_EQ(in_colour(ZORBEL_PRINT_FOLDER), (names{".kept", "a", "b"}));
        names carts = std::string(c.pattern) == "*.zb" ? names{"x.zb"} : names{"x.zb", "z.zb.png"};
        EXPECT_EQ(in_colour(ZORBEL_PRINT_TEXT), carts);
        EXPECT_EQ(in_colour(ZORBEL_PRINT_OTHER), c.others);
        // every folder before any file
        for (size_t i = 1; i + 1 < printed().size(); i++)
            EXPECT_FALSE(printed()[i].colour != ZORBEL_PRINT_FOLDER &&
                         printed()[i + 1].colour == ZORBEL_PRINT_FOLDER);
        EXPECT_EQ(zorbel_ls.stage, ZORBEL_LISTING_NONE);
        EXPECT_EQ(zorbel_ls.find.handle, nullptr) << "the folder search is closed at the end";
        EXPECT_EQ(zorbel_ls.lines_left, 100 - (int)printed().size());
    }
}

TEST_F(Listing, APageThatRunsOutWaitsAtMore)
{
    // the heading, 3 folders and 3 files with "*": 7 lines
    struct Case {
        int lines;
        bool more;
    };
    for (const Case &c : {Case{4, true}, Case{6, true}, Case{7, false}}) {
        SCOPED_TRACE(c.lines);
        printed().clear();
        start("*", c.lines);
        run();
        ASSERT_EQ(printed().size(), (size_t)c.lines + (c.more ? 1 : 0));
        EXPECT_EQ(printed().back().text == "--more--", c.more);
        if (c.more) {
            EXPECT_EQ(printed().back().colour, ZORBEL_PRINT_INFO);
        }
        EXPECT_EQ(zorbel_ls.stage != ZORBEL_LISTING_NONE, c.more);
        // the next page carries on where this one stopped
        zorbel_ls.lines_left = 100;
        run();
        EXPECT_EQ(in_colour(ZORBEL_PRINT_FOLDER).size() + in_colour(ZORBEL_PRINT_TEXT).size() +
                      in_colour(ZORBEL_PRINT_OTHER).size(),
                  6u);
        EXPECT_EQ(zorbel_ls.stage, ZORBEL_LISTING_NONE);
    }
}

TEST_F(Listing, AMissingFolderListsOnlyTheHeading)
{
    snprintf(pstate->working_folder, sizeof pstate->working_folder, "gone/");
    start("*", 100);
    run();
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0].text, "directory: /gone/");
    EXPECT_EQ(zorbel_ls.stage, ZORBEL_LISTING_NONE);
}

// The stopped machine moves a listing on by two lines a frame; nothing moves
// a listing without lines left, and the close ends one with its search open.
TEST_F(Listing, TheStoppedMachinesFramesMoveItOnAndTheCloseEndsIt)
{
    pstate->mode = ZORBEL_MODE_STOPPED;
    host_frame(40);
    printed().clear();
    start("*", 100);
    host_frame(40);
    EXPECT_EQ(printed().size(), 2u);
    host_frame(40);
    EXPECT_EQ(printed().size(), 4u);
    ASSERT_NE(zorbel_ls.find.handle, nullptr);

    zorbel_ls.lines_left = 0;
    host_frame(40);
    EXPECT_EQ(printed().size(), 4u);

    zorbel_close_listing();
    EXPECT_EQ(zorbel_ls.find.handle, nullptr);
    EXPECT_EQ(zorbel_ls.stage, ZORBEL_LISTING_NONE);
    zorbel_ls.lines_left = 100;
    host_frame(40);
    EXPECT_EQ(printed().size(), 4u);
}
