/*
 * Checks the framework's path helpers against the real file system: splitting, resolving and
 * normalizing names, building per-user folders, listing folders, following links and reading the
 * date. Most tests run a table of cases through one call and stream the input into each failure
 * message. Tests that need a home folder set HOME with EnvValue and work inside a TempDir.
 * PerUserFolders changes the process-wide cconfig and application title, then restores both, so
 * later tests see them as they were.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "test_env.h"
#include "vemo_config.h"
#include "vemo_path.h"
#include "vemo_state.h"

// True only when stat succeeds and the entry is a directory; stat follows links, so a link to a
// folder also counts.
static bool is_dir(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Path, Split)
{
    struct Case {
        const char *path;
        // With dbl 0 the name splits at the last dot ("cart.zb.png" gives "cart.zb" and ".png");
        // with 1 it splits at the first dot of the last component ("cart" and ".zb.png"). Dots in
        // the folder part are never used, as "a.b/c" shows.
        int dbl;
        const char *folder, *name, *ext;
    };
    const Case cases[] = {
        {"carts/game.zb", 0, "carts/", "game", ".zb"},
        {"a.b/c", 0, "a.b/", "c", ""},
        {"/file.txt", 0, "/", "file", ".txt"},
        {"dir/", 0, "dir/", "", ""},
        {".profile", 0, "", "", ".profile"},
        {"cart.zb.png", 0, "", "cart.zb", ".png"},
        {"cart.zb.png", 1, "", "cart", ".zb.png"},
        {"x/cart.zb.png", 1, "x/", "cart", ".zb.png"},
        {"a.b/c.png", 1, "a.b/", "c", ".png"},
        {"plain", 0, "", "plain", ""},
    };
    for (const Case &c : cases) {
        // Each buffer starts as "junk", so every expectation proves the call wrote that output,
        // empty ones included.
        char folder[VEMO_PATH_SIZE] = "junk", name[VEMO_PATH_SIZE] = "junk",
             ext[VEMO_PATH_SIZE] = "junk";
        vemo_split_filename_ex(c.path, folder, name, ext, c.dbl);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    // VEMO_PATH_SIZE characters plus the terminator is one more than a buffer holds, and the name
    // comes back empty. The nullptr folder and ext show those outputs may be left out.
    std::string too_long(VEMO_PATH_SIZE, 'a');
    char name[VEMO_PATH_SIZE] = "junk";
    vemo_split_filename(too_long.c_str(), nullptr, name, nullptr);
    EXPECT_STREQ(name, "");
}

TEST(Path, Resolve)
{
    // EnvValue sets HOME only for this scope, so "~" expands to a known folder.
    EnvValue home("HOME", "/home/pi");
    struct Case {
        const char *path, *out;
    };
    // "." and doubled slashes are dropped, backslashes become slashes, and ".." cancels the
    // component before it but never climbs above a root: "/.." stays "/" and "c:/a/.." gives
    // "c:/". A leading ".." with nothing to cancel is kept. "~" expands only as a whole component
    // ("~x/y" is untouched), and a "~" in mid path restarts from HOME, so "/a/~/b" becomes
    // "/home/pi/b".
    const Case cases[] = {
        {"~/carts/../x.zb", "/home/pi/x.zb"},
        {"/a//b/./c", "/a/b/c"},
        {"x/../y", "y"},
        {"x/..", ""},
        {"../a", "../a"},
        {"/..", "/"},
        {"/a/b/../../c", "/c"},
        {"a\\b\\c.zb", "a/b/c.zb"},
        {"~", "/home/pi/"},
        {"~x/y", "~x/y"},
        {"/a/~/b", "/home/pi/b"},
        {"c:/a/..", "c:/"},
        {"./a/./", "a/"},
    };
    for (const Case &c : cases) {
        char out[VEMO_PATH_SIZE];
        vemo_resolve_filename(c.path, out);
        EXPECT_STREQ(out, c.out) << c.path;
    }
    char out[VEMO_PATH_SIZE];
    // Unrolling ends the folder with a slash: "/a/b" gives "/a/b/".
    vemo_unroll_filename("/a/b", out);
    EXPECT_STREQ(out, "/a/b/");
}

TEST(Path, FixPathString)
{
    struct Case {
        const char *in, *out;
    };
    // The fixer trims surrounding blanks, turns backslashes into slashes, merges repeated slashes
    // and drops a tab inside the text. It ends any non-empty result with a slash, and blank input
    // gives "". It returns its output buffer, so the result is compared directly.
    const Case cases[] = {
        {"   c:\\x\\\\y\\z  ", "c:/x/y/z/"},
        {"/a//b/", "/a/b/"},
        {"a\tb", "ab/"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[VEMO_PATH_SIZE];
        EXPECT_STREQ(vemo_fix_path_string(c.in, out), c.out) << c.in;
    }
}

TEST(Path, PerUserFolders)
{
    TempDir dir;
    // cconfig and the title are shared by the whole process; both are put back at the end of the
    // test.
    vemo_config saved = cconfig;
    char title[VEMO_TITLE_SIZE];
    strcpy(title, vemo_state.application_title);
    strcpy(vemo_state.application_title, "zorbel");
    char out[VEMO_PATH_SIZE];
    {
        EnvValue home("HOME", dir.path().c_str());
        cconfig.home[0] = 0;
        // With cconfig.home empty, the appdata folder is HOME/.tovandel/<title>/, and prefixing
        // creates it as a side effect.
        vemo_prefix_with_appdata_path("config.txt", out);
        EXPECT_EQ(std::string(out), dir.path() + "/.tovandel/zorbel/config.txt");
        EXPECT_TRUE(is_dir(dir.path() + "/.tovandel/zorbel"));

        // Every folder the application asks for, nested ones included.
        const char *folders[] = {"carts/", "backup/", "bbs/", "bbs/carts/"};
        vemo_create_appdata_folders(folders, 4);
        for (const char *f : folders)
            EXPECT_TRUE(is_dir(dir.path() + "/.tovandel/zorbel/" + f)) << f;

        // The desktop folder is made when missing, with its parents.
        vemo_prefix_with_desktop_path("shot.png", out);
        EXPECT_EQ(std::string(out), dir.path() + "/Desktop/shot.png");
        EXPECT_TRUE(is_dir(dir.path() + "/Desktop"));
        // A configured desktop_path is used as given, and its missing parents are made.
        snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/desk/a/b/",
                 dir.path().c_str());
        vemo_prefix_with_desktop_path("shot.png", out);
        EXPECT_EQ(std::string(out), dir.path() + "/desk/a/b/shot.png");
        EXPECT_TRUE(is_dir(dir.path() + "/desk/a/b"));

        // A configured home replaces the whole appdata folder, with no title subfolder under it.
        snprintf(cconfig.home, sizeof cconfig.home, "%s/zb", dir.path().c_str());
        vemo_prefix_with_appdata_path("log.txt", out);
        EXPECT_EQ(std::string(out), dir.path() + "/zb/log.txt");
        EXPECT_TRUE(is_dir(dir.path() + "/zb"));
        strcpy(cconfig.home, " x");
        vemo_prefix_with_appdata_path("log.txt", out);
        EXPECT_EQ(std::string(out), dir.path() + "/.tovandel/zorbel/log.txt")
            << "a home starting with a blank counts as unset";
    }
    {
        // Passing nullptr removes HOME. With no configured folders either, both prefixers return
        // the bare name, which is then relative to the working directory.
        EnvValue home("HOME", nullptr);
        cconfig.home[0] = 0;
        cconfig.desktop_path[0] = 0;
        vemo_prefix_with_appdata_path("config.txt", out);
        EXPECT_STREQ(out, "config.txt");
        vemo_prefix_with_desktop_path("shot.png", out);
        EXPECT_STREQ(out, "shot.png");
    }
    cconfig = saved;
    strcpy(vemo_state.application_title, title);

    // The program path is absolute and ends in the name; which folder it is depends on where the
    // test binary runs.
    vemo_prefix_with_program_path("data.pod", out);
    EXPECT_EQ(out[0], '/');
    EXPECT_NE(strstr(out, "/data.pod"), nullptr);
}

TEST(Path, ListingAndExistence)
{
    TempDir dir;
    for (const char *f : {"game.zb", "GAME.ZB", "game.zb.png", "notes.txt"})
        write_file(dir.file(f), "x");
    mkdir(dir.file("sub").c_str(), 0755);

    // Collects the names of one find session: find_first and find_next return 0 for each match.
    // Close is expected to return nullptr every time.
    auto list = [&](const char *pattern, int mask) {
        std::set<std::string> names;
        vemo_find_data find;
        for (int r = vemo_find_first(dir.path().c_str(), pattern, &find, mask); r == 0;
             r = vemo_find_next(&find))
            names.insert(find.name);
        EXPECT_EQ(vemo_find_close(&find), nullptr);
        return names;
    };
    using S = std::set<std::string>;
    // "*.zb" matches both casings but not "game.zb.png", so the pattern must match the end of the
    // name and letters compare without regard to case.
    EXPECT_EQ(list("*.zb", -1), (S{"game.zb", "GAME.ZB"}));
    EXPECT_EQ(list("*", -1),
              (S{".", "..", "game.zb", "GAME.ZB", "game.zb.png", "notes.txt", "sub"}));
    // A mask of S_IFDIR keeps only directories, "." and ".." included; -1 keeps every kind.
    EXPECT_EQ(list("*", S_IFDIR), (S{".", "..", "sub"}));
    // The pattern "anything" lists as many entries as "*".
    EXPECT_EQ(list("*", -1).size(), list("anything", -1).size());
    vemo_find_data find;
    // A missing folder makes find_first return 1; close is still called on the unused find data.
    EXPECT_EQ(vemo_find_first(dir.file("missing").c_str(), "*", &find, -1), 1);
    vemo_find_close(&find);

    EXPECT_EQ(vemo_directory_exists(dir.file("sub").c_str()), 1);
    EXPECT_EQ(vemo_directory_exists(dir.file("notes.txt").c_str()), 0);
    EXPECT_EQ(vemo_directory_exists(dir.file("missing").c_str()), 0);
    EXPECT_EQ(vemo_file_exists(dir.file("notes.txt").c_str()), 1);
    EXPECT_EQ(vemo_file_exists(dir.file("missing.txt").c_str()), 0);
}

// A folder is listed whole whatever its length up to a path's (a per-user
// folder may be long); one longer than a path is refused, never listed cut
// short (a cut path names another folder).
TEST(Path, ListsAFolderOfAnyLengthAPathTakes)
{
    TempDir dir;
    // Each folder is built from 150-character components until it is within 200 of the target. One
    // last component then brings folder.size() to exactly length, with the 1 allowing for its
    // slash. Every component stays under 200 characters, so only the total length is being tested.
    for (size_t length : {(size_t)255, (size_t)256, (size_t)316, (size_t)1000, (size_t)1100}) {
        SCOPED_TRACE(length);
        std::string folder = dir.path();
        while (folder.size() + 200 < length)
            folder += "/" + std::string(150, 'f');
        folder += "/" + std::string(length - folder.size() - 1, 'l');
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        ASSERT_EQ(std::system(("printf abc > '" + folder + "/game.zb'").c_str()), 0);
        vemo_find_data find;
        std::set<std::string> names;
        int r = vemo_find_first(folder.c_str(), "*.zb", &find, -1);
        // errno is read straight after find_first, before later calls can change it.
        int error = errno;
        for (; r == 0; r = vemo_find_next(&find)) {
            names.insert(find.name);
            // Each match also carries size and mode taken from the file: "abc" is 3 bytes.
            EXPECT_EQ(find.size, 3);
            EXPECT_TRUE(S_ISREG(find.mode));
        }
        vemo_find_close(&find);
        // Which lengths land on each side depends on VEMO_PATH_SIZE.
        if (length < VEMO_PATH_SIZE) {
            EXPECT_EQ(names, std::set<std::string>{"game.zb"});
        } else {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(error, ENAMETOOLONG);
        }
    }
}

// Where a file really is, links followed (one that leads to nothing, to the
// file a save through it would make), and whether that is inside a folder.
TEST(Path, RealPathInAFolder)
{
    TempDir dir;
    std::string in = dir.file("in"), out = dir.file("out");
    ASSERT_EQ(std::system(("mkdir -p '" + in + "/sub' '" + out + "'").c_str()), 0);
    write_file(in + "/file.zb", "x");
    write_file(out + "/cart.zb", "x");
    auto link = [](const std::string &to, const std::string &at) {
        ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
    };
    // A relative link target is resolved against the folder the link sits in.
    link("file.zb", in + "/to_file.zb");
    link("sub/new.zb", in + "/to_new.zb");
    link("../out/cart.zb", in + "/to_cart.zb");
    link(out + "/none.zb", in + "/to_none.zb");
    link("to_cart.zb", in + "/to_link.zb");
    link("loop.zb", in + "/loop.zb");
    link(out, in + "/outdir");
    struct Case {
        const char *name;
        int result;
        std::string real;
    };
    // Results are 0 inside the folder, VEMO_PATH_OUTSIDE when the real path leaves it, or an errno
    // value. The real path is written for outside results too. A missing last component is
    // allowed, directly or through a link ("new.zb", "to_new.zb", "to_none.zb"), but a missing
    // folder on the way gives ENOENT. Chains are followed to the end (to_link.zb, then to_cart.zb,
    // then out/cart.zb), and a link to itself gives ELOOP.
    const Case cases[] = {
        {"file.zb", 0, in + "/file.zb"},
        {"new.zb", 0, in + "/new.zb"},
        {"to_file.zb", 0, in + "/file.zb"},
        {"to_new.zb", 0, in + "/sub/new.zb"},
        {"sub/../file.zb", 0, in + "/file.zb"},
        {"to_cart.zb", VEMO_PATH_OUTSIDE, out + "/cart.zb"},
        {"to_none.zb", VEMO_PATH_OUTSIDE, out + "/none.zb"},
        {"to_link.zb", VEMO_PATH_OUTSIDE, out + "/cart.zb"},
        {"outdir/x.zb", VEMO_PATH_OUTSIDE, out + "/x.zb"},
        {"../out/cart.zb", VEMO_PATH_OUTSIDE, out + "/cart.zb"},
        {"loop.zb", ELOOP, ""},
        {"missing/x.zb", ENOENT, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char real[VEMO_PATH_SIZE] = "";
        EXPECT_EQ(vemo_real_path_in_folder(in.c_str(), (in + "/" + c.name).c_str(), real),
                  c.result);
        if (!c.real.empty()) {
            EXPECT_EQ(std::string(real), c.real);
        }
    }
    // A single 300-character component is refused with ENAMETOOLONG; the file need not exist.
    char real[VEMO_PATH_SIZE];
    EXPECT_EQ(
        vemo_real_path_in_folder(in.c_str(), (in + "/" + std::string(300, 'n')).c_str(), real),
        ENAMETOOLONG);
}

TEST(Path, Dates)
{
    vemo_datetime utc{}, local{};
    // unused is set beforehand to show that filling the date leaves that field alone.
    utc.unused = 77;
    vemo_get_datetime(&utc, 0);
    vemo_get_datetime(&local, 1);
    EXPECT_EQ(utc.unused, 77);
    EXPECT_GE(utc.year, 2024);
    EXPECT_TRUE(utc.month >= 1 && utc.month <= 12);
    EXPECT_TRUE(utc.day >= 1 && utc.day <= 31);
    int y, m, d;
    // The packed date is y*10000 + m*100 + d, so month 3, day 7 fill the last four digits as 0307.
    int v = vemo_get_date(&y, &m, &d);
    EXPECT_EQ(v, y * 10000 + m * 100 + d);
    char text[32];
    // The printed date has a fixed width of 19 characters; text holds 32, so the terminator fits.
    vemo_print_date(0, text);
    EXPECT_EQ(strlen(text), 19u);
}
