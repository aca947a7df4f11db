/*
 * Tests the forum client against a local HTTP server. The areas covered are building list pages as
 * PNG images, id checks and query encoding, downloads of list pages, carts and update information,
 * and the browser and load pollers that turn a worker's answer into list items, cached carts and
 * load state. ForumTest points the forum host at the server, sets a 60-second time-out and resets
 * the shared download record before each test, then cancels and joins any worker before restoring
 * them. A test starts a download, calls finish() to wait for the worker, then drives a poller.
 * ForumPollTest adds a fresh working cart and captures console lines, so the load poller can be
 * fed a prepared answer through received().
 */
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "../framework/png_bombs.h"
#include "browser_fixture.h"
#include "local_server.h"
#include "platform/vemo_platform.h"
#include "vemo_input.h"
#include "vemo_path.h"
#include "vemo_stable.h"
#include "zorbel_app.h"
#include "zorbel_arguments.h"
#include "zorbel_cart_png.h"
#include "zorbel_console.h"
#include "zorbel_forum.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_update.h"

// One list-image cell: its five text lines, or an empty cell.
struct cell {
    // None of the five pointers may be null, because list_image reads each one up to its
    // terminating zero; an empty cell uses "" for every line.
    const char *numbers, *title, *author, *lid, *mid;
};

// A list image with the given cells (the rest empty) and label colour.
static std::string list_image(const std::vector<cell> &cells, unsigned w = 1024, unsigned h = 544)
{
    // The buffer starts all zero, so any grid slot without a cell stays fully transparent and
    // carries no text.
    std::vector<unsigned char> rgba((size_t)w * h * 4, 0);
    for (size_t k = 0; k < cells.size(); k++) {
        // Cells fill an 8-wide grid of 128 x 136 slots, so cell 9 sits at x 128, y 136; a 1024 x
        // 544 image holds 8 x 4 = 32 cells, exactly what full_page supplies.
        unsigned cx = 128 * (k % 8), cy = 136 * (k / 8);
        const char *lines[5] = {cells[k].numbers, cells[k].title, cells[k].author, cells[k].lid,
                                cells[k].mid};
        // Line l goes to pixel row cy + 128 + l, one character per pixel in the green byte,
        // stopping at the string's end or the image's last row; a shorter image such as 543 rows
        // cuts off the bottom cells' text.
        for (int l = 0; l < 5; l++)
            for (unsigned x = 0; lines[l][x] && cy + 128 + l < h; x++)
                rgba[(((size_t)(cy + 128 + l)) * w + cx + x) * 4 + 1] = (unsigned char)lines[l][x];
        // The 128 x 128 picture area of each given cell gets alpha 255 with its colour bytes left
        // at zero, so filled cells differ from untouched ones.
        for (unsigned y = 0; y < 128 && cy + y < h; y++)
            for (unsigned x = 0; x < 128; x++)
                rgba[(((size_t)(cy + y)) * w + cx + x) * 4 + 3] = 255;
    }
    unsigned char *png = nullptr;
    size_t size = 0;
    // lodepng allocates the encoded bytes with malloc, so they are copied into the string and
    // released with free.
    lodepng_encode32(&png, &size, rgba.data(), w, h);
    std::string out((const char *)png, size);
    free(png);
    return out;
}

// Thirty-two identical cells fill every slot of a full page; the numbers line "100 7 302" is what
// the first-page test reads back as lid 100 and catsub 302.
static std::vector<cell> full_page()
{
    std::vector<cell> cells;
    for (int k = 0; k < 32; k++)
        cells.push_back({"100 7 302", "Some Title", "Author X", "", ""});
    return cells;
}

