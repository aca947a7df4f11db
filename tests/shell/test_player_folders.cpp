// Where the real player keeps the user's files: the per-user folder, the
// carts and cart-data folders and the desktop, as HOME, -home, config.txt
// and the switches choose them. A folder the player cannot use as chosen is
// said so, and no file is made where the user did not ask for one.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "player_child.h"
#include "shell_fixture.h"
#include "test_child.h"
#include "test_files.h"

using PlayerRun = ShellTest;

namespace
{

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs as nobody when run as root, so that a file aimed outside the test's
// folder (at the root of the file system) cannot be made.
std::string as_user(const std::string &command)
{
    return geteuid() == 0 ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " + command
                          : "exec " + command;
}

// A path of exactly length characters under parent, whose folders but the
// last are made.
std::string path_of_length(const std::string &parent, size_t length)
{
    std::string path = parent;
    while (path.size() + 200 < length)
        path += "/" + std::string(150, 'f');
    std::filesystem::create_directories(path);
    return path + "/" + std::string(length - path.size() - 1, 'h');
}

// Every file and folder under dir, as paths relative to it.
std::vector<std::string> tree(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        found.push_back(e.path().string().substr(dir.size()));
    return found;
}

const std::string count_cart = "cartdata('count') dset(0, dget(0) + 1) printh(dget(0))";

} // namespace

// An empty HOME names no folder: the per-user files and the pictures both go
// to the current folder, as with no HOME at all.
TEST_F(PlayerRun, AnEmptyHomeIsNoHome)
{
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir_.path().c_str(), 65534, 65534), 0);
    }
    // nobody runs a copy of the player: the checkout may lie where they
    // cannot go
    const std::string player = copy_player_into(dir_.path());
    ASSERT_NE(player, "");
    std::string cart = dir_.file("shot.zb");
    write_file(cart, text_cart("n = 0\nfunction _update() n += 1\n"
                               " if n == 2 then extcmd('screen') end\n"
                               " if n == 4 then printh('shot') stop() end end"));
    for (const char *home : {"HOME=", "-u HOME"}) {
        SCOPED_TRACE(home);
        for (const std::string &name : file_names(dir_.path(), ".png"))
            unlink(dir_.file(name).c_str());
        child_run run = run_player_script_with(
            player, dir_.path(),
            "cd \"$1\" && " + as_user("env " + std::string(home) + " \"$0\" -x \"$2\""),
            {dir_.path(), cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\nsaved screenshot to desktop\nshot\n");
        EXPECT_TRUE(exists(dir_.file("config.txt")));
        EXPECT_TRUE(exists(dir_.file("log.txt")));
        EXPECT_EQ(file_names(dir_.path(), ".png").size(), 1u);
        EXPECT_FALSE(exists(dir_.file("Desktop")));
    }
}

// A -home just under the longest path the player keeps: it is used whole
// (settings, log and cart data in it, and nothing beside it), or refused with
// the reason, and the per-user folder stays where HOME puts it; a path built
// in it is never cut.
TEST_F(PlayerRun, AHomeIsUsedWholeOrRefused)
{
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart(count_cart));
    // The longest -home that leaves room for every path the player builds in
    // it (a cart's path in its carts folder is the shortest limit), around
    // it, the lengths whose saves all failed, and the lengths that used to
    // leave stray files.
    const size_t longest = 267;
    for (size_t length :
         {longest - 1, longest, longest + 1, (size_t)333, (size_t)938, (size_t)939, (size_t)1000,
          (size_t)1012, (size_t)1014, (size_t)1016, (size_t)1022, (size_t)1023}) {
        SCOPED_TRACE(length);
        TempDir top;
        std::string home = path_of_length(top.path() + "/p", length);
        std::string parent = home.substr(0, home.rfind('/'));
        remove_tree(dir_.file(".tovandel"));
        bool kept = length <= longest;
        for (int n = 1; n <= 2; n++) {
            child_run run =
                run_player_script(dir_.path(), "exec \"$0\" -home \"$1\" -x \"$2\"", {home, cart});
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(n) + "\n");
            std::string told =
                "-home: the path is too long (" + std::to_string(length) + " bytes): ";
            if (kept)
                EXPECT_EQ(run.err, "");
            else
                EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
        }
        std::string user = kept ? home + "/" : user_dir();
        for (const char *name : {"config.txt", "log.txt", "cdata/count.zbd.txt"})
            EXPECT_TRUE(exists(user + name)) << name;
        std::vector<std::string> beside = tree(parent);
        if (kept) {
            for (const std::string &path : beside)
                EXPECT_EQ(path.rfind(home.substr(parent.size()), 0), 0u) << path;
        } else {
            EXPECT_TRUE(beside.empty()) << beside[0];
        }
    }
}

