/*
 * Tests how cart bytes move between machine memory and files. cstore_cart_partial copies a range
 * of machine memory into a cart file: a change-mask patch in the cstore folder, or another .zb or
 * .zb.png target. It refuses links out of that folder, unreadable targets, names that do not fit,
 * and more than CSTORE_FILE_LIST_MAX distinct targets in one run. reload_cart_partial copies bytes
 * the other way from any cart form. Embedded carts are mounted on a virtual disk and looked up by
 * name or hash. The fixtures build on StoredCarts; Cstore clears the per-run target list in SetUp,
 * and CstoreFailures records status messages through show_message.
 */
#include <algorithm>
#include <bitset>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/save_faults.h"
#include "stored_fixture.h"
#include "vemo_path.h"
#include "vemo_stream.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_png.h"
#include "zorbel_cstore.h"
#include "zorbel_memmap.h"
#include "zorbel_pxa.h"

namespace
{

class Cstore : public StoredCarts
{
  protected:
    void SetUp() override
    {
        StoredCarts::SetUp();
        // The list of targets written this run survives between calls, so it is cleared here;
        // otherwise names from earlier tests would count toward the limit.
        clear_cstore_file_list();
    }
    // Fills machine memory from..from+n-1 with first, first+1, ...
    void fill_machine(int from, int n, int first)
    {
        // Writes through zorbel_poke into the live cart, wrapping at 0xff. For example, first 0xfe
        // and n 3 give fe, ff, 00.
        for (int i = 0; i < n; i++)
            zorbel_poke(pstate, pstate->live_cart, from + i, (first + i) & 0xff);
    }
    static int mask_bits(const vemo_zorbel_cart *c)
    {
        int bits = 0;
        // The total number of set bits over change_mask, one bit per marked address.
        for (uint8_t b : c->change_mask)
            bits += (int)std::bitset<8>(b).count();
        return bits;
    }
    static int marked(const vemo_zorbel_cart *c, int a)
    {
        // Bit a&7 of byte a>>3. For example, a=0x3102 reads bit 2 of byte 0x620.
        return (c->change_mask[a >> 3] >> (a & 7)) & 1;
    }
};

TEST_F(Cstore, PatchFileMarksExactlyTheStoredBytes)
{
    const char *name = get_sandboxed_cstore_filename("0123abcd");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), cstore_dir() + "__0123abcd.zb");
    std::string patch = name;
    fill_machine(ZORBEL_MEM_MUSIC, 4, 0x21);

    // Copies 4 machine bytes from ZORBEL_MEM_MUSIC to the same file address. As used across these
    // tests, the last two arguments leave the working cart alone (0) and mark the stored bytes in
    // the change mask (1).
    ASSERT_EQ(cstore_cart_partial(patch.c_str(), ZORBEL_MEM_MUSIC, ZORBEL_MEM_MUSIC, 4, 0, 1),
              CSTORE_SAVED);
    cart_ptr c(vemo_load_zorbel_cart(patch.c_str()));
    ASSERT_TRUE(c);
    EXPECT_EQ(mask_bits(c.get()), 4);
    for (int a = ZORBEL_MEM_MUSIC; a < 0x3104; a++) {
        EXPECT_TRUE(marked(c.get(), a)) << a;
        EXPECT_EQ(zorbel_peek(nullptr, c.get(), a), machine_byte(a));
    }
    // A store also records the file as the last one reloaded and starts a 30-frame load indicator.
    EXPECT_EQ(std::string(pstate->last_reload_file), patch);
    EXPECT_EQ(pstate->load_indicator_frames, 30);

    // A second store adds to the file: the first bytes stay marked and kept.
    fill_machine(0x0000, 2, 0x77);
    // Machine bytes 0x0000-0x0001 go to file addresses 0x10-0x11, so the file address and the
    // machine address are separate arguments.
    ASSERT_EQ(cstore_cart_partial(patch.c_str(), 0x10, 0x0000, 2, 0, 1), CSTORE_SAVED);
    c.reset(vemo_load_zorbel_cart(patch.c_str()));
    ASSERT_TRUE(c);
    // 4 + 2 = 6 marks: the first store's marks survive the second.
    EXPECT_EQ(mask_bits(c.get()), 6);
    EXPECT_EQ(zorbel_peek(nullptr, c.get(), 0x10), 0x77);
    EXPECT_EQ(zorbel_peek(nullptr, c.get(), ZORBEL_MEM_MUSIC), 0x21);
    // The working cart was not asked to change.
    EXPECT_EQ(zorbel_peek(nullptr, pitem[0].cart, 0x10), 0);
}

