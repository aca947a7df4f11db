// install_demos and install_games: pods of carts in data.pod written out as
// cart files, and nothing at all from a bundle without them.
#include <dirent.h>

#include <set>
#include <string>

#include "../framework/save_faults.h"
#include "frame_fixture.h"
#include "vemo_buffer.h"
#include "vemo_path.h"
#include "vemo_podfile.h"
#include "vemo_stream.h"
#include "zorbel_installers.h"
#include "zorbel_memmap.h"
#include "zorbel_shell_hooks.h"

namespace
{
// Returns a stream whose bytes are a copy of data and whose name is name, cut short by snprintf if
// it does not fit the name field.
vemo_stream *file_item(const std::string &name, const std::string &data)
{
    vemo_stream *s = vemo_create_buffer((int)data.size());
    memcpy(s->data, data.data(), data.size());
    s->size = (int32_t)data.size();
    snprintf(s->name, sizeof s->name, "%s", name.c_str());
    return s;
}

// Every file below a folder, relative to it.
void list_files(const std::string &root, const std::string &rel, std::set<std::string> *out)
{
    // Recurses into subfolders and adds only non-folder entries, so an empty folder adds nothing.
    // A folder that cannot be opened, such as a missing root, also adds nothing. Entries whose
    // type is not reported as DT_DIR are recorded as files.
    DIR *d = opendir((root + rel).c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (e->d_type == DT_DIR)
            list_files(root, rel + n + "/", out);
        else
            out->insert(rel + n);
    }
    closedir(d);
}
} // namespace

class Installers : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // where the cart browser keeps forum carts
        zorbel_shell_browser_hook.forum_cache_path = [](const char *id) {
            static char out[VEMO_PATH_SIZE];
            std::string rel = "bbs/" + std::to_string(atoi(id) / 10000) + "/";
            vemo_prefix_with_appdata_path("bbs/", out);
            vemo_mkdir(out);
            vemo_prefix_with_appdata_path(rel.c_str(), out);
            vemo_mkdir(out);
            rel += std::string(id) + ".zb.png";
            vemo_prefix_with_appdata_path(rel.c_str(), out);
            return (const char *)out;
        };
        // Pointing pstate->root_path at a fresh folder under the test's directory keeps every
        // installed cart inside it. Clearing printed() means any output from setup is not counted
        // by the tests.
        root = dir_.path() + "/root/";
        vemo_mkdir(root.c_str());
        snprintf(pstate->root_path, sizeof pstate->root_path, "%s", root.c_str());
        printed().clear();
    }
    // A pod of first + n file items whose bytes are tag + the item number, as
    // a file item of data.pod in slot.
    void put_pod(int slot, int first, int n, const std::string &tag)
    {
        // Items 0 to first-1 are built as well, so a pod with first=1 and n=3 holds c0..c3 with
        // bytes tag0..tag3. The ASSERT checks that item k lands at index k.
        vemo_pod *inner = vemo_create_pod(0);
        for (int k = 0; k < first + n; k++)
            ASSERT_EQ(cpod_add_item(inner, VEMO_ITEM_STREAM,
                                    file_item("c" + std::to_string(k), tag + std::to_string(k))),
                      k);
        std::string path = dir_.file("inner.pod");
        ASSERT_EQ(vemo_save_pod(path.c_str(), inner), 0);
        vemo_destroy_pod(inner);
        vemo_pod *bundle = pstate->data_pod;
        // Any earlier pod in slot is removed so that the next add can land there.
        if (cpod_get_item(bundle, slot, 0))
            cpod_delete_item(bundle, slot);
        int got = -1;
        // Each add that lands below slot fills that index with the same pod bytes. The loop stops
        // once an add lands on slot and fails if one lands past it.
        for (int i = 0; i < 16 && got != slot; i++) {
            got = cpod_add_item(bundle, VEMO_ITEM_STREAM, file_item("pod", read_file(path)));
            ASSERT_LE(got, slot);
        }
    }
    std::set<std::string> files()
    {
        std::set<std::string> out;
        list_files(root, "", &out);
        return out;
    }
    std::string root;
};

// The built bundle has no cart pods, so both installers must leave the root unchanged and print
// nothing.
TEST_F(Installers, TheBuiltBundleInstallsNothing)
{
    std::set<std::string> before = files();
    zorbel_hook.player.install_demos();
    zorbel_hook.player.install_games();
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(printed().empty());
}