// A carts, cart-data or desktop folder whose paths cannot hold the names the
// player puts in it is refused once, at start-up, with the reason: the cart
// data goes to the per-user folder's, pictures are not saved, and nothing is
// written in or beside the folder.
TEST_F(PlayerRun, AFolderThatLeavesNoRoomIsRefused)
{
    const std::string id(64, 'i');
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart("cartdata('" + id +
                               "') dset(0, dget(0) + 1) printh(dget(0))\n"
                               "extcmd('screen') n = 0\n"
                               "function _update() n += 1 if n == 3 then stop() end end"));
    // what the status line tells of the screenshot, on standard output
    const std::string saved = "saved screenshot to desktop\n";
    struct Case {
        std::string what, switch_name, told;
        size_t length;
        bool kept;
        std::string shot;
    };
    const Case cases[] = {
        {"cart data, just fits", "-cdata_path", "", 1022 - 73, true, saved},
        {"cart data", "-cdata_path", "the cart data folder ", 1022 - 72, false, saved},
        {"cart data", "-cdata_path", "the cart data folder ", 1000, false, saved},
        {"carts, just fits", "-root_path", "", 348 - 2 - 73, true, saved},
        {"carts", "-root_path", "the carts folder ", 348 - 1 - 73, false, saved},
        {"carts", "-root_path", "the carts folder ", 1000, false, saved},
        {"desktop, just fits", "-desktop", "", 1022 - 73, true, saved},
        {"desktop", "-desktop", "the desktop folder ", 1022 - 72, false,
         "** failed to save screenshot\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir top;
        std::string folder = path_of_length(top.path() + "/p", c.length);
        std::filesystem::create_directories(folder);
        write_file(folder + "/keep.zb", "x");
        std::string parent = folder.substr(0, folder.rfind('/'));
        remove_tree(dir_.file(".tovandel"));
        remove_tree(dir_.file("Desktop"));
        for (int n = 1; n <= 2; n++) {
            child_run run = run_player_script(dir_.path(), "exec \"$0\" $3 \"$1/\" -x \"$2\"",
                                              {folder, cart, c.switch_name});
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(n) + "\n" + c.shot);
            if (c.kept) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_NE(run.err.find("zorbel: " + c.told + folder.substr(0, 100)),
                          std::string::npos)
                    << run.err;
                EXPECT_NE(run.err.find("the path is too long"), std::string::npos) << run.err;
                EXPECT_NE(log_text().find(c.told), std::string::npos);
            }
        }
        bool data_there = c.switch_name == "-cdata_path" && c.kept;
        EXPECT_EQ(exists(folder + "/" + id + ".zbd.txt"), data_there);
        EXPECT_EQ(exists(user_dir() + "cdata/" + id + ".zbd.txt"), !data_there);
        if (c.switch_name == "-desktop") {
            EXPECT_EQ(file_names(folder, ".png").size(), c.kept ? 2u : 0u);
        }
        size_t expected =
            1 + (c.switch_name == "-desktop" && c.kept ? 2 : 0) + (data_there ? 1 : 0);
        EXPECT_EQ(tree(folder).size(), expected);
        EXPECT_EQ(tree(parent).size(), 1 + expected);
    }
}

// A carts or cart-data folder chosen in config.txt or by a switch that is
// empty (or missing) is replaced by the per-user folder's for the run, and
// the player says so: which folder was chosen, why it is not used and which
// one is used instead. config.txt keeps naming the chosen one, so a later
// start uses it once it holds something (a drive plugged in again, a new
// cart-data folder given its first file).
TEST_F(PlayerRun, AnEmptyChosenFolderIsReplacedForTheRunAndKept)
{
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart(count_cart));
    struct Case {
        std::string what, config, switches, folder, why;
        bool cart_data; // else the carts folder
    };
    const std::string chosen = dir_.file("chosen") + "/";
    const Case cases[] = {
        {"-cdata_path", "", "-cdata_path \"$2\"", chosen, "is empty", true},
        {"cdata_path in config.txt", "cdata_path " + chosen + "\n", "", chosen, "is empty", true},
        {"-root_path", "", "-root_path \"$2\"", chosen, "is empty", false},
        {"root_path in config.txt", "root_path " + chosen + "\n", "", chosen, "is empty", false},
        {"a missing folder", "", "-cdata_path \"$2\"missing/", chosen + "missing/",
         "cannot be opened", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        remove_tree(dir_.file(".tovandel"));
        remove_tree(chosen);
        std::filesystem::create_directories(chosen);
        if (!c.config.empty())
            write_config(c.config);
        const std::string told = "the " + std::string(c.cart_data ? "cart data" : "carts") +
                                 " folder " + c.folder + " " + c.why + "; " + user_dir() +
                                 (c.cart_data ? "cdata/" : "carts/") + " is used instead";
        const std::string named_cdata = c.cart_data ? c.folder : user_dir() + "cdata/";
        const std::string named_root = c.cart_data ? user_dir() + "carts/" : c.folder;
        for (int n = 1; n <= 3; n++) {
            if (n == 3) {
                // the folder now holds a file of the user's
                std::filesystem::create_directories(c.folder);
                write_file(c.folder + "notes.txt", "mine");
            }
            std::string script = "exec \"$0\" " + (n == 1 ? c.switches : "") + " -x \"$1\"";
            child_run run = run_player_script(dir_.path(), script, {cart, chosen});
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(run.status, 0) << run.err;
            // the cart's data starts anew in a cart-data folder used at last
            int count = n == 3 && c.cart_data ? 1 : n;
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(count) + "\n");
            EXPECT_EQ(run.err, n < 3 ? "zorbel: " + told + "\n" : "") << n;
            EXPECT_EQ(log_text().find(told + "\n") != std::string::npos, n < 3) << log_text();
            std::string config = read_file(config_path());
            EXPECT_NE(config.find("\ncdata_path " + named_cdata + "\n"), std::string::npos)
                << n << config;
            EXPECT_NE(config.find("\nroot_path " + named_root + "\n"), std::string::npos)
                << n << config;
            if (n == 2) {
                EXPECT_EQ(tree(chosen).size(), 0u);
            }
        }
        EXPECT_EQ(exists(c.folder + "count.zbd.txt"), c.cart_data);
    }
}