TEST_F(Cstore, AlsoWorkingCopiesIntoTheWorkingCart)
{
    std::string target = cstore_dir() + "other.zb";
    fill_machine(0x2000, 3, 5);
    // A fifth argument of 1 also copies the bytes into the working cart pitem[0].cart, and mark 0
    // leaves the mask as it is.
    ASSERT_EQ(cstore_cart_partial(target.c_str(), 0x2000, 0x2000, 3, 1, 0), CSTORE_SAVED);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(zorbel_peek(nullptr, pitem[0].cart, 0x2000 + i), 5 + i);
    cart_ptr c(vemo_load_zorbel_cart(target.c_str()));
    ASSERT_TRUE(c);
    // Byte 0x2001 holds 5 + 1 = 6.
    EXPECT_EQ(zorbel_peek(nullptr, c.get(), 0x2001), 6);
    // Without marking, a new file keeps its mask all set.
    EXPECT_EQ(mask_bits(c.get()), VEMO_CART_CHANGE_MASK_SIZE * 8);
}

TEST_F(Cstore, StoreIntoAPngCartKeepsItAPngCart)
{
    std::string target = cstore_dir() + "store.zb.png";
    fill_machine(ZORBEL_MEM_FLAGS, 8, 0x40);
    ASSERT_EQ(cstore_cart_partial(target.c_str(), ZORBEL_MEM_FLAGS, ZORBEL_MEM_FLAGS, 8, 0, 0),
              CSTORE_SAVED);
    cart_ptr c(load_zorbel_cart_png(target.c_str()));
    ASSERT_TRUE(c);
    // The eighth byte stored from FLAGS is 0x40 + 7 = 0x47, and it is read back at 0x3007.
    EXPECT_EQ(zorbel_peek(nullptr, c.get(), 0x3007), 0x47);
}

TEST_F(Cstore, UnreadableExistingTargetFailsAndIsLeftAlone)
{
    struct target {
        const char *name;
        bool folder;
    };
    const target cases[] = {
        {"notes.zb", false},       // text that is no cart
        {"picture.zb.png", false}, // bytes that are no PNG
        {"folder.zb", true},       // a folder in the file's place
    };
    for (const target &t : cases) {
        SCOPED_TRACE(t.name);
        std::string p = path(t.name);
        const std::string content = "my own notes, not a cart\n";
        if (t.folder)
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
        else
            write_file(p, content);
        // The store fails and must leave the file or folder exactly as it was.
        EXPECT_EQ(cstore_cart_partial(p.c_str(), 0, 0, 16, 0, 1), CSTORE_SAVE_FAILED);
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        if (t.folder)
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        else
            EXPECT_EQ(read_file(p), content);
    }
}