class ForumTest : public BrowserTest
{
  protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The host buffer is overwritten with the server's address so every forum request reaches
        // server_; the old value is put back in TearDown.
        saved_host_ = zorbel_bbs_host;
        snprintf(zorbel_bbs_host, sizeof zorbel_bbs_host, "%s", server_.address().c_str());
        saved_timeout_ = cconfig.timeout;
        // With the time-out at 60, moving start_time back by 61000 in the time-out cases puts a
        // download past it.
        cconfig.timeout = 60;
        // The download record is shared by all tests; leaving it RUNNING or RECEIVED from an
        // earlier test would make download_file refuse to start, as the test of overlapping
        // downloads shows.
        app.download.state = DOWNLOAD_IDLE;
        app.download.thread = nullptr;
        app.download.result = ZORBEL_DOWNLOAD_LOCAL;
        // play_src 2 is what appears as "play_src=2" in the cart URL checked below.
        app.play_src = 2;
        // Slot 2 becomes the "new" list with query cat=7&sub=2, which the list downloads use, and
        // slot 7 the search list; the last arguments are passed as they are.
        setup_browse_list(&browse_list[2], "new", "new", "cat=7&sub=2", 189);
        setup_browse_list(&browse_list[7], "search", "search", "", 194);
        char bbs[VEMO_PATH_SIZE];
        // Downloads, kept pages and update information all go under appdata's bbs directory, so it
        // must exist before any test writes there.
        vemo_prefix_with_appdata_path("bbs", bbs);
        vemo_mkdir(bbs);
    }
    void TearDown() override
    {
        // Cancelling before joining lets a worker still waiting on a delayed answer be given up
        // first, so the join does not wait out a 20-second response.
        cancel_download(nullptr);
        forum_wait_for_workers();
        snprintf(zorbel_bbs_host, sizeof zorbel_bbs_host, "%s", saved_host_.c_str());
        cconfig.timeout = saved_timeout_;
        BrowserTest::TearDown();
    }
    // Waits for the worker's answer; the browser's poller looks at it only
    // half a second after the start, so the start is moved back.
    int finish()
    {
        // At most 2000 polls of 5 ms, about 10 seconds; if the worker is still running after that,
        // the current state is returned as it is.
        for (int i = 0; i < 2000 && app.download.state.load() == DOWNLOAD_RUNNING; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app.download.start_time -= 1000;
        return app.download.state.load();
    }
    std::string appdata(const char *name)
    {
        char out[VEMO_PATH_SIZE];
        vemo_prefix_with_appdata_path(name, out);
        return out;
    }

    // The server is built with the fixture, before SetUp reads its address.
    LocalServer server_;
    std::string saved_host_;
    int saved_timeout_ = 0;
};

