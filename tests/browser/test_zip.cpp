/*
 * Builds zip archives from temporary folder trees with generate_zip_file and reads them back
 * through minizip to check entry names, contents, made-by values and external attributes. read_zip
 * turns an archive into a map keyed by entry name, and each test checks that map. The tests also
 * cover the one-shot executable mark, the folder depth limit, and failure on a missing source
 * folder or on an archive path that cannot be created.
 */
#include <sys/stat.h>
#include <unzip.h>

#include <map>
#include <string>

#include "../framework/framework_fixture.h"
#include "zorbel_zip.h"

// One archive entry as read_zip returns it: the made-by field, the external file attributes, and
// the uncompressed bytes.
struct zip_entry {
    unsigned long made_by;
    unsigned long attributes;
    std::string data;
};

// Every entry of an archive by name, read back through minizip.
static std::map<std::string, zip_entry> read_zip(const std::string &path)
{
    std::map<std::string, zip_entry> out;
    // A missing or unreadable archive gives an empty map rather than an error, so a test then
    // fails on the entry count instead.
    unzFile z = unzOpen64(path.c_str());
    if (!z)
        return out;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
        unz_file_info64 info;
        char name[1024];
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        zip_entry e{info.version, info.external_fa, ""};
        if (unzOpenCurrentFile(z) == UNZ_OK) {
            char buf[4096];
            int n;
            while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
                e.data.append(buf, (size_t)n);
            unzCloseCurrentFile(z);
        }
        // An entry that cannot be opened is still listed, with empty data; a repeated name keeps
        // the later entry.
        out[name] = e;
    }
    unzClose(z);
    return out;
}

TEST(ZipTrees, EntriesKeepNamesContentsAndUnixModes)
{
    TempDir dir;
    std::string tree = dir.file("game_linux");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/lib").c_str(), 0755), 0);
    write_file(tree + "/game", "ELF body");
    write_file(tree + "/data.pod", std::string(5000, 'p'));
    write_file(tree + "/game.exe", "MZ");
    write_file(tree + "/lib/readme.txt", "hello");
    write_file(tree + "/.hidden", "no");

    std::string zip = dir.file("game_linux.zip");
    ASSERT_EQ(generate_zip_file(zip.c_str(), tree.c_str(), "game_linux/"), 0);
    auto entries = read_zip(zip);
    // Six items were made but only five are listed: .hidden is left out, and the root folder gets
    // no entry of its own, only the prefix on each name.
    ASSERT_EQ(entries.size(), 5u);
    // Both game and game.exe must be marked executable. readme.txt and data.pod are plain files,
    // and lib/ is a folder entry ending in a slash with no data.
    struct row {
        const char *name;
        unsigned long attributes;
        const char *data;
    } rows[] = {
        {"game_linux/game", ZIP_ATTR_EXECUTABLE, "ELF body"},
        {"game_linux/game.exe", ZIP_ATTR_EXECUTABLE, "MZ"},
        {"game_linux/data.pod", ZIP_ATTR_FILE, nullptr},
        {"game_linux/lib/", ZIP_ATTR_FOLDER, ""},
        {"game_linux/lib/readme.txt", ZIP_ATTR_FILE, "hello"},
    };
    // data.pod has a null expected text because its 5000 bytes are compared as a string after the
    // loop.
    for (const row &r : rows) {
        ASSERT_TRUE(entries.count(r.name)) << r.name;
        const zip_entry &e = entries[r.name];
        // Every entry, folder or file, must carry the same made-by value.
        EXPECT_EQ(e.made_by, 0x031Eu) << r.name;
        EXPECT_EQ(e.attributes, r.attributes) << r.name;
        if (r.data) {
            EXPECT_EQ(e.data, r.data) << r.name;
        }
    }
    EXPECT_EQ(entries["game_linux/data.pod"].data, std::string(5000, 'p'));
}

TEST(ZipTrees, TheExecutableMarkHoldsForOneEntry)
{
    TempDir dir;
    std::string tree = dir.file("t");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    write_file(tree + "/a.txt", "a");
    // The mark applies only to the next file added; the second archive of the same tree shows it
    // was cleared after use.
    mz_set_executable_bit_on_next_file();
    ASSERT_EQ(generate_zip_file(dir.file("t.zip").c_str(), tree.c_str(), ""), 0);
    // The first file takes the mark; a second archive starts clean.
    EXPECT_EQ(read_zip(dir.file("t.zip"))["a.txt"].attributes, ZIP_ATTR_EXECUTABLE);
    ASSERT_EQ(generate_zip_file(dir.file("u.zip").c_str(), tree.c_str(), ""), 0);
    EXPECT_EQ(read_zip(dir.file("u.zip"))["a.txt"].attributes, ZIP_ATTR_FILE);
}

TEST(ZipTrees, DeepTreesStopBelowTheDepthLimit)
{
    TempDir dir;
    std::string path = dir.file("root");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    std::string folder = path;
    // 36 nested folders go past the limit, so the walk must stop before it reaches the innermost
    // ones.
    for (int i = 0; i < 36; i++) {
        folder += "/d";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    ASSERT_EQ(generate_zip_file(dir.file("deep.zip").c_str(), path.c_str(), ""), 0);
    auto entries = read_zip(dir.file("deep.zip"));
    // Folders at depths 0..32 are listed; nothing inside the last.
    EXPECT_EQ(entries.size(), (size_t)ZIP_MAX_DEPTH + 1);
    // With a null archive handle, the refusal can only come from the depth.
    EXPECT_EQ(add_to_zip_file(nullptr, path.c_str(), "", ZIP_MAX_DEPTH + 1), 1);
}

TEST(ZipTrees, MissingFoldersAndUnwritableArchivesFail)
{
    TempDir dir;
    // A source folder that does not exist fails, and so does an archive whose parent folders are
    // missing.
    EXPECT_EQ(generate_zip_file(dir.file("x.zip").c_str(), dir.file("none").c_str(), ""), 1);
    EXPECT_EQ(generate_zip_file(dir.file("no/such/x.zip").c_str(), dir.path().c_str(), ""), 1);
}