// What is in the cstore folder was written there by cstore: a file there that
// holds nothing, or that the loader cannot read, is what a failed write or a
// full disk left of a patch. It is stored anew as if there were none, the
// damaged bytes kept in the backup folder.
TEST_F(Cstore, AnEmptyOrDamagedPatchIsStoredAnew)
{
    ASSERT_EQ(mkdir(cstore_dir().c_str(), 0755), 0);
    std::string made = cstore_dir() + "made.zb";
    fill_machine(0, 64, 9);
    // A real 64-byte-range patch whose bytes are kept for the truncated cases, then deleted so it
    // plays no part in them.
    ASSERT_EQ(cstore_cart_partial(made.c_str(), 0, 0, 64, 0, 1), CSTORE_SAVED);
    const std::string patch = read_file(made);
    ASSERT_GT(patch.size(), 10u);
    unlink(made.c_str());
    std::string garbage;
    for (int i = 0; i < 300; i++)
        garbage += (char)(i * 37 + 11);
    struct Case {
        const char *name, *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"__0123abcd.zb", "an empty patch", ""},
        {"slot.zb", "an empty file", ""},
        {"slot.zb", "garbage", garbage},
        {"slot.zb", "the first 5 bytes of a patch", patch.substr(0, 5)},
        {"slot.zb", "the first 10 bytes of a patch", patch.substr(0, 10)},
        {"__0123abcd.zb", "garbage", garbage},
        {"slot.zb.png", "garbage", garbage},
        {"slot.zb.png", "the first 10 bytes of a patch", patch.substr(0, 10)},
    };
    const std::string backups = dir_.path() + "/backup";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " holding " + c.what);
        clear_cstore_file_list();
        remove_tree(backups);
        std::string target = cstore_dir() + c.name;
        write_file(target, c.bytes);
        fill_machine(ZORBEL_MEM_MUSIC, 4, 0x51);
        // Each case is stored twice. The first store finds the damaged or empty file; the second
        // finds the cart the first one wrote.
        for (int mark : {1, 0}) {
            ASSERT_EQ(
                cstore_cart_partial(target.c_str(), ZORBEL_MEM_MUSIC, ZORBEL_MEM_MUSIC, 4, 0, mark),
                CSTORE_SAVED);
            bool png = strstr(c.name, ".png") != nullptr;
            cart_ptr stored(png ? load_zorbel_cart_png(target.c_str())
                                : vemo_load_zorbel_cart(target.c_str()));
            ASSERT_TRUE(stored);
            // The last of the four stored bytes, 0x51 + 3.
            EXPECT_EQ(zorbel_peek(nullptr, stored.get(), ZORBEL_MEM_MUSIC + 3), 0x54);
            // A picture keeps no change mask.
            if (mark && !png) {
                EXPECT_EQ(mask_bits(stored.get()), 4);
            }
        }
        // The damaged bytes were kept once: the second store found a cart.
        std::set<std::string> kept = names_in(backups);
        // An empty file is stored anew with no backup. Otherwise exactly one backup must hold the
        // file's original bytes.
        if (c.bytes.empty()) {
            EXPECT_TRUE(kept.empty());
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(read_file(backups + "/" + *kept.begin()), c.bytes);
        }
        // The target is removed so the next case starts from the bytes it writes itself.
        unlink(target.c_str());
    }
}

// A file that is not one of the player's own patches is left as it is, and
// so is one that is a whole cart this program cannot read.
TEST_F(Cstore, AnUnreadableFileThatIsNoDamagedPatchIsLeftAlone)
{
    ASSERT_EQ(mkdir(cstore_dir().c_str(), 0755), 0);
    const std::string notes = path("notes.txt"), content = "my own notes, not a cart\n";
    write_file(notes, content);
    // A link inside the folder that points at the notes outside it.
    ASSERT_EQ(symlink(notes.c_str(), (cstore_dir() + "linked.zb").c_str()), 0);
    // A text cart that declares a version above ours.
    const std::string newer = "zorbel cartridge // a newer player's\nversion 99\n__gfx__\n";
    write_file(cstore_dir() + "newer.zb", newer);
    struct Case {
        const char *name;
        std::string file, bytes;
    };
    const Case cases[] = {
        {"a link out of the folder", cstore_dir() + "linked.zb", content},
        {"a cart of a newer version", cstore_dir() + "newer.zb", newer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cstore_cart_partial(c.file.c_str(), 0, 0, 16, 0, 1), CSTORE_SAVE_FAILED);
        EXPECT_EQ(read_file(c.file), c.bytes);
    }
    EXPECT_EQ(read_file(notes), content);
    // No backup folder was made, so neither file was treated as a damaged patch.
    EXPECT_FALSE(vemo_directory_exists((dir_.path() + "/backup").c_str()));
}

