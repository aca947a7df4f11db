// Files the player saves that are symbolic links: the link stays a link and
// the file it leads to gets the bytes, for the settings, cart data and cstore
// files alike.
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../framework/save_faults.h"
#include "stored_fixture.h"
#include "vemo_config.h"
#include "vemo_path.h"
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
// still the same link. Nothing else is left in either folder.
TEST_F(SavedLinks, ASaveWritesWhereTheLinkLeads)
{
    struct Saver {
        const char *what;
        std::string file;
        std::string old; // what the linked file holds before
        std::function<int()> save;
        std::string saved; // what only the saved bytes hold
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
         "zorbel cartridge"},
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
