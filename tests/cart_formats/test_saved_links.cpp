// Files the player saves that are symbolic links: the link stays a link and
// the file it leads to gets the bytes, for the settings, cart data and cstore
// files alike; and every kind of target a save can meet.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../framework/save_faults.h"
#include "stored_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_image.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "zorbel_cart_data.h"
#include "zorbel_cstore.h"

namespace
{

std::string link_text(const std::string &path)
{
    char text[4096];
    ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? "" : std::string(text, (size_t)n);
}

bool is_link(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

const uid_t nobody = 65534;
const gid_t nogroup = 65534;

mode_t kind_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::string owner_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "none";
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

std::string folder_of(const std::string &file)
{
    return file.substr(0, file.rfind('/'));
}

std::string name_of(const std::string &file)
{
    return file.substr(file.rfind('/') + 1);
}

class SavedLinks : public StoredCarts
{
  protected:
    void SetUp() override
    {
        StoredCarts::SetUp();
        pstate->mode = ZORBEL_MODE_RUNNING;
        pstate->cart_runs = 1;
        snprintf(pstate->cartdata_id, sizeof pstate->cartdata_id, "linked");
        snprintf(pstate->cdata_path, sizeof pstate->cdata_path, "%s/cdata/", dir_.path().c_str());
        for (int i = 0; i < ZORBEL_CART_DATA_WORDS; i++)
            pstate->cart_data[i] = 0x1000 + i;
        for (int a = 0; a < 4; a++)
            zorbel_poke(pstate, pstate->live_cart, 0x4300 + a, 0x21 + a);
        clear_cstore_file_list();
        vemo_mkdir(path("cdata").c_str());
        vemo_mkdir(path("cstore").c_str());
        vemo_mkdir(path("elsewhere").c_str());
        vemo_mkdir(path("elsewhere/deeper").c_str());
    }
};

} // namespace

// Each file the player saves, as a link of each kind: the file it leads to
// (made when it leads nowhere yet) holds what was saved, and the link is
// still the same link. Nothing else is left in either folder. A cstore file
// stays in the cstore folder where it really is: every link here leads out
// of it, so the store fails and leaves the link and what it leads to alone.
TEST_F(SavedLinks, ASaveWritesWhereTheLinkLeads)
{
    struct Saver {
        const char *what;
        std::string file;
        std::string old; // what the linked file holds before
        std::function<int()> save;
        std::string saved;      // what only the saved bytes hold
        bool in_folder = false; // writes only inside its own folder
    };
    const std::string cart = "zorbel cartridge // x\nversion 27\n__lua__\n-- linked\n";
    const Saver savers[] = {
        {"config", path("config.txt"), "sessions 4\n", [] { return vemo_config_save(); },
         "// config.txt is read on startup"},
        {"cart data", path("cdata/linked.zbd.txt"), "00000001\n", [] { return save_cdata(); },
         "0000100000001001"},
        {"cstore", path("cstore/target.zb"), cart,
         [this] {
             return cstore_cart_partial(path("cstore/target.zb").c_str(), 0x10, 0x4300, 4, 0, 1);
         },
         "zorbel cartridge", true},
    };
    struct Link {
        const char *what;
        std::string text;  // what the link holds
        std::string leads; // the file it leads to
        bool exists;       // the file is there before the save
    };
    for (const Saver &s : savers) {
        std::string folder = s.file.substr(0, s.file.rfind('/'));
        // from the file's folder to the one the links lead to
        std::string up = folder == dir_.path() ? "" : "../";
        const Link links[] = {
            {"absolute", path("elsewhere/abs"), path("elsewhere/abs"), true},
            {"relative", up + "elsewhere/rel", path("elsewhere/rel"), true},
            {"to nowhere yet", path("elsewhere/new"), path("elsewhere/new"), false},
            {"a link to a link", up + "elsewhere/hop", path("elsewhere/deeper/end"), true},
        };
        for (const Link &l : links) {
            SCOPED_TRACE(std::string(s.what) + ", " + l.what);
            remove_tree(path("elsewhere"));
            vemo_mkdir(path("elsewhere").c_str());
            vemo_mkdir(path("elsewhere/deeper").c_str());
            if (l.exists)
                write_file(l.leads, s.old);
            if (l.leads == path("elsewhere/deeper/end")) {
                ASSERT_EQ(symlink("deeper/end", path("elsewhere/hop").c_str()), 0);
            }
            unlink(s.file.c_str());
            ASSERT_EQ(symlink(l.text.c_str(), s.file.c_str()), 0);
            std::set<std::string> here = names_in(folder), there = names_in(path("elsewhere"));
            if (s.in_folder) {
                EXPECT_NE(s.save(), 0);
                EXPECT_EQ(link_text(s.file), l.text);
                EXPECT_EQ(read_file(l.leads), l.exists ? s.old : "");
                EXPECT_EQ(names_in(folder), here);
                EXPECT_EQ(names_in(path("elsewhere")), there);
                continue;
            }
            if (!l.exists)
                there.insert("new");

            EXPECT_EQ(s.save(), 0);
            EXPECT_TRUE(is_link(s.file));
            EXPECT_EQ(link_text(s.file), l.text);
            std::string text = read_file(l.leads);
            EXPECT_NE(text.find(s.saved), std::string::npos) << text.substr(0, 100);
            EXPECT_EQ(names_in(folder), here);
            EXPECT_EQ(names_in(path("elsewhere")), there);
        }

        // A link to a folder leads to no file: the save fails and leaves the
        // link and the folder as they were.
        SCOPED_TRACE(std::string(s.what) + ", a link to a folder");
        remove_tree(path("elsewhere"));
        vemo_mkdir(path("elsewhere").c_str());
        vemo_mkdir(path("elsewhere/deeper").c_str());
        unlink(s.file.c_str());
        ASSERT_EQ(symlink(path("elsewhere/deeper").c_str(), s.file.c_str()), 0);
        std::set<std::string> here = names_in(folder);
        EXPECT_NE(s.save(), 0);
        EXPECT_EQ(link_text(s.file), path("elsewhere/deeper"));
        EXPECT_EQ(names_in(folder), here);
        EXPECT_TRUE(names_in(path("elsewhere/deeper")).empty());
        unlink(s.file.c_str());
    }
}

// Every saver over every kind of target a save can meet: what is left on
// disk after each, and what the user is told. A save writes a regular file
// or a link to one; it never replaces a device, a FIFO or a folder, never
// takes a file from its owner, and leaves the old file whole when it fails.
// Nodes and links are made in the test's own folder only.
TEST_F(SavedLinks, EverySaverLeavesEveryKindOfTargetSound)
{
    const bool root = geteuid() == 0;
    vemo_mkdir(path("pictures").c_str());
    // the unprivileged runs reach the folders
    chmod(dir_.path().c_str(), 0755);
    std::unique_ptr<vemo_bitmap, int (*)(vemo_bitmap *)> picture(vemo_create_bitmap(8, 8, 32),
                                                                 vemo_destroy_bitmap);
    const std::string cart = "zorbel cartridge // x\nversion 27\n__lua__\n-- old\n";
    struct Saver {
        const char *what;
        std::string file; // its own name, or in the folder it saves in
        bool named;       // saves under any name (file is an example)
        std::string old;  // what the old file holds
        std::function<int(const std::string &)> save;
        std::string saved;      // what only the saved bytes hold
        bool reports;           // tells the user of a failure itself
        bool layer_reason;      // with the save layer's reason (a cstore reads the target first)
        bool in_folder = false; // writes only inside its own folder: a link out is refused
    };
    const Saver savers[] = {
        {"config", path("config.txt"), false, "sessions 4\n",
         [](const std::string &) { return vemo_config_save(); }, "// config.txt is read on startup",
         true, true},
        {"cart data", path("cdata/linked.zbd.txt"), false, "00000001\n",
         [](const std::string &) { return save_cdata(); }, "0000100000001001", true, true},
        {"cstore", path("cstore/target.zb"), true, cart,
         [](const std::string &f) { return cstore_cart_partial(f.c_str(), 0x10, 0x4300, 4, 0, 1); },
         "zorbel cartridge", true, false, true},
        {"cart", path("cart.zb"), true, "old",
         [](const std::string &f) { return vemo_save_zorbel_cart(pitem[0].cart, f.c_str()); },
         "zorbel cartridge", true, true},
        {"picture", path("pictures/shot.png"), true, "old",
         [&](const std::string &f) { return vemo_save_png(f.c_str(), picture.get()); }, "PNG",
         false, true},
        {"whole file", path("whole.bin"), true, "old",
         [](const std::string &f) { return vemo_save_whole_file(f.c_str(), "new bytes", 9); },
         "new bytes", false, true},
    };

    const std::string elsewhere = path("elsewhere");
    int fault = VEMO_FAULT_NONE; // the step a full disk failed
    const std::string there = elsewhere + "/file";
    struct Kind {
        const char *what;
        bool needs_root;
        bool long_name;    // the saver's file has a 250-character name
        bool unprivileged; // saved by "nobody" (as root), the file's owner
        // Makes the target; the file that then holds the saved bytes, or
        // the node that must stay.
        std::function<std::string(const std::string &file, const std::string &old)> make;
        bool saved;
        const char *reason; // the save layer's, for one that fails
        std::function<void(const std::string &file, const std::string &old)> check;
    };
    const auto as_it_is = [](const std::string &f, const std::string &) { return f; };
    const auto old_file = [](const std::string &f, const std::string &old) {
        write_file(f, old);
        return f;
    };
    const auto regular = [](const std::string &f, const std::string &) {
        EXPECT_EQ(kind_of(f), S_IFREG);
    };
    const Kind kinds[] = {
        {"none yet", false, false, false, as_it_is, true, nullptr, regular},
        {"a regular file", false, false, false, old_file, true, nullptr, regular},
        {"a link to a file", false, false, false,
         [&](const std::string &f, const std::string &old) {
             write_file(there, old);
             symlink(there.c_str(), f.c_str());
             return there;
         },
         true, nullptr, [](const std::string &f, const std::string &) { EXPECT_TRUE(is_link(f)); }},
        {"a dangling link", false, false, false,
         [&](const std::string &f, const std::string &) {
             symlink(there.c_str(), f.c_str());
             return there;
         },
         true, nullptr, [](const std::string &f, const std::string &) { EXPECT_TRUE(is_link(f)); }},
        {"a link loop", false, false, false,
         [&](const std::string &f, const std::string &) {
             symlink((elsewhere + "/b").c_str(), (elsewhere + "/a").c_str());
             symlink((elsewhere + "/a").c_str(), (elsewhere + "/b").c_str());
             symlink((elsewhere + "/a").c_str(), f.c_str());
             return elsewhere + "/a";
         },
         false, "Too many levels of symbolic links",
         [&](const std::string &f, const std::string &) {
             EXPECT_TRUE(is_link(f));
             EXPECT_TRUE(is_link(elsewhere + "/a"));
             EXPECT_TRUE(is_link(elsewhere + "/b"));
         }},
        {"a link to a FIFO", false, false, false,
         [&](const std::string &f, const std::string &) {
             mkfifo(there.c_str(), 0644);
             symlink(there.c_str(), f.c_str());
             return there;
         },
         false, "not a regular file",
         [&](const std::string &, const std::string &) { EXPECT_EQ(kind_of(there), S_IFIFO); }},
        {"a link to a device", true, false, false,
         [&](const std::string &f, const std::string &) {
             // the null device's numbers, on a node of the test's own
             mknod(there.c_str(), S_IFCHR | 0666, makedev(1, 3));
             symlink(there.c_str(), f.c_str());
             return there;
         },
         false, "not a regular file",
         [&](const std::string &, const std::string &) {
             struct stat st;
             ASSERT_EQ(lstat(there.c_str(), &st), 0);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
         }},
        {"a link to a folder", false, false, false,
         [&](const std::string &f, const std::string &) {
             vemo_mkdir(there.c_str());
             symlink(there.c_str(), f.c_str());
             return there;
         },
         false, "not a regular file",
         [&](const std::string &, const std::string &) {
             EXPECT_EQ(kind_of(there), S_IFDIR);
             EXPECT_TRUE(names_in(there).empty());
         }},
        {"another user's file", true, false, false,
         [](const std::string &f, const std::string &old) {
             write_file(f, old);
             chown(f.c_str(), nobody, nogroup);
             chmod(f.c_str(), 0640);
             return f;
         },
         true, nullptr,
         [](const std::string &f, const std::string &) {
             EXPECT_EQ(owner_of(f), "65534:65534");
             EXPECT_EQ(kind_of(f), S_IFREG);
         }},
        {"an unwritable folder", false, false, true,
         [](const std::string &f, const std::string &old) {
             write_file(f, old);
             chown(f.c_str(), nobody, nogroup);
             chmod(folder_of(f).c_str(), 0555);
             return f;
         },
         true, nullptr,
         [](const std::string &f, const std::string &) {
             chmod(folder_of(f).c_str(), 0755);
             EXPECT_EQ(kind_of(f), S_IFREG);
         }},
        {"a file others may write, in a folder others may write", true, false, true,
         [](const std::string &f, const std::string &old) {
             write_file(f, old);
             chmod(f.c_str(), 0666);
             chmod(folder_of(f).c_str(), 0777);
             return f;
         },
         true, nullptr,
         [](const std::string &f, const std::string &) {
             chmod(folder_of(f).c_str(), 0755);
             EXPECT_EQ(owner_of(f), "0:0");
             EXPECT_EQ(kind_of(f), S_IFREG);
         }},
        {"a 250-character name", false, true, false, as_it_is, true, nullptr, regular},
        {"a full disk", false, false, false,
         [](const std::string &f, const std::string &old) {
             write_file(f, old);
             // the new file is made, its first write finds no room
             vemo_fault_arm(2);
             return f;
         },
         false, "No space left on device",
         [&](const std::string &f, const std::string &old) {
             EXPECT_EQ(fault, VEMO_FAULT_WRITE);
             EXPECT_EQ(read_file(f), old);
         }},
    };

    for (const Saver &s : savers) {
        for (const Kind &k : kinds) {
            if ((k.needs_root && !root) || (k.long_name && !s.named))
                continue;
            SCOPED_TRACE(std::string(s.what) + ", " + k.what);
            std::string file = s.file;
            if (k.long_name)
                file = folder_of(s.file) + "/" + std::string(247, 'n') + ".zb";
            std::string folder = folder_of(file);
            remove_tree(elsewhere);
            vemo_mkdir(elsewhere.c_str());
            unlink(file.c_str());
            // a save that works first, so that each failure is told anew
            ASSERT_EQ(vemo_save_whole_file(path("scratch").c_str(), "x", 1), 0);
            std::set<std::string> here = names_in(folder);
            here.insert(name_of(file));
            std::string lead = k.make(file, s.old);
            std::set<std::string> away = names_in(elsewhere);
            // what it would have saved outside its folder
            bool refused_out = s.in_folder && k.saved && lead.rfind(elsewhere, 0) == 0;
            bool saved = k.saved && !refused_out;
            if (saved && lead.rfind(elsewhere, 0) == 0)
                away.insert(name_of(lead));
            std::string before = refused_out ? read_file(lead) : "";
            std::string err;
            int failed;
            if (k.unprivileged) {
                std::string err_path = dir_.file("err.txt");
                failed = run_unprivileged(
                    [&] {
                        int result = s.save(file) != 0;
                        if (result && !s.reports)
                            vemo_report_save_failure(file.c_str(), nullptr);
                        return result;
                    },
                    err_path);
                err = read_file(err_path);
                unlink(err_path.c_str());
            } else {
                testing::internal::CaptureStderr();
                failed = s.save(file) != 0;
                if (failed && !s.reports)
                    vemo_report_save_failure(file.c_str(), nullptr);
                err = testing::internal::GetCapturedStderr();
                fault = vemo_fault_fired();
                vemo_fault_arm(0);
            }

            EXPECT_EQ(failed, saved ? 0 : 1) << err;
            k.check(file, s.old);
            EXPECT_EQ(names_in(folder), here);
            EXPECT_EQ(names_in(elsewhere), away);
            if (refused_out) {
                EXPECT_EQ(read_file(lead), before);
                EXPECT_NE(err.find("could not save " + file + ": " ZORBEL_CSTORE_OUTSIDE "\n"),
                          std::string::npos)
                    << err;
            } else if (saved) {
                std::string text = read_file(lead);
                EXPECT_NE(text.find(s.saved), std::string::npos) << text.substr(0, 100);
                EXPECT_EQ(err, "");
            } else {
                EXPECT_NE(err.find("could not save " + file + ": "), std::string::npos) << err;
                if (s.layer_reason) {
                    EXPECT_NE(err.find(std::string(": ") + k.reason + "\n"), std::string::npos)
                        << err;
                }
            }
            unlink(file.c_str());
        }
    }
    if (!root)
        GTEST_SKIP() << "the devices and another user's files need root";
}

namespace
{

// A small disk of the test's own at path, or nothing where mounting is not
// allowed. It goes with the object.
class SmallDisk
{
  public:
    SmallDisk(const std::string &path, const char *size) : path_(path)
    {
        vemo_mkdir(path.c_str());
        std::string options = std::string("size=") + size + ",mode=0755";
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const
    {
        return mounted_;
    }
    // Fills what room is left with a file of its own.
    void fill() const
    {
        std::string block(4096, 'f');
        FILE *f = fopen((path_ + "/filler").c_str(), "wb");
        while (f && fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
        }
        if (f)
            fclose(f);
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

// Two long texts alike, or where they first differ.
testing::AssertionResult same_bytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        i++;
    return testing::AssertionFailure()
           << got.size() << " bytes where " << want.size() << " were meant, first unlike at " << i;
}

// Nobody's file in a folder of root's that nobody may not write: nobody's
// saves of it are made in place.
void make_in_place_target(const std::string &file, const std::string &old)
{
    chmod(folder_of(file).c_str(), 0755);
    write_file(file, old);
    chown(file.c_str(), nobody, nogroup);
    chmod(folder_of(file).c_str(), 0555);
}

} // namespace

// A save written in place (the file's folder may not be written) with each
// of its steps failing as on a full disk, and with the program killed at each
// step, over a file longer and a file shorter than the new bytes. A failed
// save leaves the old bytes; a killed one leaves the old bytes until its
// first write, then what it wrote over the old ones; no other file is left.
TEST_F(SavedLinks, ASaveInPlaceThatFailsOrIsKilledLeavesTheOldBytes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a save in place needs a folder the saver may not write";
    chmod(dir_.path().c_str(), 0755);
    vemo_mkdir(path("locked").c_str());
    cart_ptr big = patterned_cart(3, "-- a cart longer than one write");
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = big.release();
    std::string many(10000, 0);
    for (size_t i = 0; i < many.size(); i++)
        many[i] = (char)('a' + i % 26);
    struct Saver {
        const char *what;
        std::function<int(const std::string &)> save;
    };
    const Saver savers[] = {
        {"cart",
         [](const std::string &f) { return vemo_save_zorbel_cart(pitem[0].cart, f.c_str()); }},
        {"whole file",
         [&](const std::string &f) {
             return vemo_save_whole_file(f.c_str(), many.data(), many.size());
         }},
    };
    const std::string olds[] = {std::string(60000, 'o'), "old\n"};
    const std::string file = path("locked/file.zb");
    const std::string err_path = path("err.txt");
    for (const Saver &s : savers) {
        ASSERT_EQ(s.save(path("fresh.zb")), 0);
        const std::string fresh = read_file(path("fresh.zb"));
        ASSERT_GT(fresh.size(), 8192u);
        for (const std::string &old : olds) {
            for (bool kill : {false, true}) {
                int part_way = 0;
                for (int n = 1; n < 1000; n++) {
                    SCOPED_TRACE(std::string(s.what) + (kill ? ", killed" : ", full disk") +
                                 " at step " + std::to_string(n) + " over " +
                                 std::to_string(old.size()) + " bytes");
                    make_in_place_target(file, old);
                    std::set<std::string> names = names_in(path("locked"));
                    int status = run_unprivileged(
                        [&] {
                            if (kill)
                                vemo_fault_arm_kill(n);
                            else
                                vemo_fault_arm(n);
                            int failed = s.save(file) != 0;
                            return vemo_fault_fired() * 2 + failed;
                        },
                        err_path);
                    std::string left = read_file(file);
                    EXPECT_EQ(names_in(path("locked")), names);
                    if (status == 0) {
                        // no step was left to fail
                        EXPECT_TRUE(same_bytes(left, fresh));
                        break;
                    }
                    if (!kill) {
                        EXPECT_EQ(status % 2, 1) << "step " << status / 2 << " failed unseen";
                        EXPECT_TRUE(same_bytes(left, old));
                        continue;
                    }
                    EXPECT_EQ(status, -1);
                    if (left == fresh)
                        continue; // killed once the bytes were written
                    // the new bytes written so far, then the old ones past them
                    size_t written = 0;
                    while (written < left.size() && written < fresh.size() &&
                           left[written] == fresh[written])
                        written++;
                    EXPECT_TRUE(same_bytes(left.substr(written),
                                           old.substr(std::min(written, old.size()))));
                    part_way += written > 0 && written < fresh.size();
                }
                if (kill) {
                    EXPECT_GT(part_way, 0) << "no kill came part way";
                }
            }
        }
    }
    chmod(path("locked").c_str(), 0755);
}

// On a disk with no room left, a save in place is refused with the reason
// and the old bytes stay, for a cart and a whole file; the settings, whose
// new bytes fit in the room the old file has, are saved. The disk is a small
// one the test mounts in its own folder.
TEST_F(SavedLinks, ASaveInPlaceOnAFullDiskIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a disk and a folder nobody may not write need root";
    chmod(dir_.path().c_str(), 0755);
    SmallDisk disk(path("disk"), "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "no disk may be mounted here";
    const std::string locked = path("disk/locked");
    vemo_mkdir(locked.c_str());
    cart_ptr big = patterned_cart(5, "-- a cart longer than one block");
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = big.release();
    const std::string many(20000, 'n');
    struct Saver {
        const char *what;
        std::string file;
        std::function<int(const std::string &)> save;
        bool fits; // the new bytes fit in the room the old file has
    };
    const Saver savers[] = {
        {"config", locked + "/config.txt",
         [&](const std::string &) {
             snprintf(cconfig.home, sizeof cconfig.home, "%s", locked.c_str());
             return vemo_config_save();
         },
         true},
        {"cart", locked + "/cart.zb",
         [](const std::string &f) { return vemo_save_zorbel_cart(pitem[0].cart, f.c_str()); },
         false},
        {"whole file", locked + "/whole.bin",
         [&](const std::string &f) {
             if (vemo_save_whole_file(f.c_str(), many.data(), many.size()) == 0)
                 return 0;
             vemo_report_save_failure(f.c_str(), nullptr);
             return 1;
         },
         false},
    };
    // 73 bytes of the user's
    const std::string old =
        "enable_gpio 0\ncheck_for_cart_updates 0\n" + std::string(33, '/') + "\n";
    for (const Saver &s : savers)
        make_in_place_target(s.file, old);
    disk.fill();
    const std::string err_path = path("err.txt");
    for (const Saver &s : savers) {
        SCOPED_TRACE(s.what);
        int failed = run_unprivileged([&] { return s.save(s.file) != 0; }, err_path);
        if (s.fits) {
            EXPECT_EQ(failed, 0);
            EXPECT_NE(read_file(s.file).find("sessions"), std::string::npos);
            continue;
        }
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(same_bytes(read_file(s.file), old));
        std::string err = read_file(err_path);
        EXPECT_NE(err.find("could not save " + s.file + ": No space left on device"),
                  std::string::npos)
            << err;
    }
    chmod(locked.c_str(), 0755);
}

// A program killed while a save writes (a cart, a picture, a numbered
// picture, a whole file) leaves nothing new in the folder, hidden files
// included, and the old file as it was.
TEST_F(SavedLinks, ASaveKilledWhileItWritesLeavesNoFile)
{
    vemo_mkdir(path("kill").c_str());
    cart_ptr big = patterned_cart(7, "-- killed while it saves");
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = big.release();
    std::unique_ptr<vemo_bitmap, int (*)(vemo_bitmap *)> picture(vemo_create_bitmap(64, 64, 32),
                                                                 vemo_destroy_bitmap);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            vemo_put_pixel(picture.get(), x, y,
                           (int32_t)(0xff000000u | (uint32_t)(x * 977 + y * 131)));
    const std::string many(200000, 'm');
    const std::string folder = path("kill");
    struct Saver {
        const char *what;
        std::string file; // the old file, "" for a save that makes a new one
        std::function<int()> save;
    };
    const Saver savers[] = {
        {"cart", folder + "/cart.zb",
         [&] { return vemo_save_zorbel_cart(pitem[0].cart, (folder + "/cart.zb").c_str()); }},
        {"picture", folder + "/shot.png",
         [&] { return vemo_save_png((folder + "/shot.png").c_str(), picture.get()); }},
        {"whole file", folder + "/whole.bin",
         [&] {
             return vemo_save_whole_file((folder + "/whole.bin").c_str(), many.data(), many.size());
         }},
        {"numbered picture", "",
         [&] {
             vemo_save_file save;
             auto name = [](int n, char *out, void *data) {
                 snprintf(out, VEMO_PATH_SIZE, "%s/pic_%d.gif", (const char *)data, n);
                 return 0;
             };
             if (vemo_begin_save_new(&save, name, (void *)folder.c_str(), 10))
                 return 1;
             int failed = 0;
             for (int i = 0; i < 8 && !failed; i++)
                 failed = vemo_fwrite_whole(many.data(), many.size(), save.stream) != 0;
             return vemo_end_save(&save, !failed);
         }},
    };
    const auto fresh = [&](const Saver &s) {
        remove_tree(folder);
        vemo_mkdir(folder.c_str());
        if (!s.file.empty())
            write_file(s.file, "old");
    };
    for (const Saver &s : savers) {
        // the steps that write, found by failing each step in turn
        std::vector<int> writes;
        for (int n = 1; n < 100000; n++) {
            fresh(s);
            vemo_fault_arm(n);
            testing::internal::CaptureStderr();
            s.save();
            testing::internal::GetCapturedStderr();
            int kind = vemo_fault_fired();
            vemo_fault_arm(0);
            if (kind == VEMO_FAULT_NONE)
                break;
            if (kind == VEMO_FAULT_WRITE)
                writes.push_back(n);
        }
        ASSERT_FALSE(writes.empty()) << s.what;
        // killed at its first write, half way and at its last one
        for (int n : {writes.front(), writes[writes.size() / 2], writes.back()}) {
            SCOPED_TRACE(std::string(s.what) + ", killed at step " + std::to_string(n));
            fresh(s);
            const std::set<std::string> before = names_in(folder);
            fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) {
                vemo_fault_arm_kill(n);
                s.save();
                _exit(0);
            }
            child_run run = wait_child(pid);
            ASSERT_EQ(run.signal, SIGKILL);
            EXPECT_EQ(names_in(folder), before);
            if (!s.file.empty()) {
                EXPECT_EQ(read_file(s.file), "old");
            }
        }
    }
}