// A patch is applied from the cstore folder alone, where it really is: a
// link there to another patch of the folder is followed, one that leads out
// of it is not, nor is a patch named outside it.
TEST_F(Cstore, PatchesAreAppliedFromTheFolderAlone)
{
    ASSERT_EQ(mkdir(cstore_dir().c_str(), 0755), 0);
    const std::string inside = cstore_dir() + "__inside.zb", outside = path("outside.zb");
    fill_machine(0, 1, 0x55);
    ASSERT_EQ(cstore_cart_partial(inside.c_str(), 0, 0, 1, 0, 1), CSTORE_SAVED);
    write_file(outside, read_file(inside));
    // A relative link resolves inside the folder; the absolute link below points at a copy outside
    // it.
    ASSERT_EQ(symlink("__inside.zb", (cstore_dir() + "__in.zb").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (cstore_dir() + "__out.zb").c_str()), 0);
    struct Case {
        std::string patch;
        int applied;
    };
    const Case cases[] = {
        {inside, 1},
        {cstore_dir() + "__in.zb", 1},
        {cstore_dir() + "__out.zb", 0},
        {outside, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patch);
        cart_ptr cart(vemo_create_zorbel_cart());
        ASSERT_TRUE(cart);
        // Returns 1 when the patch is applied and 0 when it is not; an unpatched fresh cart keeps
        // byte 0 at 0.
        EXPECT_EQ(apply_cstore_patch(cart.get(), c.patch.c_str()), c.applied);
        EXPECT_EQ(zorbel_peek(nullptr, cart.get(), 0), c.applied ? 0x55 : 0);
    }
}

// The store itself writes only where the file really is in the folder, as
// its save begins, whatever its caller found there before: a link to a cart
// or to nothing outside the folder is left as it is, and what it leads to
// is neither written nor made.
TEST_F(Cstore, AStoreNeverWritesThroughALinkOutOfTheFolder)
{
    ASSERT_EQ(mkdir(cstore_dir().c_str(), 0755), 0);
    const std::string cart = path("cart.zb"), none = path("none.zb");
    write_file(cart, text_cart("-- outside"));
    const std::string bytes = read_file(cart);
    ASSERT_EQ(symlink(cart.c_str(), (cstore_dir() + "to_cart.zb").c_str()), 0);
    ASSERT_EQ(symlink(none.c_str(), (cstore_dir() + "to_none.zb").c_str()), 0);
    fill_machine(0, 1, 0x22);
    LogCapture log;
    for (const char *name : {"to_cart.zb", "to_none.zb"}) {
        SCOPED_TRACE(name);
        const std::string link = cstore_dir() + name;
        EXPECT_EQ(cstore_cart_partial(link.c_str(), 0, 0, 1, 0, 1), CSTORE_SAVE_FAILED);
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // The log line names the link path together with the ZORBEL_CSTORE_OUTSIDE reason.
        EXPECT_NE(log.text().find("could not save " + link + ": " ZORBEL_CSTORE_OUTSIDE),
                  std::string::npos)
            << log.text();
    }
    // The outside cart is unchanged, and none.zb must still not exist.
    EXPECT_EQ(read_file(cart), bytes);
    struct stat st;
    EXPECT_NE(lstat(none.c_str(), &st), 0);
}

