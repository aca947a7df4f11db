#include "zorbel_run_chain.h"

#include <cstdio>
#include <cstring>

#include "vemo_log.h"
#include "zorbel_app_refs.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

#define FOLLOW_LOAD_FRAMES 20
#define FAILED_MESSAGE_MS  2000

run_chain_entry run_chain_item[RUN_CHAIN_SIZE];
int run_chain_items;

// One entry is always left unused.
#define RUN_CHAIN_MAX (RUN_CHAIN_SIZE - 1)

static run_chain_entry *newest()
{
    return run_chain_items > 0 ? &run_chain_item[run_chain_items - 1] : nullptr;
}

int add_run_chain_item(const char *file, const char *label, int pending)
{
    if (run_chain_items >= RUN_CHAIN_MAX)
        return -1;
    if (!file)
        file = "";
    // a cut path would lead back to some other cart
    if (strlen(file) >= RUN_CHAIN_FILE_SIZE) {
        vemo_debug("breadcrumb refused: path too long");
        return -1;
    }
    run_chain_entry *e = &run_chain_item[run_chain_items++];
    snprintf(e->file, sizeof e->file, "%s", file);
    snprintf(e->label, sizeof e->label, "%s", label ? label : "");
    snprintf(e->param, sizeof e->param, "%s", pstate ? pstate->param_string : "");
    e->pending = pending;
    return 0;
}

void reset_run_chain()
{
    run_chain_items = 0;
    if (pstate)
        pstate->devkit_notice_shown = 0;
}

void pop_run_chain()
{
    if (run_chain_items > 0)
        run_chain_items--;
}

const char *get_run_chain_label()
{
    run_chain_entry *e = newest();
    return e ? e->label : nullptr;
}

const char *get_run_chain_filename()
{
    run_chain_entry *e = newest();
    return e ? e->file : nullptr;
}

const char *get_run_chain_param_str()
{
    run_chain_entry *e = newest();
    return e ? e->param : nullptr;
}

void run_chain_cancel_pending()
{
    run_chain_entry *e = newest();
    if (e && e->pending)
        pop_run_chain();
}

void run_chain_confirm_pending()
{
    run_chain_entry *e = newest();
    if (e)
        e->pending = 0;
}

int follow_current_breadcrumb()
{
    run_chain_entry *e = newest();
    if (!e)
        return 0;
    zorbel_machine *m = pstate;
    // The way back to a cart of the bundle leads to that cart, not to a file
    // of its name in the current folder.
    int (*load)(const char *) = zorbel_hook.cart.embedded_cart_hash(e->file, 0)
                                    ? zorbel_hook.cart.load_embedded_working_cart
                                    : zorbel_hook.cart.load_working_cart;
    int loaded = load(e->file) == ZORBEL_HOOK_DONE;
    if (loaded) {
        m->pending_action = ZORBEL_PENDING_RUN;
        // the entry's field is the wider one: copy what fits
        size_t n = strnlen(e->param, sizeof m->pending_param_string - 1);
        memcpy(m->pending_param_string, e->param, n);
        m->pending_param_string[n] = 0;
        m->load_indicator_frames = FOLLOW_LOAD_FRAMES;
    } else {
        // running the current cart with the other one's parameters would
        // pass off a failure as the way back
        vemo_debugf("breadcrumb: could not load %s", e->file);
        zorbel_hook.player.show_message("could not load", FAILED_MESSAGE_MS);
    }
    pop_run_chain();
    *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_CLOSED;
    return 1;
}
