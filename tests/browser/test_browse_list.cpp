/*
 * Exercises the browser's list code through its plain functions: cleaning items as they are read,
 * matching an item by lid or by local file, titles and icons, the favourites file, toggling
 * favourites, listing a folder, forum cache paths and labels taken from cart pictures. Every test
 * works on the shared browse_list array and the fixture's temporary folder through path(),
 * read_file(), write_file(), cart() and titles(). State left by one call is what the next one
 * reads, so the favourites list written by a save is the one a reload sees. Failed saves are
 * checked against the line save_failure_line builds for standard error.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "../framework/png_bombs.h"
#include "../framework/save_faults.h"
#include "browser_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_image.h"
#include "vemo_path.h"
#include "zorbel_browser.h"
#include "zorbel_label_palette.h"

TEST_F(BrowserTest, ItemsAreCleanedAsTheyAreRead)
{
    // Each row puts one string into both author and title, and the expected outputs show the two
    // are cleaned differently. The author is lower-cased, has blanks, '!' and '|' turned into '_'
    // and is cut to 16 characters. The title is lower-cased but keeps blanks and its full length,
    // turns a control byte into a blank and '|' into '_'. Trailing blanks go from both.
    struct row {
        const char *field_in, *author_out, *title_out;
    } rows[] = {
        {"Ab !", "ab__", "ab !"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop", "abcdefghijklmnopqrst"},
        {"Zed_9   ", "zed_9", "zed_9"},
        {"x\x01|Y", "x__y", "x _y"},
    };
    for (const row &r : rows) {
        // Zero-initialised so every field not set below is an empty string.
        browse_item item{};
        snprintf(item.author, sizeof item.author, "%s", r.field_in);
        snprintf(item.title, sizeof item.title, "%s", r.field_in);
        // A mid of "0" is cleaned to empty, so it counts as no mid at all, and the lid loses its
        // trailing blanks.
        snprintf(item.mid, sizeof item.mid, "0");
        snprintf(item.lid, sizeof item.lid, "12-3  ");
        sanitise_browse_item(&item);
        EXPECT_STREQ(item.author, r.author_out) << r.field_in;
        EXPECT_STREQ(item.title, r.title_out) << r.field_in;
        EXPECT_STREQ(item.mid, "");
        EXPECT_STREQ(item.lid, "12-3");
    }
    // Everything from the first '-' on is dropped, not only the last part after the final dash.
    EXPECT_STREQ(strip_lid_version("abc-2-x"), "abc");
}

TEST_F(BrowserTest, MatchingNeedsALidOrAPlainLocalFile)
{
    // Traced by row: an item with a lid matches only on an equal lid, even when the files agree.
    // An item without a lid matches on file name only when it has no mid and the file is not
    // empty. A lid asked for is ignored when the item has none, as the last row shows.
    struct row {
        const char *item_lid, *item_mid, *item_file, *lid, *file;
        int matches;
    } rows[] = {
        {"abc", "", "x.zb", "abc", "", 1},
        {"abc", "", "x.zb", "abd", "x.zb", 0}, // a forum item never matches by file
        {"", "", "x.zb", "", "x.zb", 1},
        {"", "7", "x.zb", "", "x.zb", 0},
        {"", "", "x.zb", "", "y.zb", 0},
        {"", "", "", "", "", 0},
        {"", "", "x.zb", "zzz", "x.zb", 1},
    };
    for (const row &r : rows) {
        browse_item item{};
        snprintf(item.lid, sizeof item.lid, "%s", r.item_lid);
        snprintf(item.mid, sizeof item.mid, "%s", r.item_mid);
        snprintf(item.file_name, sizeof item.file_name, "%s", r.item_file);
        // The streamed fields name the failing row, since the table itself carries no row labels.
        EXPECT_EQ(item_matches(&item, r.lid, r.file), r.matches)
            << r.item_lid << "/" << r.item_file << " vs " << r.lid << "/" << r.file;
    }
}

TEST_F(BrowserTest, TitlesFromFileNamesAndIcons)
{
    // The rows pin which endings are dropped from the title: a three-character ending such as
    // ".zb" or ".cd" goes, while ".png" and ".z" stay. The folder part of the path is always
    // dropped. A ".png" ending picks the picture-cart icon, and anything else the local-cart icon.
    struct row {
        const char *path, *title;
        int icon;
    } rows[] = {
        {"games/game.zb", "game", BROWSE_ICON_LOCAL_CART},
        {"game.zb.png", "game.zb.png", BROWSE_ICON_PNG_CART},
        {"a.zb", "a", BROWSE_ICON_LOCAL_CART},
        {"x.z", "x.z", BROWSE_ICON_LOCAL_CART},
        {"/x/ab.cd", "ab", BROWSE_ICON_LOCAL_CART},
    };
    for (const row &r : rows) {
        browse_item item{};
        item.type = BROWSE_ITEM_CART;
        snprintf(item.file_name, sizeof item.file_name, "%s", r.path);
        get_title_from_filename(&item, r.path);
        EXPECT_STREQ(item.title, r.title) << r.path;
        EXPECT_EQ(get_icon_for_item(&item), r.icon) << r.path;
    }
    // An item carrying a mid takes the forum-cart icon. A search item is not given a derived icon;
    // its own stored icon value comes back unchanged.
    browse_item forum{};
    forum.type = BROWSE_ITEM_CART;
    snprintf(forum.mid, sizeof forum.mid, "5");
    EXPECT_EQ(get_icon_for_item(&forum), BROWSE_ICON_FORUM_CART);
    forum.type = BROWSE_ITEM_SEARCH;
    forum.icon = 194;
    EXPECT_EQ(get_icon_for_item(&forum), 194);
}

TEST_F(BrowserTest, FavouritesRoundTripWithSeparatorsStripped)
{
    // The lid and title of this item hold '|', the favourites file's field separator, which the
    // save must strip.
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    browse_item *a = cart(fav, "abc|d", "", "pipe|title");
    snprintf(a->author, sizeof a->author, "me");
    a->catsub = 302;
    cart(fav, "", "games/x.zb", "line\nbreak");
    // A second argument of 0 appends the row at the end of the list.
    browse_item *row = add_browse_item(fav, 0);
    row->type = BROWSE_ITEM_UPDATE; // not a cart: never written
    snprintf(row->title, sizeof row->title, "[update]");
    ASSERT_EQ(save_browse_favourites(), 0);

    // Columns are fixed width: lid 21, mid 21, catsub 7, author 17 and file name 21 characters,
    // each opened by '|', with the title last and unpadded. For example "abcd" is followed by 17
    // blanks to fill its 21. The '|' and newline inside fields are gone.
    std::string text = read_file(path("favourites.txt"));
    EXPECT_EQ(text, "|abcd                 |                     |302    |me               |  "
                    "                   |pipetitle\n"
                    "|                     |                     |0      |                 |ga"
                    "mes/x.zb           |linebreak\n");

    // Clearing first means every item checked below was read back from disk. Icons are worked out
    // on load: a lid gives the forum-cart icon and a bare file name gives the local-cart icon.
    clear_browse_list(fav);
    reload_favourites();
    ASSERT_EQ(fav->count, 2);
    EXPECT_STREQ(fav->items[0].lid, "abcd");
    EXPECT_STREQ(fav->items[0].title, "pipetitle");
    EXPECT_STREQ(fav->items[0].author, "me");
    EXPECT_EQ(fav->items[0].catsub, 302);
    EXPECT_EQ(fav->items[0].icon, BROWSE_ICON_FORUM_CART);
    EXPECT_STREQ(fav->items[1].file_name, "games/x.zb");
    EXPECT_EQ(fav->items[1].icon, BROWSE_ICON_LOCAL_CART);
}

TEST_F(BrowserTest, FavouritesFileLinesAreCleanedAndDuplicatesDropped)
{
    // Traced line by line: the '#' line is skipped. The second 111 is dropped as a duplicate lid.
    // The row with neither lid nor file is dropped. The extra seventh field is ignored. The second
    // d.zb is dropped as a duplicate file. That leaves three items, cleaned as
    // sanitise_browse_item cleans them.
    write_file(path("favourites.txt"), "# a comment line\n"
                                       "|111 |0 |5 |Some One   |  |First Title\n"
                                       "|111 | |6 |other | |Second\n"
                                       "| | |0 | | |nothing to find\n"
                                       "|222|333|7|b|c.zb|Third|extra\n"
                                       "|   |    |0 |  |d.zb|\n"
                                       "|    |    |0 |  |d.zb|again\n");
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    reload_favourites();
    ASSERT_EQ(fav->count, 3) << titles(fav);
    EXPECT_STREQ(fav->items[0].lid, "111");
    // The "0 " mid field is cleaned to empty, as in the first test.
    EXPECT_STREQ(fav->items[0].mid, "");
    EXPECT_STREQ(fav->items[0].author, "some_one");
    EXPECT_STREQ(fav->items[0].title, "first title");
    EXPECT_EQ(fav->items[0].catsub, 5);
    EXPECT_STREQ(fav->items[1].title, "third");
    EXPECT_STREQ(fav->items[2].file_name, "d.zb");
    EXPECT_STREQ(fav->items[2].title, "");
}

TEST_F(BrowserTest, MissingFavouritesFileLeavesTheListAndLogs)
{
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    // An item already in the list must survive a reload that finds no file.
    cart(fav, "1", "", "kept");
    LogCapture log;
    reload_favourites();
    EXPECT_EQ(fav->count, 1);
    EXPECT_NE(log.text().find("could not load favourites file: "), std::string::npos);
}

// What a save of the favourites leaves: a file that may not be written
// stays whole, a FIFO the name leads to stays a FIFO, and a writable file in
// a folder that may not be written is saved all the same (over itself).
TEST_F(BrowserTest, FavouritesSaveLeavesEachKindOfTargetSound)
{
    // Each case replaces this path with a different kind of target before the save.
    const std::string file = path("favourites.txt");
    const std::string old = "|old | |0 | | |kept\n";
    const std::string fifo = path("elsewhere.fifo");
    struct Case {
        const char *what;
        // Set where the only thing stopping the write is file permission, which root is not held
        // to, so the case is skipped when running as root.
        bool root_writes_anyway;
        std::function<void()> make, undo;
        bool saved;
        const char *reason; // told when it is not saved
    };
    const Case cases[] = {
        {"a file that may not be written", true, [&] { chmod(file.c_str(), 0444); },
         [&] { chmod(file.c_str(), 0644); }, false, "Permission denied"},
        {"a link to a FIFO", false,
         [&] {
             // The plain file is removed first so the symlink can take its name.
             unlink(file.c_str());
             ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
             ASSERT_EQ(symlink(fifo.c_str(), file.c_str()), 0);
         },
         [&] {
             // The save must not have replaced the FIFO; lstat checks the FIFO itself, not through
             // a link.
             struct stat st;
             EXPECT_EQ(lstat(fifo.c_str(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
             unlink(fifo.c_str());
             unlink(file.c_str());
         },
         false, "not a regular file"},
        {"a folder that may not be written", false,
         [&] { ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0); },
         [&] { chmod(dir_.path().c_str(), 0755); }, true, ""},
    };
    // The one item each case tries to save; its line is the only one a successful save leaves.
    cart(&browse_list[BROWSE_FAVOURITES], "new", "", "t");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_writes_anyway && geteuid() == 0)
            continue;
        // Each case starts from the same one-line old contents, so "kept" means exactly this text.
        write_file(file, old);
        c.make();
        // Taken after make() so the names compared afterwards show whether the save left any extra
        // file behind.
        std::set<std::string> before = names_in(dir_.path());
        testing::internal::CaptureStderr();
        int failed = save_browse_favourites();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.saved ? "" : save_failure_line(file, c.reason));
        // no other file left beside it
        EXPECT_EQ(names_in(dir_.path()), before);
        struct stat st;
        // Checked before undo() removes it: the FIFO exists only in the FIFO case. Reading through
        // the link would open the FIFO and wait for a writer, so that read is skipped.
        bool fifo_case = lstat(fifo.c_str(), &st) == 0;
        std::string now = fifo_case ? "" : read_file(file);
        c.undo();
        EXPECT_EQ(failed, c.saved ? 0 : 1);
        if (!fifo_case) {
            // A successful save leaves exactly one line and nothing after it, while a refused save
            // leaves the old text untouched.
            EXPECT_EQ(now, c.saved ? now.substr(0, now.find('\n') + 1) : old);
        }
        if (c.saved) {
            EXPECT_EQ(now.rfind("|new ", 0), 0u) << now;
        }
    }
}

TEST_F(BrowserTest, ListsNotSetUpAreLeftAlone)
{
    // Index 9 is past the eight lists the browser uses, so nothing is stored there. Adding gives
    // null and a lookup gives -1 rather than touching memory.
    browse_item_list *unset = &browse_list[9];
    EXPECT_EQ(add_browse_item(unset, 0), nullptr);
    EXPECT_EQ(find_item_index(unset, "1", "x"), -1);
    // With the favourites list freed, a toggle returns null and a save returns 1 without creating
    // the file.
    free_browse_list(&browse_list[BROWSE_FAVOURITES]);
    EXPECT_EQ(browse_toggle_favourite_0("1", ""), nullptr);
    EXPECT_EQ(save_browse_favourites(), 1);
    EXPECT_FALSE(vemo_file_exists(path("favourites.txt").c_str()));
    // An index past the end gives the shared dummy_browse_item, of type 0, rather than null, so
    // callers can read its fields without a check.
    browse_item *d = get_browse_item(&browse_list[0], 5);
    EXPECT_EQ(d, &dummy_browse_item);
    EXPECT_EQ(d->type, 0);
}

TEST_F(BrowserTest, InsertedItemsGoBeforeTheFirstCart)
{
    browse_item_list *list = &browse_list[0];
    // The update row goes in first, appended, ahead of the cart added next.
    browse_item *up = add_browse_item(list, 0);
    up->type = BROWSE_ITEM_UPDATE;
    snprintf(up->title, sizeof up->title, "[update]");
    cart(list, "1", "", "one");
    // A second argument of 1 inserts before the first cart. Here that puts the new row after the
    // update row and before "one".
    browse_item *in = add_browse_item(list, 1);
    snprintf(in->title, sizeof in->title, "new");
    EXPECT_EQ(titles(list), "[update],new,one");
}

TEST_F(BrowserTest, TogglingAFavouriteAddsItFirstThenRemovesIt)
{
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    cart(fav, "1", "", "old");
    // The file is not yet a favourite, so the toggle adds it at the front and returns the new cart
    // item. Toggling the same file again removes it and returns null.
    browse_item *item = browse_toggle_favourite_0("", "games/new.zb");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(titles(fav), "new,old");
    EXPECT_EQ(item->type, BROWSE_ITEM_CART);
    EXPECT_TRUE(is_favourite("", "games/new.zb"));
    EXPECT_EQ(browse_toggle_favourite_0("", "games/new.zb"), nullptr);
    EXPECT_EQ(titles(fav), "old");
}

TEST_F(BrowserTest, TogglingTheCurrentItemMarksTheListAndSaves)
{
    browse_item_list *local = &browse_list[0];
    cart(local, "", "a.zb", "a");
    browse_item *b = cart(local, "", "b.zb", "b");
    // One extended-colour pixel (128 + 2). The favourite's palette entry 2 reading 130 shows the
    // copy had its palette worked out from its own label, as extract_label_palette does when
    // colour 2 is unused.
    b->label = vemo_create_bitmap(128, 128, 8);
    b->label->rows[3][3] = 128 + 2;
    // The cursor picks the current item; browse_toggle_favourite acts on it. It sets that item's
    // favourite flag, leaves the others alone and writes favourites.txt.
    local->cursor = 1;
    browse_toggle_favourite();
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    ASSERT_EQ(fav->count, 1);
    EXPECT_NE(fav->items[0].label, nullptr);
    EXPECT_NE(fav->items[0].label, local->items[1].label); // its own copy
    EXPECT_EQ(fav->items[0].label_palette[2], 128 + 2);
    EXPECT_EQ(local->items[1].favourite, 1);
    EXPECT_EQ(local->items[0].favourite, 0);
    EXPECT_NE(read_file(path("favourites.txt")).find("b.zb"), std::string::npos);
    browse_toggle_favourite();
    EXPECT_EQ(fav->count, 0);
    EXPECT_EQ(local->items[1].favourite, 0);
}

TEST_F(BrowserTest, InGameToggleCopiesTheRunningItem)
{
    // running_item describes the cart being played. The in-game toggle copies its title and author
    // into the new favourite instead of reading them from a list.
    snprintf(running_item.lid, sizeof running_item.lid, "forumcart");
    snprintf(running_item.title, sizeof running_item.title, "running");
    snprintf(running_item.author, sizeof running_item.author, "someone");
    browse_item *item = browse_toggle_favourite_ingame("forumcart", "");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->title, "running");
    EXPECT_STREQ(item->author, "someone");
    EXPECT_NE(read_file(path("favourites.txt")).find("forumcart"), std::string::npos);
    EXPECT_EQ(browse_toggle_favourite_ingame("forumcart", ""), nullptr);
    // Removing the only favourite saves an empty file, not no file.
    EXPECT_EQ(read_file(path("favourites.txt")), "");
}

TEST_F(BrowserTest, FolderListsFoldersFirstThenCartsByTitle)
{
    // The hidden folder is made to show it is left out of the listing.
    for (const char *d : {"games", "games/b", "games/a", "games/.hidden"})
        ASSERT_EQ(mkdir(path(d).c_str(), 0755), 0);
    for (const char *f : {"games/z.zb", "games/a.zb", "games/notes.txt", "games/.x.zb"})
        write_file(path(f), "x");
    cart(&browse_list[BROWSE_FAVOURITES], "", "games/z.zb", "z");
    browse_item_list *local = &browse_list[0];
    // Expected order, traced: the ".." parent row, the folders a and b by name, then carts a and z
    // by title. Dot-files and files not ending in ".zb" are left out. z is marked a favourite
    // because the favourites hold the same file name.
    populate_browse_list_from_directory(local, "games/");
    EXPECT_EQ(titles(local), "..,a,b,a,z");
    EXPECT_EQ(local->items[0].icon, BROWSE_ICON_PARENT);
    EXPECT_EQ(local->items[1].type, BROWSE_ITEM_FOLDER);
    EXPECT_EQ(local->items[1].icon, BROWSE_ICON_FOLDER);
    EXPECT_STREQ(local->items[3].file_name, "games/a.zb");
    EXPECT_EQ(local->items[3].type, BROWSE_ITEM_CART);
    EXPECT_EQ(local->items[4].favourite, 1);
    EXPECT_EQ(local->items[3].favourite, 0);
}

// A cart whose name with its folder does not fit the list's file name is
// left out: cut short, the name would open another file, or none.
TEST_F(BrowserTest, ACartNameTooLongToKeepIsLeftOut)
{
    ASSERT_EQ(mkdir(path("games").c_str(), 0755), 0);
    // The file name holds sizeof minus 1 characters. Taking off 6 for "games/" and 3 for ".zb"
    // gives the longest base that still fits exactly. The "m" variant is one character over.
    const std::string longest(sizeof browse_item::file_name - 1 - 6 - 3, 'l');
    for (const std::string &name : {longest, longest + "m"})
        write_file(path("games/" + name + ".zb"), "x");
    browse_item_list *local = &browse_list[0];
    populate_browse_list_from_directory(local, "games/");
    // Two rows: the ".." row and the cart that fits. items[1] must be the full name, not a
    // cut-down copy of the longer one.
    ASSERT_EQ(local->count, 2);
    EXPECT_EQ(std::string(local->items[1].file_name), "games/" + longest + ".zb");
}

TEST_F(BrowserTest, CachePathsByKindOfId)
{
    char base[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("", base);
    // Traced: an id of digits is filed under a folder named by its first two digits ("12" for
    // "123456"), and its info file gets a "temp-" prefix. Any other lid goes under "bbs/carts/".
    // An empty id gives an empty name. Asking for a name also makes the folders on the way.
    std::string b = base;
    EXPECT_EQ(get_bbs_cart_filename("123456"), b + "bbs/12/123456.zb.png");
    EXPECT_EQ(get_bbs_cart_filename_nfo("123456"), b + "bbs/12/temp-123456.nfo");
    EXPECT_EQ(get_bbs_cart_filename("my_cart-2"), b + "bbs/carts/my_cart-2.zb.png");
    EXPECT_EQ(get_bbs_cart_filename_nfo("my_cart"), b + "bbs/carts/temp-my_cart.nfo");
    EXPECT_STREQ(get_bbs_cart_filename(""), "");
    EXPECT_TRUE(vemo_directory_exists((b + "bbs").c_str()));
    struct stat st;
    EXPECT_EQ(stat((b + "bbs/12").c_str(), &st), 0);
}

// A cache folder that cannot be made is told, once, as a failed save is.
TEST_F(BrowserTest, ACacheFolderThatCannotBeMadeIsTold)
{
    char base[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("", base);
    const std::string bbs = std::string(base) + "bbs";
    // A plain file takes the folder's name so it cannot be made; the second call below checks the
    // failure is told only once.
    remove_tree(bbs);
    write_file(bbs, "not a folder");
    testing::internal::CaptureStderr();
    get_bbs_cart_filename("123456");
    get_bbs_cart_filename("123456");
    std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "could not save " + bbs + ": Not a directory\n";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
    // A single newline in all captured output means nothing else was printed besides the one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    unlink(bbs.c_str());
}

TEST_F(BrowserTest, LabelPaletteGivesExtendedColoursFreeSlots)
{
    browse_item item{};
    item.label = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *l = item.label;
    // Colours 0 and 1 used, 3 used once; extended 1, 3 and 5 used.
    for (int x = 0; x < 128; x++) {
        l->rows[0][x] = 0;
        l->rows[1][x] = 1;
    }
    l->rows[2][0] = 3;
    l->rows[2][1] = 128 + 1;
    l->rows[2][2] = 128 + 3;
    l->rows[2][3] = 128 + 5;
    extract_label_palette(&item);
    // Entries 0 to 15 map each slot to what it shows, and entry 16 plus an extended colour's low
    // number names the slot it took. So p[17] == 2 says extended 1 went to slot 2, and p[19] == 4
    // says extended 3 went to slot 4.
    const uint8_t *p = item.label_palette;
    // 1 is used, so extended 1 takes the least-used free slot (2, unused);
    // 3 is used once: extended 3 takes 4; 5 is free.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 128 + 1);
    EXPECT_EQ(p[17], 2);
    EXPECT_EQ(p[4], 128 + 3);
    EXPECT_EQ(p[19], 4);
    EXPECT_EQ(p[5], 128 + 5);
    EXPECT_EQ(p[21], 5);
    EXPECT_EQ(p[3], 3);
    // Made once: a changed label leaves it.
    l->rows[5][5] = 128 + 7;
    extract_label_palette(&item);
    EXPECT_EQ(p[7], 7);
    vemo_destroy_bitmap(l);
}

TEST_F(BrowserTest, LabelsComeOnlyFromCartPictures)
{
    // A 160x205 picture: its label area at (16, 24) in palette colour 0
    // except one pixel in the colour of palette entry 7.
    vemo_rgb_palette *pal = vemo_palette;
    // The odd pixel written below has this same colour, so reading the picture back must map it to
    // palette index 7.
    pal->colour[7] = vemo_rgb{200, 10, 10};
    vemo_bitmap *picture = vemo_create_bitmap(160, 205, 32);
    for (int y = 0; y < 205; y++)
        for (int x = 0; x < 160; x++)
            ((uint32_t *)(void *)picture->rows[y])[x] = 0xff000000u;
    ((uint32_t *)(void *)picture->rows[24 + 5])[16 + 3] = 0xffc80a0au;
    ASSERT_EQ(vemo_save_png(path("cart.zb.png").c_str(), picture), 0);
    vemo_bitmap *other = vemo_create_bitmap(128, 128, 32);
    ASSERT_EQ(vemo_save_png(path("plain.png").c_str(), other), 0);

    // The label is cut from the picture at (16, 24). The picture pixel at (19, 29) lands at label
    // (3, 5), and the rest maps to colour 0, in an 8-bit 128-wide bitmap.
    vemo_bitmap *label = create_label_from_file(path("cart.zb.png").c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->w, 128);
    EXPECT_EQ(label->bpp, 8);
    EXPECT_EQ(label->rows[5][3], 7);
    EXPECT_EQ(label->rows[0][0], 0);
    for (const std::string &p :
         {path("plain.png"), path("missing.png"), std::string(""), path("missing.zb")})
        EXPECT_EQ(create_label_from_file(p.c_str()), nullptr) << p;

    // The label picture of a forum cart is written once.
    browse_item item{};
    // A forum cart is named by its lid, which picks the label file's path.
    snprintf(item.lid, sizeof item.lid, "abc");
    item.label = label;
    save_bbs_cart_label(&item);
    char saved[VEMO_PATH_SIZE];
    get_bbs_label_filename("abc", saved);
    std::string first = read_file(saved);
    EXPECT_FALSE(first.empty());
    // Changing the label and saving again must not rewrite the file; its bytes must stay as first
    // written.
    label->rows[0][0] = 7;
    save_bbs_cart_label(&item);
    EXPECT_EQ(read_file(saved), first);

    vemo_destroy_bitmap(label);
    vemo_destroy_bitmap(picture);
    vemo_destroy_bitmap(other);
}

// Labels come from files of the forum cache: a picture larger than its use
// (a cart's 160 x 205, a label's 128 x 128) is refused from its header.
TEST_F(BrowserTest, LabelPicturesLargerThanTheirUseAreRefused)
{
    vemo_palette->colour[9] = vemo_rgb{200, 10, 10};
    browse_item item{};
    snprintf(item.lid, sizeof item.lid, "fits");
    item.label = vemo_create_bitmap(128, 128, 8);
    item.label->rows[3][4] = 9;
    // Saving a real label first makes the cache folder, so the oversized files can be written
    // beside it.
    save_bbs_cart_label(&item); // makes the folder
    vemo_destroy_bitmap(item.label);
    auto label_file = [](const char *lid) {
        char out[VEMO_PATH_SIZE];
        get_bbs_label_filename(lid, out);
        return std::string(out);
    };
    // png_bomb builds a picture whose header claims the given size. 16384 square is far past
    // either use, and 129 by 128 or 128 by 129 is just one pixel over the label's size.
    std::string bomb = png_bomb(16384, 16384);
    write_file(label_file("bomb"), bomb);
    write_file(label_file("wide"), png_bomb(129, 128));
    write_file(label_file("tall"), png_bomb(128, 129));
    write_file(path("bomb.zb.png"), bomb);

    // Peak memory, compared afterwards, shows the refusal happens before any pixels are decoded.
    long before = peak_resident_kib();
    for (const char *lid : {"bomb", "wide", "tall"})
        EXPECT_EQ(create_label_from_cart_lid(lid), nullptr) << lid;
    EXPECT_EQ(create_label_from_file(path("bomb.zb.png").c_str()), nullptr);
    EXPECT_LT(peak_resident_kib() - before, BOMB_SLACK_KIB);

    // The fitting label, saved earlier, still loads with its marked pixel intact, so the size
    // check turns away only the larger pictures.
    vemo_bitmap *label = create_label_from_cart_lid("fits");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->w, 128);
    EXPECT_EQ(label->h, 128);
    EXPECT_EQ(label->rows[3][4], 9);
    vemo_destroy_bitmap(label);
}