TEST_F(Cstore, AtMost256DistinctTargetsARun)
{
    std::vector<std::string> names;
    // CSTORE_FILE_LIST_MAX distinct names fill the list exactly.
    for (int i = 0; i < CSTORE_FILE_LIST_MAX; i++) {
        names.push_back(cstore_dir() + "t" + std::to_string(i) + ".zb");
        ASSERT_EQ(cstore_cart_partial(names.back().c_str(), 0, 0, 1, 0, 1), CSTORE_SAVED) << i;
    }
    std::string extra = cstore_dir() + "extra.zb";
    // One more target is refused and nothing is written.
    EXPECT_EQ(cstore_cart_partial(extra.c_str(), 0, 0, 1, 0, 1), CSTORE_LIST_FULL);
    EXPECT_FALSE(vemo_file_exists(extra.c_str()));
    // A name that only begins like a listed one is another file.
    std::string prefix = cstore_dir() + "t1.z";
    // "t1.z" is a prefix of a listed "t1.zb", yet it counts as a new file.
    EXPECT_EQ(cstore_cart_partial(prefix.c_str(), 0, 0, 1, 0, 1), CSTORE_LIST_FULL);
    // Files already written may be written again.
    EXPECT_EQ(cstore_cart_partial(names[17].c_str(), 0, 0, 1, 0, 1), CSTORE_SAVED);
    EXPECT_EQ(cstore_cart_partial(names.back().c_str(), 0, 0, 1, 0, 1), CSTORE_SAVED);
}

TEST_F(Cstore, NamesThatDoNotFitAreRefused)
{
    // A name as long as GSCF_BUFFER_SIZE cannot be built: the result is null, and gscf_buffer is
    // left empty.
    std::string long_name(GSCF_BUFFER_SIZE, 'a');
    EXPECT_EQ(get_sandboxed_cstore_filename(long_name.c_str()), nullptr);
    EXPECT_STREQ(gscf_buffer, "");
    std::string long_path = path(long_name + ".zb");
    EXPECT_EQ(cstore_cart_partial(long_path.c_str(), 0, 0, 1, 0, 1), CSTORE_SAVE_FAILED);
    // Reloading the same overlong path returns 1, as for any file it cannot read.
    EXPECT_EQ(reload_cart_partial(long_path.c_str(), 0, 0, 1), 1);
}

// The status messages shown, as text/extra milliseconds.
std::vector<std::string> shown;
void record_message(const char *text, int extra_ms)
{
    // Formats each message as "text/ms", for example "** failed to cstore/1500".
    shown.push_back(std::string(text) + "/" + std::to_string(extra_ms));
}

// cstore with what it tells the user watched.
class CstoreFailures : public Cstore
{
  protected:
    void SetUp() override
    {
        Cstore::SetUp();
        // Reset the hooks, then route show_message into shown; TearDown resets them again before
        // the base teardown.
        zorbel_cart_app_refs_reset();
        zorbel_cart_app_ref.show_message = record_message;
        shown.clear();
    }
    void TearDown() override
    {
        zorbel_cart_app_refs_reset();
        Cstore::TearDown();
    }
};

TEST_F(CstoreFailures, FailedStoreAtAnyStepIsToldAndKeepsTheOldFile)
{
    ASSERT_EQ(mkdir(cstore_dir().c_str(), 0755), 0);
    for (const char *name : {"__patch.zb", "other.zb.png"}) {
        SCOPED_TRACE(name);
        std::string target = cstore_dir() + name;
        int first = 0, result = 0;
        std::string old;
        std::set<std::string> names;
        // fail_each_step gets the store action, a snapshot taken before each try, and a check run
        // after a try made to fail. The set of step kinds it returns must cover every kind, and
        // the final run, left to complete, saves.
        std::set<int> kinds = fail_each_step({
            [&] {
                // ++first changes the bytes on every run, so a write that got through would differ
                // from old.
                fill_machine(ZORBEL_MEM_MUSIC, 4, ++first);
                result = cstore_cart_partial(target.c_str(), ZORBEL_MEM_MUSIC, ZORBEL_MEM_MUSIC, 4,
                                             0, 1);
            },
            [&] {
                old = read_file(target);
                names = names_in(cstore_dir());
                shown.clear();
            },
            [&](const failed_save &f) {
                EXPECT_EQ(result, CSTORE_SAVE_FAILED);
                EXPECT_EQ(read_file(target), old);
                EXPECT_EQ(names_in(cstore_dir()), names);
                // The error line recorded for the failed step must be the standard save-failure
                // line for target.
                EXPECT_EQ(f.err, save_failure_line(target));
                EXPECT_EQ(shown, std::vector<std::string>{"** failed to cstore/1500"});
            },
        });
        EXPECT_EQ(kinds, every_kind_of_step());
        EXPECT_EQ(result, CSTORE_SAVED);
    }
}

