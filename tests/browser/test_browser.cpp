/*
 * Drives the browser screen through its input, menu and drawing functions. The BrowserScreen
 * fixture points the forum host at a local port where nothing listens, clears the download, kiosk
 * and menu state and both button arrays, then runs browse_init. press() runs exactly one frame of
 * browse_controls with one button of player 0 newly down. The tests cover setting up the lists,
 * moving between them, the cart menu's rows and actions, author search, the letter wheel, menu
 * drawing, scrolling, entering folders and replacing a favourite with a newer version.
 */
#include <sys/stat.h>

#include "browser_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_sprite.h"
#include "vemo_text.h"
#include "vemo_video.h"
#include "vemo_path.h"
#include "zorbel_app.h"
#include "zorbel_browser.h"
#include "zorbel_forum.h"

class BrowserScreen : public BrowserTest
{
  protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Kept so TearDown can put the host back for tests that follow.
        saved_host_ = zorbel_bbs_host;
        // Nothing listens there: a started search fails at once, locally.
        snprintf(zorbel_bbs_host, sizeof zorbel_bbs_host, "http://127.0.0.1:1");
        app.download.state = DOWNLOAD_IDLE;
        app.kiosk = 0;
        cart_menu = CART_MENU_CLOSED;
        release();
        browse_init();
    }
    void TearDown() override
    {
        // Any download a test started is cancelled and the forum workers waited for before the
        // host is put back.
        cancel_download(nullptr);
        forum_wait_for_workers();
        snprintf(zorbel_bbs_host, sizeof zorbel_bbs_host, "%s", saved_host_.c_str());
        app.kiosk = 0;
        release();
        BrowserTest::TearDown();
    }
    static void release()
    {
        // The previous frame's buttons are cleared too, so a button set in buttons reads as newly
        // pressed rather than held.
        memset(pstate->buttons, 0, sizeof pstate->buttons);
        memset(pstate->buttons_previous, 0, sizeof pstate->buttons_previous);
    }
    // One frame with one of player 0's buttons freshly pressed.
    static void press(int button)
    {
        release();
        pstate->buttons[0][button] = 1;
        browse_controls();
        release();
    }
    static std::string menu_labels()
    {
        std::string out;
        // Rows are joined with commas, with no leading comma before the first.
        for (int i = 0; i < cart_menu_items; i++)
            out += std::string(out.empty() ? "" : ",") + cart_menu_item[i].label;
        return out;
    }

    std::string saved_host_;
};

TEST_F(BrowserScreen, InitSetsUpEightListsOnce)
{
    // The eight lists in order, each with its own icon counting up from 187.
    const char *names[] = {"local", "fav", "new", "top", "wip", "collab", "jam", "search"};
    EXPECT_EQ(browse_lists, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_STREQ(browse_list[i].name, names[i]);
        EXPECT_EQ(browse_list[i].icon, 187 + i);
    }
    EXPECT_STREQ(browse_list[3].title, "featured");
    EXPECT_STREQ(browse_list[3].query, "cat=7&sub=2&orderby=rating");
    EXPECT_STREQ(browse_list[7].query, "");
    // Forum lists without a kept page show their special row.
    EXPECT_EQ(browse_list[2].items[0].type, BROWSE_ITEM_UPDATE);
    EXPECT_EQ(browse_list[7].items[0].type, BROWSE_ITEM_SEARCH);
    browse_item_list *fav = &browse_list[1];
    // A second browse_init keeps the item just added, so the lists are set up only on the first
    // call.
    add_browse_item(fav, 0);
    browse_init();
    EXPECT_EQ(fav->count, 1);
}

TEST_F(BrowserScreen, LeftAndRightWrapOverTheLists)
{
    // Button 0 moves left and wraps from the first list to the last; button 1 moves right and
    // wraps back to 0.
    list_index = 0;
    press(0);
    EXPECT_EQ(list_index, 7);
    press(1);
    EXPECT_EQ(list_index, 0);
    press(1);
    EXPECT_EQ(list_index, 1);
    // With kiosk set, button 3 from list 4 lands on list 1.
    app.kiosk = 1;
    list_index = 4;
    press(3);
    EXPECT_EQ(list_index, 1);
}

