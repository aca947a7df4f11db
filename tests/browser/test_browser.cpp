#include <sys/stat.h>

#include "browser_fixture.h"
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
        saved_host_ = bbs_host;
        // Nothing listens there: a started search fails at once, locally.
        snprintf(bbs_host, sizeof bbs_host, "http://127.0.0.1:1");
        app.download.state = 0;
        app.kiosk = 0;
        cart_menu = CART_MENU_CLOSED;
        release();
        browse_init();
    }
    void TearDown() override
    {
        cancel_download(nullptr);
        forum_wait_for_workers();
        snprintf(bbs_host, sizeof bbs_host, "%s", saved_host_.c_str());
        app.kiosk = 0;
        release();
        BrowserTest::TearDown();
    }
    static void release()
    {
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
        for (int i = 0; i < cart_menu_items; i++)
            out += std::string(out.empty() ? "" : ",") + cart_menu_item[i].label;
        return out;
    }

    std::string saved_host_;
};

TEST_F(BrowserScreen, InitSetsUpEightListsOnce)
{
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
    add_browse_item(fav, 0);
    browse_init();
    EXPECT_EQ(fav->count, 1);
}

TEST_F(BrowserScreen, LeftAndRightWrapOverTheLists)
{
    list_index = 0;
    press(0);
    EXPECT_EQ(list_index, 7);
    press(1);
    EXPECT_EQ(list_index, 0);
    press(1);
    EXPECT_EQ(list_index, 1);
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
    EXPECT_EQ(cart_menu_index, 7);
    press(4);
    EXPECT_EQ(cart_menu, CART_MENU_CLOSED);

    generate_cart_menu(CART_MENU_MAIN);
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
    move_search_cursor(1);
    EXPECT_STREQ(list->search_text, "ab ");
    EXPECT_EQ(list->text_cursor, 3);
    move_search_cursor(-5);
    EXPECT_EQ(list->text_cursor, 0);
    snprintf(list->search_text, sizeof list->search_text, "%s", std::string(20, 'x').c_str());
    list->text_cursor = 20;
    move_search_cursor(1);
    EXPECT_EQ(strlen(list->search_text), 20u);
}

TEST_F(BrowserScreen, ScrollSettlesOnItsGoal)
{
    browse_item_list *list = &browse_list[0];
    for (int i = 0; i < 20; i++)
        cart(list, "", "x.zb", "x");
    list->cursor = 10;
    for (int i = 0; i < 400; i++)
        update_list_y(0);
    EXPECT_EQ(list->scroll_y, (int64_t)7 * 8 * 65536 + 0x8000);
}

TEST_F(BrowserScreen, FoldersAreEnteredWithoutLeavingTheRoot)
{
    ASSERT_EQ(mkdir(path("games").c_str(), 0755), 0);
    write_file(path("games/g.zb"), "x");
    browse_enter();
    browse_item_list *local = &browse_list[0];
    list_index = 0;
    ASSERT_EQ(titles(local), "games");
    action_current_browse_item();
    EXPECT_STREQ(pstate->working_folder, "games/");
    EXPECT_EQ(titles(local), "..,g");
    action_current_browse_item(); // ".."
    EXPECT_STREQ(pstate->working_folder, "");
    EXPECT_EQ(titles(local), "games");
}

TEST_F(BrowserScreen, SearchRowStartsTextEntryAndPauseCancelsIt)
{
    list_index = 7;
    browse_item_list *list = &browse_list[7];
    list->cursor = 0;
    press(4);
    EXPECT_EQ(list->text_entry, 1);
    press(3);
    EXPECT_EQ(list->text_entry, 3);
    EXPECT_STREQ(list->search_text, "a");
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
    write_file(nfo, "title: New Title\nauthor: me\nlid: mygame-3\nmid: 12\ncatsub: 302\n");
    snprintf(app.download.target, sizeof app.download.target, "%s", nfo.c_str());
    browse_update_cartridge_to_newer_version();
    EXPECT_STREQ(browse_list[1].items[0].title, "new title");
    EXPECT_STREQ(browse_list[1].items[0].lid, "mygame-3");
    EXPECT_NE(read_file(path("favourites.txt")).find("mygame-3"), std::string::npos);
    // Not cached: the cart download for the new version was asked for.
    EXPECT_NE(std::string(app.download.url).find("lid=mygame-3"), std::string::npos);
}