TEST_F(CstoreFailures, RefusedStoresAreTold)
{
    std::string notes = path("notes.zb");
    write_file(notes, "my own notes, not a cart\n");
    std::string long_path = path(std::string(GSCF_BUFFER_SIZE, 'a') + ".zb");
    struct Case {
        std::string target, reason;
        bool cut; // too long to show whole: the line shows its start
    };
    const Case cases[] = {
        {notes, "the file there is not a readable cart", false},
        {long_path, "name too long", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        shown.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(cstore_cart_partial(c.target.c_str(), 0, 0, 4, 0, 1), CSTORE_SAVE_FAILED);
        std::string err = testing::internal::GetCapturedStderr();
        std::string line = save_failure_line(c.target, c.reason);
        // For a path too long to show whole, the line matches the standard one for its first 100
        // characters, ends with ": reason\n", and is still a single line.
        if (c.cut) {
            std::string end = ": " + c.reason + "\n";
            EXPECT_EQ(err.substr(0, 100), line.substr(0, 100));
            ASSERT_GT(err.size(), end.size());
            EXPECT_EQ(err.substr(err.size() - end.size()), end);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(err, line);
        }
        EXPECT_EQ(shown, std::vector<std::string>{"** failed to cstore/1500"});
    }

    // A store past the most files a run may write.
    clear_cstore_file_list();
    for (int i = 0; i < CSTORE_FILE_LIST_MAX; i++)
        ASSERT_EQ(cstore_cart_partial((cstore_dir() + "t" + std::to_string(i) + ".zb").c_str(), 0,
                                      0, 1, 0, 1),
                  CSTORE_SAVED);
    shown.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cstore_cart_partial((cstore_dir() + "extra.zb").c_str(), 0, 0, 1, 0, 1),
              CSTORE_LIST_FULL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              save_failure_line(cstore_dir() + "extra.zb", "too many cstore files this run"));
    EXPECT_EQ(shown, std::vector<std::string>{"** failed to cstore/1500"});
}

// -------------------------------------------------------------------------
// reload from files

class ReloadFromFile : public Cstore
{
};

TEST_F(ReloadFromFile, EachFormCopiesItsMemoryBytes)
{
    // A code long and repetitive enough to be stored compressed.
    std::string code;
    // 40 copies of a 15-character line make 600 characters, and the ASSERT below confirms they
    // were stored compressed.
    for (int i = 0; i < 40; i++)
        code += "print(\"hello\")\n";
    cart_ptr source = patterned_cart(3, code);
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    ASSERT_EQ(save_zorbel_cart_32k(source.get(), image.data()), CART_IMAGE_OK);
    ASSERT_TRUE(is_compressed_format_header(image.data() + ZORBEL_CART_MEM_SIZE));

    struct form {
        const char *name;
        bool patterned; // the file carries the patterned memory bytes
    };
    const form forms[] = {{"text.zb", true},
                          {"png.zb.png", true},
                          {"image.dat", true},
                          {"raw.bin", true},
                          {"code.lua", false}};
    ASSERT_EQ(vemo_save_zorbel_cart(source.get(), path("text.zb").c_str()), 0);
    ASSERT_EQ(save_zorbel_cart_png(source.get(), path("png.zb.png").c_str()), 0);
    write_file(path("image.dat"), std::string(image.begin(), image.end()));
    write_file(path("raw.bin"), std::string(image.begin(), image.begin() + ZORBEL_CART_MEM_SIZE));
    write_file(path("code.lua"), code);

    for (const form &f : forms) {
        SCOPED_TRACE(f.name);
        // Fill with 0xe0 upward first, so a byte the reload missed would show.
        fill_machine(0x1000, 0x40, 0xe0);
        // Copies 0x40 bytes from file address ZORBEL_MEM_SFX into machine address 0x1000.
        ASSERT_EQ(reload_cart_partial(path(f.name).c_str(), 0x1000, ZORBEL_MEM_SFX, 0x40), 0);
        for (int i = 0; i < 0x40; i++)
            ASSERT_EQ(machine_byte(0x1000 + i),
                      f.patterned ? ((ZORBEL_MEM_SFX + i) * 7 + 3) & 0xff : 0)
                << i;
    }
}