TEST_F(BrowserScreen, CartMenuRowsFollowTheListAndTheCart)
{
    browse_item *local = cart(&browse_list[0], "", "a.zb", "a");
    (void)local;
    list_index = 0;
    // Button 6 opens the main cart menu. A local cart gets four rows, while a forum favourite with
    // an author gets the longer set below.
    press(6);
    EXPECT_EQ(cart_menu, CART_MENU_MAIN);
    EXPECT_EQ(menu_labels(), "run cart,options,favourite,[back]");

    browse_item *forum = cart(&browse_list[1], "abc", "", "f");
    snprintf(forum->author, sizeof forum->author, "someone");
    list_index = 1;
    browse_list[1].cursor = 0;
    generate_cart_menu(CART_MENU_MAIN);
    EXPECT_EQ(menu_labels(), "run cart,options,remove from favourites,carts by @someone,"
                             "similar carts,search bbs thread,open thread in browser,[back]");
    // Up from the first row wraps to the last; choosing it goes back.
    press(2);
    // Row 7 is [back], so choosing it with button 4 closes the menu.
    EXPECT_EQ(cart_menu_index, 7);
    press(4);
    EXPECT_EQ(cart_menu, CART_MENU_CLOSED);

    generate_cart_menu(CART_MENU_MAIN);
    // Action 4 opens the options submenu; cart_menu_pop returns to the main menu.
    process_cart_menu_action(4);
    EXPECT_EQ(menu_labels(), "edit cart,re-download,open in browser,back");
    cart_menu_pop();
    EXPECT_EQ(cart_menu, CART_MENU_MAIN);

    // Removing from the favourites closes the menu.
    process_cart_menu_action(3);
    EXPECT_EQ(cart_menu, CART_MENU_CLOSED);
    EXPECT_EQ(browse_list[1].count, 0);
}

TEST_F(BrowserScreen, AuthorSearchGoesToTheSearchListEncoded)
{
    browse_item *forum = cart(&browse_list[1], "abc", "", "f");
    snprintf(forum->author, sizeof forum->author, "me");
    list_index = 1;
    generate_cart_menu(CART_MENU_MAIN);
    // Action 19 runs "carts by @author". It moves to the search list, writes "by:me" as the search
    // text, and builds a query with ':' encoded as %3A and a cap of 32. A download is then started
    // whose url holds that query.
    process_cart_menu_action(19);
    EXPECT_EQ(list_index, 7);
    EXPECT_STREQ(browse_list[7].search_text, "by:me");
    EXPECT_STREQ(browse_list[7].query, "cat=7&search=by%3Ame&max=32");
    EXPECT_NE(std::string(app.download.url).find("&cat=7&search=by%3Ame&max=32&"),
              std::string::npos)
        << app.download.url;
}

TEST_F(BrowserScreen, LetterWheelAndTextCursor)
{
    list_index = 7;
    browse_item_list *list = &browse_list[7];
    struct row {
        const char *before;
        int delta;
        const char *after;
    } rows[] = {
        {"", -1, "a"}, {"", 1, "9"}, {"b", 1, "a"}, {"a", -1, "b"}, {"9", -1, " "}, {"a", 1, " "},
    };
    for (const row &r : rows) {
        snprintf(list->search_text, sizeof list->search_text, "%s", r.before);
        list->text_cursor = 0;
        spin_letter_wheel(r.delta);
        EXPECT_STREQ(list->search_text, r.after) << r.before << " " << r.delta;
    }
    snprintf(list->search_text, sizeof list->search_text, "ab");
    list->text_cursor = 2;
    // Moving right past the end grows the text by one blank; moving left further than the start
    // stops at 0.
    move_search_cursor(1);
    EXPECT_STREQ(list->search_text, "ab ");
    EXPECT_EQ(list->text_cursor, 3);
    move_search_cursor(-5);
    EXPECT_EQ(list->text_cursor, 0);
    // The text grows by blanks to 21 characters, no further.
    snprintf(list->search_text, sizeof list->search_text, "%s", std::string(20, 'x').c_str());
    list->text_cursor = 20;
    move_search_cursor(1);
    EXPECT_EQ(std::string(list->search_text), std::string(20, 'x') + " ");
    EXPECT_EQ(list->text_cursor, 21);
    move_search_cursor(1);
    EXPECT_EQ(strlen(list->search_text), 21u);
    EXPECT_EQ(list->text_cursor, 21);
}