// A HOME whose per-user folder would leave no room for the names put in it
// is no home: the per-user files go to the current folder, as without one,
// and the player says why; nothing is made in that HOME.
TEST_F(PlayerRun, AHomeTooLongForItsPerUserFolderIsRefused)
{
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart(count_cart));
    TempDir top;
    std::string home = path_of_length(top.path() + "/p", 930);
    std::filesystem::create_directories(home);
    std::string work = dir_.file("work");
    std::filesystem::create_directories(work);
    for (int n = 1; n <= 2; n++) {
        child_run run = run_player_script(
            dir_.path(), "cd \"$1\" && HOME=\"$2\" exec \"$0\" -x \"$3\"", {work, home, cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(n) + "\n");
        EXPECT_EQ(run.err.rfind("zorbel: the per-user folder in HOME is refused: the path is too "
                                "long for the names put in it; the current folder is used instead",
                                0),
                  0u)
            << run.err;
    }
    EXPECT_TRUE(exists(work + "/config.txt"));
    EXPECT_TRUE(exists(work + "/log.txt"));
    EXPECT_TRUE(exists(work + "/cdata/count.zbd.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

// A save, cstore or reload the player refuses says why on standard error
// and in the log, with the name that was given: a cart name too long for the
// machine's cart path, a file name longer than the file system takes (there
// is no file there, so it is not called an unreadable one).
TEST_F(PlayerRun, EveryRefusedSaveStoreAndReloadSaysWhy)
{
    const std::string n320(320, 'n'), n300(300, 'n');
    struct Case {
        std::string code, told, out;
    };
    const Case cases[] = {
        {"save('" + n320 + "')",
         "could not save " + user_dir() + "carts/" + n320 + ".zb: name too long",
         "** failed to save **\n"},
        {"printh(cstore(0, 0, 1, '" + n300 + "'))",
         "could not save " + user_dir() + "cstore/" + n300 + ": name too long",
         "** failed to cstore\n0\n"},
        {"printh(reload(0, 0, 1, '" + n300 + "'))",
         "could not reload " + user_dir() + "cstore/" + n300 + ": name too long", "0\n"},
    };
    std::string cart = dir_.file("refused.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.substr(0, 30));
        remove_tree(dir_.file(".tovandel"));
        write_file(cart, text_cart(c.code));
        child_run run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out);
        EXPECT_EQ(run.err, "zorbel: " + c.told + "\n");
        EXPECT_NE(log_text().find(c.told + "\n"), std::string::npos) << log_text();
    }
}

namespace
{

// Whether text is whole UTF-8: no character cut in two.
bool whole_utf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : 4;
        if (i + n > text.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)text[i + k] & 0xc0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

// A refused path is counted in bytes, as its limit is, and shown by its
// start cut between characters, never inside one: standard error and the
// log stay UTF-8, whichever byte the cut falls on.
TEST_F(PlayerRun, ARefusedPathIsShownCutBetweenCharacters)
{
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart(count_cart));
    // two folders of 100 characters, 200 bytes each
    std::string accented;
    for (int i = 0; i < 200; i++)
        accented += i == 100 ? "/\xc3\xa9" : "\xc3\xa9";
    for (const char *lead : {"/", "/x"}) {
        SCOPED_TRACE(lead);
        TempDir top;
        std::string home = top.path() + lead + accented;
        std::filesystem::create_directories(home);
        remove_tree(dir_.file(".tovandel"));
        child_run run =
            run_player_script(dir_.path(), "exec \"$0\" -home \"$1\" -x \"$2\"", {home, cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        std::string told =
            "-home: the path is too long (" + std::to_string(home.size()) + " bytes): ";
        EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
        EXPECT_TRUE(whole_utf8(run.err)) << run.err;
        EXPECT_TRUE(whole_utf8(log_text()));
    }
}