TEST_F(ReloadFromFile, ShortBinFileReadsZerosAfterItsBytes)
{
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; i++)
        bytes[i] = (char)(i + 1);
    write_file(path("short.bin"), bytes);
    fill_machine(0, 0x100, 0x80);
    ASSERT_EQ(reload_cart_partial(path("short.bin").c_str(), 0, 0, 0x100), 0);
    // Addresses past the 100 bytes read as 0 rather than keeping the 0x80-based fill.
    for (int a = 0; a < 0x100; a++)
        ASSERT_EQ(machine_byte(a), a < 100 ? a + 1 : 0) << a;
}

TEST_F(ReloadFromFile, UnreadableFileCopiesNothing)
{
    write_file(path("junk.zb"), "nothing to see");
    fill_machine(0, 8, 9);
    // Both the junk file and the missing file return 1 and leave the bytes 9 upward untouched.
    EXPECT_EQ(reload_cart_partial(path("junk.zb").c_str(), 0, 0, 8), 1);
    EXPECT_EQ(reload_cart_partial(path("missing.bin").c_str(), 0, 0, 8), 1);
    for (int a = 0; a < 8; a++)
        EXPECT_EQ(machine_byte(a), 9 + a);
}

TEST_F(ReloadFromFile, LoadIndicatorOnlyForANewFile)
{
    cart_ptr source = patterned_cart(1, "");
    std::string a = path("a.zb"), b = path("b.zb");
    ASSERT_EQ(vemo_save_zorbel_cart(source.get(), a.c_str()), 0);
    ASSERT_EQ(vemo_save_zorbel_cart(source.get(), b.c_str()), 0);

    struct step {
        const std::string *file;
        int count_before;
        int frames_after; // -1: unchanged
    };
    // Reading the same file again changes neither the frames nor the count. In the table, the
    // frames after a new file are 30 minus the count before it, not below 0: 0 gives 30, 10 gives
    // 20, and 30 and 45 give 0. Each of these leaves the count at 28.
    const step steps[] = {
        {&a, 0, 30}, {&a, 10, -1}, {&b, 10, 20}, {&a, 30, 0}, {&b, 45, 0},
    };
    for (const step &s : steps) {
        pstate->reload_count = s.count_before;
        pstate->load_indicator_frames = 99;
        ASSERT_EQ(reload_cart_partial(s.file->c_str(), 0, 0, 1), 0);
        EXPECT_EQ(pstate->load_indicator_frames, s.frames_after < 0 ? 99 : s.frames_after);
        EXPECT_EQ(pstate->reload_count, s.frames_after < 0 ? s.count_before : 28);
        EXPECT_EQ(std::string(pstate->last_reload_file), *s.file);
    }
}

// -------------------------------------------------------------------------
// embedded carts

class EmbeddedCarts : public StoredCarts
{
  protected:
    void TearDown() override
    {
        clear_embedded_carts();
        StoredCarts::TearDown();
    }
};