// The rows placed by hand: 8 pixels apart, the selected one third from the
// top of the band and moved right, with the pointer beside it.
TEST_F(BrowserScreen, CartMenuDrawsItsRowsAroundTheSelection)
{
    OpenBundle bundle;
    ASSERT_TRUE(bundle.ok());
    // Item 245 of the GUI pod is the pointer sprite the menu draws beside the selected row.
    auto *pointer = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, 245, VEMO_ITEM_BITMAP);
    ASSERT_NE(pointer, nullptr);
    int saved_volume = cconfig.sound_volume, saved_mode = vemo_screen_mode;
    vemo_bitmap *drawn = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *want = vemo_create_bitmap(128, 128, 8);
    auto same = [&]() { return memcmp(drawn->pixels, want->pixels, 128 * 128) == 0; };

    // The menu is built and then closed, so any drawing would come from the closed state alone.
    generate_cart_menu(CART_MENU_SETTINGS);
    cart_menu = CART_MENU_CLOSED;
    vemo_clear_bitmap(drawn);
    vemo_clear_bitmap(want);
    draw_cart_menu(drawn);
    EXPECT_TRUE(same()) << "a closed menu draws nothing";

    struct {
        int selected, volume, screen_mode;
        const char *sound, *fullscreen;
    } cases[] = {
        {0, 0, 0, "sound:off", "fullscreen:off"},
        {3, 128, 1, "sound:on", "fullscreen:on"},
    };
    for (const auto &c : cases) {
        cconfig.sound_volume = c.volume;
        vemo_screen_mode = c.screen_mode;
        generate_cart_menu(CART_MENU_SETTINGS);
        // The row chosen decides where every row lands, as traced below.
        cart_menu_index = c.selected;
        // The sound and window rows show their state.
        const char *labels[] = {c.sound, c.fullscreen, "shutdown zorbel", "back"};
        vemo_clear_bitmap(drawn);
        draw_cart_menu(drawn);
        vemo_clear_bitmap(want);
        for (int i = 0; i < 4; i++) {
            // Rows are 8 pixels apart and the selected row sits at y = 48, the third from the top
            // of the 32 to 96 band. With 3 selected, row 0 lands at y = 24, outside the band, and
            // is cleared below.
            int y = 32 + 8 * (i - c.selected + 2);
            // The selected row is drawn one pixel further right (x 25 rather than 24), in colour 7
            // with the text's one-colour mode.
            vemo_draw_text_ex(want, labels[i], pstate->font_pod, i == c.selected ? 25 : 24, y + 1,
                              VEMO_TEXT_ONE_COLOUR, 7);
            if (i == c.selected)
                vemo_draw_sprite(pointer, want, 0, 0, 14, y, pointer->w, pointer->h);
        }
        // Rows scrolled out of the band are not drawn.
        for (int y = 0; y < 128; y++)
            if (y < 32 || y >= 96)
                memset(want->rows[y], 0, 128);
        EXPECT_TRUE(same()) << c.selected;
        // Guards against two blank pictures matching: something in colour 7 must really have been
        // drawn.
        EXPECT_NE(memchr(want->pixels, 7, 128 * 128), nullptr);
        // The band's clipping must be lifted again once the menu is drawn.
        EXPECT_EQ(drawn->clip_y0, 0);
        EXPECT_EQ(drawn->clip_y1, 128);
    }
    cconfig.sound_volume = saved_volume;
    vemo_screen_mode = saved_mode;
    vemo_destroy_bitmap(drawn);
    vemo_destroy_bitmap(want);
}

