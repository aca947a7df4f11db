/*
 * Prepares browser tests: SetUp saves the machine record and home folder, points both the home
 * folder and the root path at a fresh temporary folder, sets up the local and favourites lists,
 * makes a palette if none exists and clears the running item; TearDown frees the lists, destroys
 * only a palette it made and restores the saved values. OpenBundle, used on its own, opens a
 * bundle and, if that succeeded, destroys the system cart and the font, gui and data pods when it
 * goes out of scope.
 */
#ifndef BROWSER_FIXTURE_H
#define BROWSER_FIXTURE_H

// The per-user folder and the root path in a fresh temporary folder, and the
// browser's lists set up empty as the browser sets them up.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../framework/framework_fixture.h"
#include "vemo_config.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_browse_list.h"
#include "zorbel_bundle.h"
#include "zorbel_machine.h"

// A bundle opened into the machine record as start-up opens it (the build's
// own data.pod unless another is named), closed again at the end.
class OpenBundle
{
  public:
    explicit OpenBundle(const std::string &path = ZORBEL_BINARY_DIR "/data.pod")
    {
        // ok_ records whether the open succeeded, so the destructor frees only what an open made.
        ok_ = zorbel_open_bundle(path.c_str()) == 0;
    }
    ~OpenBundle()
    {
        if (!ok_)
            return;
        vemo_destroy_zorbel_cart(zorbel_system_cart);
        zorbel_system_cart = nullptr;
        vemo_destroy_pod(pstate->font_pod);
        vemo_destroy_pod(pstate->gui_pod);
        vemo_destroy_pod(pstate->data_pod);
        // Pointers are cleared so later tests do not see freed pods.
        pstate->font_pod = pstate->gui_pod = pstate->data_pod = nullptr;
    }
    bool ok() const
    {
        return ok_;
    }

  private:
    bool ok_;
};

class BrowserTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The whole machine record is copied first, so TearDown can restore it with one assignment
        // after the lists are freed.
        saved_machine_ = std::make_unique<zorbel_machine>(*pstate);
        saved_home_ = cconfig.home;
        // snprintf with %s copies the folder path cut to each buffer's size; the root path gets a
        // trailing slash.
        snprintf(cconfig.home, sizeof cconfig.home, "%s", dir_.path().c_str());
        snprintf(pstate->root_path, sizeof pstate->root_path, "%s/", dir_.path().c_str());
        pstate->working_folder[0] = 0;
        setup_browse_list(&browse_list[0], "local", "local", "", 187);
        setup_browse_list(&browse_list[1], "fav", "favourites", "cat=7&orderby=favourites&uid=1",
                          188);
        list_index = 0;
        // Only a palette made here is destroyed in TearDown; one that already existed is left
        // alone.
        if (!vemo_palette) {
            vemo_palette = vemo_create_palette();
            made_palette_ = true;
        }
        memset(&running_item, 0, sizeof running_item);
    }
    void TearDown() override
    {
        for (auto &list : browse_list)
            free_browse_list(&list);
        browse_lists = 0;
        list_index = 0;
        if (made_palette_) {
            vemo_destroy_palette(vemo_palette);
            vemo_palette = nullptr;
        }
        snprintf(cconfig.home, sizeof cconfig.home, "%s", saved_home_.c_str());
        *pstate = *saved_machine_;
    }
    std::string path(const std::string &name) const
    {
        return dir_.file(name);
    }
    static browse_item *cart(browse_item_list *list, const char *lid, const char *file,
                             const char *title)
    {
        // Adds an item and fills type, lid, file name and title, each cut to its field's size.
        browse_item *item = add_browse_item(list, 0);
        item->type = BROWSE_ITEM_CART;
        snprintf(item->lid, sizeof item->lid, "%s", lid);
        snprintf(item->file_name, sizeof item->file_name, "%s", file);
        snprintf(item->title, sizeof item->title, "%s", title);
        return item;
    }
    static std::string titles(browse_item_list *list)
    {
        std::string out;
        // Titles joined by commas, as in a,b,c; an empty list gives an empty string.
        for (int i = 0; i < list->count; i++)
            out += std::string(out.empty() ? "" : ",") + list->items[i].title;
        return out;
    }

    TempDir dir_;

  private:
    std::unique_ptr<zorbel_machine> saved_machine_;
    std::string saved_home_;
    bool made_palette_ = false;
};

#endif