TEST_F(EmbeddedCarts, MountedCartsAreListedAndReadableFromAnyFolder)
{
    clear_embedded_carts();
    std::vector<std::string> hashes;
    // Mounts one cart more than EMBEDDED_CART_MAX; the extra one is not listed.
    for (int i = 0; i <= EMBEDDED_CART_MAX; i++) {
        cart_ptr c = patterned_cart(i, "-- cart " + std::to_string(i) + "\n");
        char hash[CART_HASH_SIZE];
        hash_cart(c.get(), hash);
        hashes.push_back(hash);
        mount_embedded_cart(c.get(), ("emb" + std::to_string(i) + ".zb").c_str());
    }
    EXPECT_EQ(embedded_carts, EMBEDDED_CART_MAX);
    // emb64, at index EMBEDDED_CART_MAX, was dropped, and emb63 is the last one listed.
    EXPECT_EQ(get_embedded_cart_hash_for_filename("emb64.zb", 1), nullptr);
    ASSERT_NE(get_embedded_cart_hash_for_filename("emb63.zb", 0), nullptr);
    EXPECT_EQ(std::string(get_embedded_cart_hash_for_filename("emb63.zb", 0)), hashes[63]);
    EXPECT_STREQ(get_embedded_cart_filename_for_hash(hashes[5].c_str()), "emb5.zb");

    // The virtual disk answers for the name whatever folder is asked.
    cart_ptr back(vemo_load_zorbel_cart("/no/such/folder/emb7.zb"));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->code, "-- cart 7\n");
    EXPECT_EQ(memory_of(back.get()), memory_of(patterned_cart(7, "").get()));
}

TEST_F(EmbeddedCarts, CartTheVirtualDiskRefusesStaysListed)
{
    clear_embedded_carts();
    cart_ptr c = patterned_cart(2, "");
    // Too long for the virtual disk's stream name, but short enough for the table.
    std::string long_name = std::string(VEMO_STREAM_NAME_SIZE, 'l') + ".zb";
    LogCapture log;
    mount_embedded_cart(c.get(), long_name.c_str());
    EXPECT_NE(log.text().find("** mount_embedded_cart: failed to mount"), std::string::npos);
    EXPECT_EQ(embedded_carts, 1);
    EXPECT_NE(get_embedded_cart_hash_for_filename(long_name.c_str(), 0), nullptr);
    // A name the table cannot hold is not listed at all.
    mount_embedded_cart(c.get(), std::string(EMBEDDED_CART_NAME_SIZE, 'm').c_str());
    EXPECT_EQ(embedded_carts, 1);
}

TEST_F(EmbeddedCarts, LookupByNameWithAndWithoutExtensions)
{
    clear_embedded_carts();
    cart_ptr c = patterned_cart(0, "");
    mount_embedded_cart(c.get(), "game.zb");
    mount_embedded_cart(c.get(), "pic.zb.png");
    mount_embedded_cart(c.get(), "game");

    struct lookup {
        const char *name;
        int try_names;
        int row; // -1: none
    };
    // Rows follow mount order: 0 game.zb, 1 pic.zb.png, 2 game. With try_names set, "pic" and
    // "pic.png" find pic.zb.png, while without it "pic" finds nothing. "game" matches row 2 either
    // way, and "game.zb.png" matches nothing.
    const lookup cases[] = {
        {"game.zb", 0, 0}, {"game", 0, 2},    {"game", 1, 2},   {"pic", 1, 1},
        {"pic", 0, -1},    {"pic.png", 1, 1}, {"other", 1, -1}, {"game.zb.png", 1, -1},
    };
    for (const lookup &l : cases) {
        SCOPED_TRACE(l.name);
        const char *hash = get_embedded_cart_hash_for_filename(l.name, l.try_names);
        if (l.row < 0)
            EXPECT_EQ(hash, nullptr);
        else
            EXPECT_EQ(hash, hash_to_filename[l.row].hash);
    }
    clear_embedded_carts();
    // After clearing, no name is found.
    EXPECT_EQ(get_embedded_cart_hash_for_filename("game.zb", 1), nullptr);
}

} // namespace