TEST_F(BrowserScreen, ScrollSettlesOnItsGoal)
{
    browse_item_list *list = &browse_list[0];
    // Twenty rows so the cursor at 10 is far enough down to need scrolling.
    for (int i = 0; i < 20; i++)
        cart(list, "", "x.zb", "x");
    list->cursor = 10;
    // Enough frames for the eased scroll to reach its goal.
    for (int i = 0; i < 400; i++)
        update_list_y(0);
    // scroll_y is 16.16 fixed point: row 7 times 8 pixels, shifted by 16 bits, plus 0x8000 for
    // half a pixel.
    EXPECT_EQ(list->scroll_y, (int64_t)7 * 8 * 65536 + 0x8000);
}

TEST_F(BrowserScreen, FoldersAreEnteredWithoutLeavingTheRoot)
{
    ASSERT_EQ(mkdir(path("games").c_str(), 0755), 0);
    write_file(path("games/g.zb"), "x");
    // browse_enter lists the working folder, which starts at the root, so only "games" shows and
    // no ".." row.
    browse_enter();
    browse_item_list *local = &browse_list[0];
    list_index = 0;
    ASSERT_EQ(titles(local), "games");
    action_current_browse_item();
    EXPECT_STREQ(pstate->working_folder, "games/");
    EXPECT_EQ(titles(local), "..,g");
    // At the root the ".." row is missing again, so the listing cannot climb above the starting
    // folder.
    action_current_browse_item(); // ".."
    EXPECT_STREQ(pstate->working_folder, "");
    EXPECT_EQ(titles(local), "games");
}

TEST_F(BrowserScreen, SearchRowStartsTextEntryAndPauseCancelsIt)
{
    list_index = 7;
    browse_item_list *list = &browse_list[7];
    list->cursor = 0;
    // Button 4 on the search row starts text entry; button 3 then moves it to state 3 with "a" at
    // the cursor.
    press(4);
    EXPECT_EQ(list->text_entry, 1);
    press(3);
    EXPECT_EQ(list->text_entry, 3);
    EXPECT_STREQ(list->search_text, "a");
    // Button 6 cancels entry, clears the text and leaves "cancelled" as the message.
    press(6);
    EXPECT_EQ(list->text_entry, 0);
    EXPECT_STREQ(list->search_text, "");
    EXPECT_STREQ(app.message, "cancelled");
}

TEST_F(BrowserScreen, NewerVersionReplacesTheFavouriteAndIsSaved)
{
    cart(&browse_list[1], "mygame", "", "old title");
    list_index = 1;
    browse_list[1].cursor = 0;
    std::string nfo = path("temp-mygame.nfo");
    // The info file the update reads. Its title is lower-cased as any item's title is, and its lid
    // carries the new version.
    write_file(nfo, "title: New Title\nauthor: me\nlid: mygame-3\nmid: 12\ncatsub: 302\n");
    // The update reads the info file named by the download target.
    snprintf(app.download.target, sizeof app.download.target, "%s", nfo.c_str());
    browse_update_cartridge_to_newer_version();
    EXPECT_STREQ(browse_list[1].items[0].title, "new title");
    EXPECT_STREQ(browse_list[1].items[0].lid, "mygame-3");
    EXPECT_NE(read_file(path("favourites.txt")).find("mygame-3"), std::string::npos);
    // Not cached: the cart download for the new version was asked for.
    EXPECT_NE(std::string(app.download.url).find("lid=mygame-3"), std::string::npos);
}