TEST(ForumIds, OnlySafeIdsPass)
{
    // Each row pairs an id with the expected verdict: letters, digits, '_' and '-', from 1 to 127
    // characters. Spaces, '/', '&', '%', control bytes and UTF-8 bytes fail, and 128 characters is
    // one too many.
    struct row {
        std::string id;
        int ok;
    } rows[] = {
        {"abc_12-3", 1},
        {"Z", 1},
        {"", 0},
        {"a b", 0},
        {"a/../b", 0},
        {"a&lid=b", 0},
        {"a%20", 0},
        {"x\n", 0},
        {"caf\xc3\xa9", 0},
        {std::string(127, 'a'), 1},
        {std::string(128, 'a'), 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(is_valid_forum_id(r.id.c_str()), r.ok) << r.id;
}

TEST(ForumIds, QueryValuesArePercentEncoded)
{
    struct row {
        const char *in, *out;
    } rows[] = {
        {"by:me", "by%3Ame"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"plain-_.~9", "plain-_.~9"},
        {"\xff", "%FF"},
    };
    // Letters, digits and "-_.~" pass unchanged; any other byte becomes '%' and two uppercase hex
    // digits, so "\xff" gives "%FF".
    for (const row &r : rows) {
        char out[64];
        ASSERT_EQ(percent_encode(r.in, out, sizeof out), 0);
        EXPECT_STREQ(out, r.out);
    }
    // "a b" encodes to "a%20b", which needs 6 bytes with its terminator; a 4-byte buffer gives -1
    // and is left as an empty string rather than a cut-off value.
    char small[4];
    EXPECT_EQ(percent_encode("a b", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST_F(ForumTest, CartUrlsNeedAUsableId)
{
    std::string host = "http://h";
    // A one-character id or one holding '&' yields an empty URL, and download_bbs_cart then
    // returns 0 with the state still IDLE, a failure message and no request sent.
    EXPECT_EQ(std::string(get_bbs_cart_url(host.c_str(), "ab")),
              "http://h/bbs/fetch_cart.php?cat=7&play_src=2&lid=ab");
    EXPECT_STREQ(get_bbs_cart_url(host.c_str(), "a"), "");
    EXPECT_STREQ(get_bbs_cart_url(host.c_str(), "ab&x=1"), "");
    EXPECT_EQ(download_bbs_cart("a"), 0);
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
    EXPECT_STREQ(app.message, "download failed");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ForumTest, FirstListPageFillsTheListAndKeepsACopy)
{
    // The request must begin with max=32, start_index=0, the list's own query and a version field,
    // and must carry a cfil field.
    server_.add("/bbs/cart_list.php", {200, list_image(full_page()), 0});
    ASSERT_EQ(download_list("new", "cat=7&sub=2", 0), 1);
    ASSERT_EQ(finish(), DOWNLOAD_RECEIVED);
    update_browse_download();
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);

    std::string request = server_.requests().at(0);
    EXPECT_EQ(request.rfind("/bbs/cart_list.php?max=32&start_index=0&cat=7&sub=2&version=", 0), 0u)
        << request;
    EXPECT_NE(request.find("&cfil="), std::string::npos);

    browse_item_list *list = &browse_list[2];
    // A count of 34 is the update row, the 32 cells and a load-more row at the end; titles and
    // authors come back lowercased, and the author's space becomes '_'.
    ASSERT_EQ(list->count, 34);
    EXPECT_EQ(list->items[0].type, BROWSE_ITEM_UPDATE);
    EXPECT_STREQ(list->items[1].title, "some title");
    EXPECT_STREQ(list->items[1].author, "author_x");
    EXPECT_STREQ(list->items[1].lid, "100"); // from the numbers line
    EXPECT_EQ(list->items[1].catsub, 302);
    ASSERT_NE(list->items[1].label, nullptr);
    EXPECT_EQ(list->items[33].type, BROWSE_ITEM_LOAD_MORE);
    EXPECT_EQ(list->cursor, 1);
    // The received temporary page and the kept copy must match byte for byte.
    EXPECT_EQ(read_file(appdata("bbs/new.pip.png")), read_file(appdata("bbs/temp_new.pip.png")));
}

TEST_F(ForumTest, PagesWithAnEmptyCellOrTheWrongSize)
{
    browse_item_list *list = &browse_list[2];
    std::string path = appdata("bbs/page.png");

    // The middle cell has empty lines and is skipped. An empty lid line falls back to the first
    // number of the numbers line, so the third cell gets lid "6" while the first keeps "lid5".
    write_file(path, list_image({{"5 0 1", "A", "b", "lid5", ""},
                                 {"0 0 0", "", "", "", ""},
                                 {"6 0 1", "C", "d", "", "m"}}));
    EXPECT_EQ(populate_browse_list_from_png_file(list, path.c_str(), 0), 0);
    EXPECT_EQ(titles(list), "[update],a,c");
    EXPECT_STREQ(list->items[1].lid, "lid5");
    EXPECT_STREQ(list->items[2].lid, "6");
    EXPECT_STREQ(list->items[2].mid, "m");

    // A page one row short of 544 is refused with 2, leaving only the update row.
    write_file(path, list_image(full_page(), 1024, 543));
    EXPECT_EQ(populate_browse_list_from_png_file(list, path.c_str(), 0), 2);
    EXPECT_EQ(titles(list), "[update]");

    // A further page that cannot be read leaves the list as it is.
    EXPECT_EQ(populate_browse_list_from_png_file(list, appdata("bbs/none.png").c_str(), 1), 1);
    EXPECT_EQ(titles(list), "[update]");

    browse_item_list *search = &browse_list[7];
    EXPECT_EQ(populate_browse_list_from_png_file(search, appdata("bbs/none.png").c_str(), 0), 1);
    EXPECT_EQ(search->items[0].type, BROWSE_ITEM_SEARCH);
}

// A picture larger than its use, received or kept, is refused from its
// header: a list page over 1024 x 544, a cart over 160 x 205.
TEST_F(ForumTest, PicturesLargerThanTheirUseAreRefusedUndecoded)
{
    // The bomb's header claims 16384 x 16384, which as RGBA would need 16384 * 16384 * 4 bytes, 1
    // GiB; peak memory is sampled first to show it is never decoded.
    std::string bomb = png_bomb(16384, 16384);
    std::string page = list_image(full_page());
    long before = peak_resident_kib();

    browse_item_list *list = &browse_list[2];
    std::string path = appdata("bbs/new.pip.png");
    write_file(path, bomb);
    // The refusal must hold for a first page (0) and a further page (1) alike, each logging the
    // claimed size.
    for (int more : {0, 1}) {
        LogCapture log;
        EXPECT_EQ(populate_browse_list_from_png_file(list, path.c_str(), more), 2);
        EXPECT_NE(log.text().find("list image of 16384 x 16384 refused"), std::string::npos);
        EXPECT_EQ(titles(list), "[update]");
    }

    struct Case {
        const char *name;
        std::string bytes;
        int ok;
    };
    // The size limit depends on the file's name: the list page's parts allow up to 1024 x 544 and
    // the cart's .zb.png parts up to 160 x 205. So a valid list page passes as a list but fails as
    // a cart, and one pixel over the list limit fails.
    const Case cases[] = {
        {"bbs/temp_new.pip.png.part.1", bomb, 0},
        {"bbs/temp_new.pip.png.part.2", png_bomb(1025, 544), 0},
        {"bbs/temp_new.pip.png.part.3", page, 1},
        {"bbs/bomb.zb.png.part.1", bomb, 0},
        {"bbs/bomb.zb.png.part.2", page, 0},
        {"bbs/bomb.zb.png.part.3", png_bomb(160, 205), 1},
    };
    for (const Case &c : cases) {
        write_file(appdata(c.name), c.bytes);
        EXPECT_EQ(check_bbs_file_ok(appdata(c.name).c_str()), c.ok) << c.name;
    }

    // Served as a cart, it fails like any unusable answer and is not kept.
    server_.add("/bbs/fetch_cart.php", {200, bomb, 0});
    // The download itself starts; only the received bytes are refused, ending in FAILED with no
    // cart file left.
    ASSERT_EQ(download_bbs_cart("bomb_cart"), 1);
    EXPECT_EQ(finish(), DOWNLOAD_FAILED);
    EXPECT_FALSE(vemo_file_exists(get_bbs_cart_filename("bomb_cart")));
    EXPECT_LT(peak_resident_kib() - before, BOMB_SLACK_KIB);
}

TEST_F(ForumTest, FurtherPageReplacesTheLoadMoreRow)
{
    browse_item_list *list = &browse_list[2];
    std::string path = appdata("bbs/page.png");
    write_file(path, list_image(full_page()));
    ASSERT_EQ(populate_browse_list_from_png_file(list, path.c_str(), 0), 0);
    ASSERT_EQ(list->count, 34);
    write_file(path, list_image({{"9 0 1", "Last", "z", "", ""}}));
    ASSERT_EQ(populate_browse_list_from_png_file(list, path.c_str(), 1), 0);
    EXPECT_EQ(list->count, 34);
    EXPECT_STREQ(list->items[33].title, "last");
}

TEST_F(ForumTest, FailedFetchesEndInTheFailedState)
{
    // A 404 answer ends in FAILED and keeps no file under the cart's name.
    server_.add("/bbs/fetch_cart.php", {404, "not here", 0});
    ASSERT_EQ(download_bbs_cart("gone_cart"), 1);
    EXPECT_EQ(finish(), DOWNLOAD_FAILED);
    EXPECT_FALSE(vemo_file_exists(get_bbs_cart_filename("gone_cart")));

    // A page that is not a picture leaves the kept one in place.
    write_file(appdata("bbs/temp_new.pip.png"), "older page");
    // FAILED stays until a poller handles it, so it is cleared by hand before the next download.
    app.download.state = DOWNLOAD_IDLE;
    server_.add("/bbs/cart_list.php", {200, "<html>not a picture</html>", 0});
    ASSERT_EQ(download_list("new", "cat=7&sub=2", 0), 1);
    EXPECT_EQ(finish(), DOWNLOAD_FAILED);
    // The earlier kept page is still there after the failed list download, and the browser poller
    // then reports that it could not connect.
    EXPECT_EQ(read_file(appdata("bbs/temp_new.pip.png")), "older page");
    update_browse_download();
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
    EXPECT_STREQ(app.message, "could not connect to bbs.");
}

// The end of the run gives up a download that still runs and waits for its
// worker, so that no worker goes on while the log is closed and the
// program's objects are destroyed; nothing is left to wait for after it.
TEST_F(ForumTest, TheEndOfTheRunStopsTheDownloadAndWaitsForItsWorker)
{
    using clock = std::chrono::steady_clock;
    // The last field delays the answer by 20 seconds, far longer than the 3.5 seconds
    // forum_end_downloads is allowed.
    server_.add("/slow", {200, std::string(16000, 'x'), 20}); // 20 seconds
    ASSERT_EQ(download_file((server_.address() + "/slow").c_str(), appdata("bbs/slow.txt").c_str(),
                            DOWNLOAD_CART_INFO),
              1);
    // The pause lets the worker reach the server and start waiting for the slow answer before the
    // run is ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock::time_point start = clock::now();
    forum_end_downloads();
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(3500));
    start = clock::now();
    forum_wait_for_workers();
    // Under 100 ms for the join shows forum_end_downloads already waited for the worker.
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
}

TEST_F(ForumTest, ADownloadStartedWhileAnotherRunsIsIgnored)
{
    server_.add("/slow", {200, std::string(4096, 'x'), 20});
    std::string first = appdata("bbs/first.txt");
    ASSERT_EQ(
        download_file((server_.address() + "/slow").c_str(), first.c_str(), DOWNLOAD_CART_INFO), 1);
    // The second start returns 0, and the record still names the first download's target.
    EXPECT_EQ(download_file((server_.address() + "/other").c_str(),
                            appdata("bbs/second.txt").c_str(), DOWNLOAD_CART_INFO),
              0);
    EXPECT_EQ(std::string(app.download.target), first);
}

// A download refused while another is under way leaves that one as it was:
// the first list page still keeps its copy when it arrives.
TEST_F(ForumTest, ARefusedDownloadLeavesTheRunningOneItsCopy)
{
    struct Case {
        const char *what;
        int (*start)(const char *lid);
    };
    // Both starters take an id and return 1 for a started download, so one table drives either.
    const Case cases[] = {{"a cart", download_bbs_cart}, {"an update check", download_cart_nfo}};
    server_.add("/bbs/cart_list.php", {200, list_image(full_page()), 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the kept copy first means a copy found afterwards was made by this round's list
        // download.
        remove(appdata("bbs/new.pip.png").c_str());
        ASSERT_EQ(download_list("new", "cat=7&sub=2", 0), 1);
        EXPECT_EQ(c.start("12345"), 0);
        ASSERT_EQ(finish(), DOWNLOAD_RECEIVED);
        update_browse_download();
        EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
        std::string copy = read_file(appdata("bbs/new.pip.png"));
        EXPECT_FALSE(copy.empty());
        EXPECT_EQ(copy, read_file(appdata("bbs/temp_new.pip.png")));
    }
}

// A platform whose threads run on their own but are finished by the time
// their starter goes on: a worker that ends before its starter returns.
class WorkersEndBeforeTheStarterGoesOn
{
  public:
    WorkersEndBeforeTheStarterGoesOn()
    {
        // real_ is static because the replacement create_thread is a lambda without captures,
        // which can reach only static members.
        real_ = vemo_platform_get();
        table_ = *real_;
        // The wrapper creates the thread through the real table, then joins every forum worker
        // before handing the thread back, so the worker has finished before its starter continues.
        table_.create_thread = [](vemo_thread_func fn, const char *name,
                                  void *data) -> vemo_platform_thread * {
            vemo_platform_thread *t = real_->create_thread(fn, name, data);
            forum_wait_for_workers();
            return t;
        };
        vemo_platform_set(&table_);
    }
    // The destructor joins any remaining worker before the real table is restored, so no worker
    // runs on after the replacement is gone.
    ~WorkersEndBeforeTheStarterGoesOn()
    {
        forum_wait_for_workers();
        vemo_platform_set(real_);
    }

  private:
    static const vemo_platform *real_;
    vemo_platform table_;
};
// The static needs this definition outside the class; the constructor sets it before the wrapper
// can use it.
const vemo_platform *WorkersEndBeforeTheStarterGoesOn::real_;

// A background update check runs without a time-out in its own state, which
// only its worker ends: a worker that is done before the check's starter
// returns keeps its result, and the next download can start.
TEST_F(ForumTest, AnUpdateCheckKeepsTheResultOfAWorkerThatEndsAtOnce)
{
    server_.add("/slow", {200, std::string(2048, 'o'), 10});
    // This answer comes at once, so under at_once the check has finished before download_cart_nfo
    // returns.
    server_.add("/bbs/cart_list.php", {200, "lid: some_cart\ncatsub: 302\n", 0});
    std::string nfo = get_bbs_cart_filename_nfo("some_cart");
    {
        WorkersEndBeforeTheStarterGoesOn at_once;
        ASSERT_EQ(download_cart_nfo("some_cart-2"), 1);
        EXPECT_EQ(app.download.state.load(), DOWNLOAD_RECEIVED);
    }
    EXPECT_EQ(app.download.kind, DOWNLOAD_UPDATE_INFO);
    // The answer is expected under the nfo name of some_cart, although the check asked about
    // some_cart-2.
    EXPECT_EQ(read_file(nfo), "lid: some_cart\ncatsub: 302\n");
    // The load poller returns the record to IDLE, which must happen before download_file can start
    // the next download.
    update_load_download();
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
    ASSERT_EQ(download_file((server_.address() + "/slow").c_str(), appdata("bbs/next.txt").c_str(),
                            DOWNLOAD_CART_INFO),
              1);

    // While its worker runs, the check is in its own state.
    cancel_download(nullptr);
    // With a 20-second delay the worker is still waiting, so the state seen is the check's own
    // CHECKING instead of RUNNING.
    server_.add("/bbs/cart_list.php", {200, std::string(4096, 'o'), 20});
    ASSERT_EQ(download_cart_nfo("some_cart"), 1);
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_CHECKING);
}

TEST_F(ForumTest, ACancelledWorkersLateResultChangesNothing)
{
    server_.add("/slow", {200, std::string(2048, 'o'), 10});
    server_.add("/fast", {200, "new data", 0});
    std::string target = appdata("bbs/same.txt");
    ASSERT_EQ(
        download_file((server_.address() + "/slow").c_str(), target.c_str(), DOWNLOAD_CART_INFO),
        1);
    // Cancelling sets IDLE and the message at once, without waiting for the slow worker, so a
    // second download to the same target can start while the first worker is still waiting.
    cancel_download("download cancelled");
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
    EXPECT_STREQ(app.message, "download cancelled");
    ASSERT_EQ(
        download_file((server_.address() + "/fast").c_str(), target.c_str(), DOWNLOAD_CART_INFO),
        1);
    EXPECT_EQ(finish(), DOWNLOAD_RECEIVED);
    // After the cancelled worker has also ended, the fast download's state and file must be
    // unchanged.
    forum_wait_for_workers();
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_RECEIVED);
    EXPECT_EQ(read_file(target), "new data");
    // No temporary file is left beside the target.
    int entries = 0;
    vemo_find_data find;
    for (int r = vemo_find_first(appdata("bbs").c_str(), "*", &find, 0xffff); r == 0;
         r = vemo_find_next(&find))
        entries += find.name[0] != '.';
    vemo_find_close(&find);
    EXPECT_EQ(entries, 1);
}

TEST_F(ForumTest, UpdateInformationFillsAnItem)
{
    std::string path = appdata("bbs/info.nfo");
    // The mid of "0" is expected to come out empty, and catsub 302 to make the item a cart.
    write_file(path, "title: My Game\nauthor: Some One\nlid: mygame-2\nmid: 0\ncatsub: 302\n");
    vemo_stable *info = vemo_load_stable_config(path.c_str());
    ASSERT_NE(info, nullptr);
    browse_item item{};
    set_item_from_nfo(&item, info);
    vemo_destroy_stable(info);
    EXPECT_STREQ(item.title, "my game");
    EXPECT_STREQ(item.author, "some_one");
    EXPECT_STREQ(item.lid, "mygame-2");
    EXPECT_STREQ(item.mid, "");
    EXPECT_EQ(item.catsub, 302);
    EXPECT_EQ(item.type, BROWSE_ITEM_CART);
}

TEST_F(ForumTest, CartLoadPollerReportsFailures)
{
    // A running cart's load whose worker has failed: the poller reports no connection and clears
    // downloading_bbs_cart.
    pstate->cart_runs = 1;
    pstate->mode = 1;
    app.download.start_time = vemo_get_time();
    app.download.state = DOWNLOAD_FAILED;
    downloading_bbs_cart = 1;
    update_load_download();
    EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
    EXPECT_EQ(app.download.result, ZORBEL_DOWNLOAD_NO_CONNECTION);
    EXPECT_STREQ(app.message, "download failed");
    EXPECT_EQ(downloading_bbs_cart, 0); // the cart's frames go on

    // Update information for an id the forum does not know.
    std::string nfo = appdata("bbs/temp-nothing.nfo");
    // An empty lid with catsub 0 counts as not found; the next case keeps lid empty but gives a
    // title and catsub 5, and expects no connection instead.
    write_file(nfo, "title: \nlid: \ncatsub: 0\n");
    snprintf(app.download.target, sizeof app.download.target, "%s", nfo.c_str());
    app.download.kind = 0;
    app.download.state = DOWNLOAD_RECEIVED;
    update_load_download();
    EXPECT_EQ(app.download.result, ZORBEL_DOWNLOAD_NOT_FOUND);

    // Known to the forum but not fetched: no kept copy either.
    write_file(nfo, "title: x\nlid: \ncatsub: 5\n");
    app.download.state = DOWNLOAD_RECEIVED;
    update_load_download();
    EXPECT_EQ(app.download.result, ZORBEL_DOWNLOAD_NO_CONNECTION);
}

namespace
{

// Lines the console sends while ForumPollTest's listener is installed, in order.
std::vector<std::string> console_lines;

// The listener's int argument is not used.
void keep_console_line(const char *text, int)
{
    console_lines.push_back(text);
}

} // namespace

// The client's polling with the working cart, the console and the cart's
// run set aside for each test.
class ForumPollTest : public ForumTest
{
  protected:
    void SetUp() override
    {
        ForumTest::SetUp();
        // The working cart is swapped for a fresh one and the console listener for
        // keep_console_line; TearDown undoes both in reverse order.
        saved_cart_ = pitem[0].cart;
        pitem[0].cart = vemo_create_zorbel_cart();
        saved_listener_ = zorbel_console_listener;
        zorbel_console_listener = keep_console_line;
        console_lines.clear();
        downloading_bbs_cart = 0;
    }
    void TearDown() override
    {
        zorbel_console_listener = saved_listener_;
        // The test's cart is destroyed before the saved pointer goes back, so the saved cart is
        // never freed here.
        vemo_destroy_zorbel_cart(pitem[0].cart);
        pitem[0].cart = saved_cart_;
        downloading_bbs_cart = 0;
        ForumTest::TearDown();
    }
    // A running cart's load (cart_runs 1) or the console's (0).
    void set_cart_runs(int runs)
    {
        // pending_action is cleared so each case's expected pending value comes only from the
        // poller.
        pstate->cart_runs = runs;
        pstate->mode = runs ? ZORBEL_MODE_RUNNING : ZORBEL_MODE_STOPPED;
        pstate->pending_action = 0;
    }
    // The worker's answer to a download of target has come in.
    void received(const std::string &target, int kind)
    {
        // These are the fields a finished worker leaves, so the load poller can be driven without
        // any network.
        snprintf(app.download.target, sizeof app.download.target, "%s", target.c_str());
        app.download.kind = kind;
        app.download.start_time = vemo_get_time();
        app.download.state = DOWNLOAD_RECEIVED;
    }

    vemo_zorbel_cart *saved_cart_ = nullptr;
    void (*saved_listener_)(const char *, int) = nullptr;
};

// Every way a download is given up clears the load delay; a reset of the
// runtime state, which also ends the download, keeps it (the delay after a
// load or a followed breadcrumb outlasts the run's start).
TEST_F(ForumPollTest, GivingUpADownloadClearsTheLoadDelay)
{
    server_.add("/slow", {200, std::string(4096, 'x'), 20});
    struct Case {
        const char *what;
        void (*give_up)();
        int delay_after;
    };
    // Each case gives up the slow download in its own way; only the reset of runtime state is
    // expected to keep the 30 frames set below.
    const Case cases[] = {
        {"cancel", [] { cancel_download(nullptr); }, 0},
        {"cancel with a message", [] { cancel_download("download cancelled"); }, 0},
        {"a cart id too short", [] { download_bbs_cart("x"); }, 0},
        {"the browser's time-out",
         [] {
             // Moving start_time back 61 seconds puts the download past the 60-second time-out set
             // in SetUp, so the browser poller gives it up.
             app.download.start_time -= 61000;
             update_browse_download();
         },
         0},
        {"the load's time-out",
         [] {
             app.download.start_time -= 61000;
             update_load_download();
         },
         0},
        {"a reset of the runtime state", [] { clear_download_state(); }, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_cart_runs(1);
        ASSERT_EQ(download_file((server_.address() + "/slow").c_str(),
                                appdata("bbs/slow.txt").c_str(), DOWNLOAD_CART_INFO),
                  1);
        // The delay is set after the download starts, so its expected value shows only what the
        // give-up did.
        pstate->load_indicator_frames = 30;
        c.give_up();
        EXPECT_EQ(app.download.state.load(), DOWNLOAD_IDLE);
        EXPECT_EQ(pstate->load_indicator_frames, c.delay_after);
    }
}

// Update information ends with the load-frame counter at 0. The load delay
// is cleared only when the information names no usable cart: a cached cart
// loaded for a running cart's load keeps the 20 frames before its run.
TEST_F(ForumPollTest, UpdateInformationEndsWithTheLoadFrameCounterAtZero)
{
    // A 404 for any fetch; the not-cached case checks only that a fetch was started and is
    // RUNNING.
    server_.add("/bbs/fetch_cart.php", {404, "not here", 0});
    write_file(get_bbs_cart_filename("cached_cart"),
               "zorbel cartridge // x\nversion 27\n__lua__\nprint('hi')\n");
    struct Case {
        const char *what, *nfo;
        int cart_runs;
        int delay_after, pending_after, state_after, result;
    };
    // Cached for a running cart: the run is made pending and the delay set to 20. Cached for the
    // console: the 30 frames are kept. Not cached: a fetch starts. Not on the forum: the delay is
    // cleared to 0.
    const Case cases[] = {
        {"cached, for a running cart", "lid: cached_cart\ncatsub: 302\n", 1, 20, ZORBEL_PENDING_RUN,
         DOWNLOAD_IDLE, ZORBEL_DOWNLOAD_FROM_CACHE},
        {"cached, for the console", "lid: cached_cart\ncatsub: 302\n", 0, 30, 0, DOWNLOAD_IDLE,
         ZORBEL_DOWNLOAD_FROM_CACHE},
        {"not cached: fetched next", "lid: other_cart\ncatsub: 302\n", 1, 30, 0, DOWNLOAD_RUNNING,
         ZORBEL_DOWNLOAD_LOCAL},
        {"not on the forum", "lid: \ncatsub: 0\n", 1, 0, 0, DOWNLOAD_IDLE,
         ZORBEL_DOWNLOAD_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cancel_download(nullptr);
        forum_wait_for_workers();
        app.download.result = ZORBEL_DOWNLOAD_LOCAL;
        set_cart_runs(c.cart_runs);
        downloading_bbs_cart = 1;
        std::string nfo = appdata("bbs/temp-info.nfo");
        write_file(nfo, c.nfo);
        received(nfo, DOWNLOAD_CART_INFO);
        pstate->load_indicator_frames = 30;
        // Any nonzero value serves, since every case expects 0 afterwards.
        pstate->update_frame_counter = 17;
        update_load_download();
        EXPECT_EQ(pstate->update_frame_counter, 0);
        EXPECT_EQ(pstate->load_indicator_frames, c.delay_after);
        EXPECT_EQ(pstate->pending_action, c.pending_after);
        EXPECT_EQ(app.download.state.load(), c.state_after);
        EXPECT_EQ(app.download.result, c.result);
    }
}

// A downloaded cart's id comes from its file name by the cart-id rule (the
// lowercase letters, digits, '_' and '-' just before ".zb").
TEST_F(ForumPollTest, ADownloadedCartIsNamedByTheIdOfItsFileName)
{
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    snprintf(cart->code, 64, "print('hello')");
    struct Case {
        const char *lid, *shown;
    };
    // The id is read backwards from ".zb" over the allowed characters, so the capital J ends it
    // and "Jump_2" is shown as "ump_2".
    const Case cases[] = {{"my_cart-2", "my_cart-2"}, {"123456", "123456"}, {"Jump_2", "ump_2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lid);
        std::string target = get_bbs_cart_filename(c.lid);
        ASSERT_EQ(save_zorbel_cart_png(cart, target.c_str()), PNG_CART_SAVED);
        set_cart_runs(0);
        console_lines.clear();
        received(target, DOWNLOAD_CART_INFO);
        update_load_download();
        EXPECT_EQ(app.download.result, ZORBEL_DOWNLOAD_RECEIVED);
        ASSERT_FALSE(console_lines.empty());
        // "print('hello')" is 14 characters, the count the console line reports.
        EXPECT_EQ(console_lines.back(), std::string("loaded #") + c.shown + " (14 chars)");
    }
    vemo_destroy_zorbel_cart(cart);
}

// A cached cart loaded for a running cart's load is run next, whatever
// switches started the player, except in a run that ends when the cart stops
// (-x): that run prints what came in instead. The switches go through the
// player's own parsing.
TEST_F(ForumPollTest, ARunningCartsLoadRunsUnlessTheRunEndsWhenTheCartStops)
{
    server_.add("/bbs/fetch_cart.php", {404, "not here", 0});
    write_file(get_bbs_cart_filename("cached_cart"),
               "zorbel cartridge // x\nversion 27\n__lua__\nprint('hi')\n");
    struct Case {
        std::vector<std::string> words;
        bool printed;
        int pending_after, delay_after;
    };
    const Case cases[] = {
        {{"zorbel"}, false, ZORBEL_PENDING_RUN, 20},
        {{"zorbel", "-run", "game.zb"}, false, ZORBEL_PENDING_RUN, 20},
        {{"zorbel", "-x", "game.zb"}, true, 0, 30},
        {{"zorbel", "-exec", "game.zb"}, true, 0, 30},
    };
    // process_arguments changes the configuration, so it is saved here and restored with
    // run_requested and cart_name after the loop.
    vemo_config saved = cconfig;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.back());
        // These flags are cleared before each parse so that -x or -exec in one case does not carry
        // into the next.
        pstate->quit_when_stopped = 0;
        app.run_requested = 0;
        std::vector<char *> argv;
        for (const std::string &w : c.words)
            argv.push_back(const_cast<char *>(w.c_str()));
        // The argument list ends with a null entry, as main's argv does.
        argv.push_back(nullptr);
        ASSERT_EQ(process_arguments((int)c.words.size(), argv.data()), 0);

        cancel_download(nullptr);
        forum_wait_for_workers();
        set_cart_runs(1);
        console_lines.clear();
        downloading_bbs_cart = 1;
        std::string nfo = appdata("bbs/temp-info.nfo");
        write_file(nfo, "lid: cached_cart\ncatsub: 302\n");
        received(nfo, DOWNLOAD_CART_INFO);
        pstate->load_indicator_frames = 30;
        update_load_download();
        EXPECT_EQ(app.download.result, ZORBEL_DOWNLOAD_FROM_CACHE);
        // "print('hi')" is 11 characters; only the -x and -exec runs are expected to print this
        // line, while the others make the run pending and keep 20 frames.
        bool printed = std::find(console_lines.begin(), console_lines.end(),
                                 "loaded #cached_cart (11 chars)") != console_lines.end();
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(pstate->pending_action, c.pending_after);
        EXPECT_EQ(pstate->load_indicator_frames, c.delay_after);
    }
    cconfig = saved;
    app.run_requested = 0;
    app.cart_name[0] = 0;
}