TEST_F(Installers, DemosAreWrittenAndOverwritten)
{
    // The second round uses a new tag, so passing proves the second install replaced the first
    // round's files. The output is one heading plus one line per cart.
    for (const char *tag : {"first", "second"}) {
        put_pod(ZORBEL_DEMO_SLOT, 0, ZORBEL_DEMO_COUNT, tag);
        printed().clear();
        install_demo_carts();
        ASSERT_FALSE(printed().empty());
        EXPECT_EQ(printed()[0].text, "installing demo carts to /demos/");
        EXPECT_EQ(printed()[0].colour, ZORBEL_PRINT_HEADING);
        ASSERT_EQ(printed().size(), (size_t)ZORBEL_DEMO_COUNT + 1);
        for (int k = 0; k < ZORBEL_DEMO_COUNT; k++) {
            EXPECT_EQ(printed()[k + 1].text, zorbel_demo_cart_names[k]);
            EXPECT_EQ(read_file(root + "demos/" + zorbel_demo_cart_names[k]),
                      tag + std::to_string(k));
        }
    }
}

TEST_F(Installers, APodMissingAnItemInstallsNothing)
{
    // The demo pod lacks its last cart. The games pod, built from item 0 with n=COUNT-2, holds
    // items 0..COUNT-2 and so also lacks the last one.
    put_pod(ZORBEL_DEMO_SLOT, 0, ZORBEL_DEMO_COUNT - 1, "x");
    put_pod(ZORBEL_GAMES_SLOT, 1, ZORBEL_GAME_COUNT - 2, "x");
    install_demo_carts();
    install_preloaded_bbs_carts();
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(printed().empty());
}

TEST_F(Installers, GamesGoToTheCacheAndTheCartFolder)
{
    // Games are numbered from 1 here, and the game at index i holds the bytes "game"+i.
    put_pod(ZORBEL_GAMES_SLOT, 1, ZORBEL_GAME_COUNT - 1, "game");
    // a games "folder" that is a file: those copies are skipped and told
    // (the folder once), the rest go on
    write_file(root + "games", "in the way");
    // The blocked folder is reported on stderr only once, even though every game fails to be
    // copied there.
    testing::internal::CaptureStderr();
    install_preloaded_bbs_carts();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              save_failure_line(root + "games/", "Not a directory"));
    ASSERT_EQ(printed().size(), (size_t)ZORBEL_GAME_COUNT - 1);
    for (int i = 1; i < ZORBEL_GAME_COUNT; i++) {
        EXPECT_EQ(printed()[i - 1].text,
                  "could not write " + std::string(zorbel_game_cart_titles[i]));
        EXPECT_EQ(printed()[i - 1].colour, ZORBEL_PRINT_ERROR);
        char cache[VEMO_PATH_SIZE];
        // The cache path is expected under bbs/1/, so by the hook each game id's number divided by
        // 10000 must be 1.
        std::string rel = "bbs/1/" + std::string(zorbel_game_cart_ids[i]) + ".zb.png";
        vemo_prefix_with_appdata_path(rel.c_str(), cache);
        EXPECT_EQ(read_file(cache), "game" + std::to_string(i)) << cache;
    }
    EXPECT_EQ(read_file(root + "games"), "in the way");

    // Once the blocking file is gone, a second run writes every cart and prints each title as a
    // plain line.
    remove((root + "games").c_str());
    printed().clear();
    install_preloaded_bbs_carts();
    for (int i = 1; i < ZORBEL_GAME_COUNT; i++) {
        EXPECT_EQ(read_file(root + "games/" + zorbel_game_cart_files[i]),
                  "game" + std::to_string(i));
        EXPECT_EQ(printed()[i - 1].text, zorbel_game_cart_titles[i]);
    }
}

// install_games saves the favourites before it writes the games and reads
// them back after, so that the browser's list survives the install.
TEST_F(Installers, InstallGamesKeepsTheFavouritesAroundTheInstall)
{
    // The hooks are lambdas without captures, so the state they record is kept in statics, which
    // are reset here.
    static std::vector<std::string> steps;
    static std::string first_game;
    steps.clear();
    first_game = root + "games/" + zorbel_game_cart_files[1];
    zorbel_shell_browser_hook.save_browse_favourites = [] {
        steps.push_back(vemo_file_exists(first_game.c_str()) ? "save after" : "save before");
        return 0;
    };
    zorbel_shell_browser_hook.reload_favourites = [] {
        steps.push_back(vemo_file_exists(first_game.c_str()) ? "reload after" : "reload before");
    };
    // With no games pod nothing is written, so both the save and the reload see no game file.
    zorbel_hook.player.install_games();
    EXPECT_EQ(steps, (std::vector<std::string>{"save before", "reload before"}));
    steps.clear();
    put_pod(ZORBEL_GAMES_SLOT, 1, ZORBEL_GAME_COUNT - 1, "game");
    zorbel_hook.player.install_games();
    EXPECT_EQ(steps, (std::vector<std::string>{"save before", "reload after"}));
}
