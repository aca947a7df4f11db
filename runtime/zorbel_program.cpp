#include "zorbel_program.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "lauxlib.h"
#include "lbudget.h"
#include "ldo.h"
#include "lua.h"
#include "lzbmath.h"
#include "vemo_ctext.h"
#include "vemo_input.h"
#include "vemo_main.h"
#include "vemo_memory.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zorbel_api.h"
#include "zorbel_app_refs.h"
#include "zorbel_bulk.h"
#include "zorbel_buttons.h"
#include "zorbel_config_command.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_errors.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_preprocess.h"
#include "zorbel_run.h"
#include "zorbel_tokens.h"

char lua_code_buffer[ZORBEL_CODE_BUFFER_SIZE];

// The glyph names are the raw bytes 0x80-0x99; each escape ends its literal
// so that no following hex digit joins it.
// clang-format off
const char zorbel_header_script[] =
    "-- zorbel header\n"
    "do "
    "local _refund_cpu_=__refund_cpu__ local _pairs=__pairs__ local _ipairs=__ipairs__ "
    "local _type=__type local _tostr=__tostr local _stop=__stop local _print=__print "
    "local _printh=__printh local _tostring=__tostring__ local _load=__load local _stat=stat "
    "local _extcmd=__extcmd local __menuitem=_menuitem "
    "local _yielded_to_escape_slice=__yielded_to_escape_slice local _coresume=__coresume "
    "local _getmetatable=getmetatable local _costatus=costatus "
    "_pausemenu={} "
    "function menuitem(i,l,c) if i<1 or i>5 then return end "
    "_pausemenu[i]={label=l,callback=c} __menuitem(i,l) end "
    "local function _none() end "
    "function pairs(c) if c==nil then return _none end return _pairs(c) end "
    "function ipairs(c) if c==nil then return _none end return _ipairs(c) end "
    "function all(c) if c==nil or #c==0 then return _none end "
    "local n=#c if n>=16 then _refund_cpu_(-16) else _refund_cpu_(-n) end "
    "local i,v=1,nil "
    "return function() if c[i]==v then i=i+1 end while c[i]==nil and i<=#c do i=i+1 end "
    "v=c[i] _refund_cpu_(-17) return v end end "
    "function foreach(c,f) for v in all(c) do f(v) end end "
    "function count(c) local n=0 for i=1,#c do if c[i]~=nil then n=n+1 end end return n end "
    "function add(c,v) if c==nil then return end c[#c+1]=v return v end "
    "function del(c,v) if c==nil then return end local n=#c if n==0 then return end "
    "for j=1,n do if c[j]==v then for k=j,n-1 do c[k]=c[k+1] end c[n]=nil return v end end end "
    "function tostr(a,b) local t=_type(a) "
    "if (t=='table' and (_getmetatable(a)~=nil or b~=nil)) or (t=='function' and b~=nil) "
    "then return _tostring(a) end return _tostr(a,b) end "
    "\x80" "=0.5 " "\x81" "=23130.5 " "\x82" "=20767.5 " "\x83" "=3 " "\x84" "=32125.5 "
    "\x85" "=-18402.5 " "\x86" "=-1632.5 " "\x87" "=20927.5 " "\x88" "=-19008.5 "
    "\x89" "=-26208.5 " "\x8a" "=-20192.5 " "\x8b" "=0 " "\x8c" "=-24351.5 " "\x8d" "=-25792.5 "
    "\x8e" "=4 " "\x8f" "=-20032.5 " "\x90" "=-2560.5 " "\x91" "=1 " "\x92" "=-20128.5 "
    "\x93" "=6943.5 " "\x94" "=2 " "\x95" "=-2624.5 " "\x96" "=31455.5 " "\x97" "=5 "
    "\x98" "=3855.5 " "\x99" "=21845.5 "
    "function load(...) local r=_load(...) flip() local s=_stat(107) "
    "if s>0 then return true end "
    "if s==-1 then return false,'could not find cart' end "
    "if s==-2 then return false,'could not fetch cart' end "
    "if s==-3 then return false,'could not connect to bbs' end "
    "if s<0 or r==nil then return false,'access denied' end return r end "
    "function extcmd(c) local r=_extcmd(c) if c=='go_back' or c=='breadcrumb' then flip() end "
    "return r end "
    "function coresume(c,...) _yielded_to_escape_slice(0) local a,b=_coresume(c,...) "
    "while _yielded_to_escape_slice(c) and _costatus(c)=='suspended' do "
    "_yielded_to_escape_slice(0) a,b=_coresume(c,...) end "
    "_yielded_to_escape_slice(0) return a,b end "
    "end "
    "__refund_cpu__=nil __ipairs__=nil __pairs__=nil __tostr=nil __stop=nil __print=nil "
    "__printh=nil __load=nil __extcmd=nil __tostring__=nil __yielded_to_escape_slice=nil "
    "__coresume=nil\n";

// A pause menu item chosen for which the cart gave no callback does nothing.
const char zorbel_mainloop_script[] =
    "\n_end_of_program=1 "
    "if _init then _init() end "
    "_set_mainloop_exists(0) if _mainloop then _set_mainloop_exists(1) end "
    "if _update60 then _set_fps(60) _update=nil else _set_fps(30) end "
    "if not _mainloop and (_draw or _update or _update60) then _set_mainloop_exists(2) "
    "function _mainloop() while true do "
    "if _update60 then _update_buttons(1) else _update_buttons(2) end _startframe() "
    "local f=stat(7) "
    "if f==60 and _update60 then _mark_cpu(0) _update60() "
    "elseif f==30 and _update60 then _update60() _update_buttons(1) _mark_cpu(0) _update60() "
    "elseif f==30 and _update then _mark_cpu(0) _update() "
    "elseif f==15 and _update then _update() _update_buttons(2) _mark_cpu(0) _update() end "
    "_mark_cpu(1) "
    "if _draw then local d,go=0,true while go and d<stat(11) do go=false "
    "if _map_display(d) then go=_draw() end d=d+1 end _map_display(0) end "
    "_mark_cpu(2) _update_framerate() flip() "
    "for i=1,5 do if _get_menu_item_selected(i) then local p=_pausemenu[i] "
    "if p and p.callback then p.callback() end end end "
    "end end end "
    "if _mainloop then _mainloop() end\n";
// clang-format on

const char zorbel_command_suffix[] = "\n _end_of_program = 1 \n";

const char zorbel_legacy_api[] =
    "--------------------------------\n"
    "-- legacy 0.1.1 api injected\n"
    "--------------------------------\n"
    "function _validate(c) if c._num==nil then local i=0 while c[i+1]~=nil do i=i+1 end "
    "c._num=i c._max=i c._min=i+1 c._ci=i end end "
    "function foreach(c,f) if c==nil then return end _validate(c) if c._max==nil then return end "
    "for i=1,c._max do if c[i]~=nil then c._ci=i f(c[i]) end end end "
    "function all(c) if c==nil then return function() end end _validate(c) local i=0 "
    "return function() i=i+1 while c[i]==nil and i<c._max do i=i+1 end "
    "if c[i]~=nil then c._ci=i end return c[i] end end "
    "function add(c,v) if c==nil then return end _validate(c) local j=c._min "
    "while j<=c._max and c[j]~=nil do j=j+1 end c[j]=v if j>c._max then c._max=j end "
    "c._min=j+1 c._num=c._num+1 return v end "
    "function count(c) if c==nil then return 0 end _validate(c) return c._num end "
    "function del(c,v) if c==nil or v==nil then return end _validate(c) local j=nil "
    "if c._ci~=nil and c[c._ci]==v then j=c._ci "
    "else for i=1,c._max do if c[i]==v then j=i break end end end "
    "if j~=nil then c[j]=nil if j<c._min then c._min=j end c._num=c._num-1 "
    "else while c._max>1 and c[c._max]==nil do c._max=c._max-1 end end end "
    " nd=0\n"
    "--------------------------------\n";

const char *const short_command[ZORBEL_SHORT_COMMANDS] = {
    "help",      "run",    "cls",    "folder", "reboot",        "shutdown",      "ls",     "dir",
    "mkdir",     "cd",     "load",   "save",   "install_demos", "install_games", "info",   "export",
    "keyconfig", "browse", "import", "login",  "logout",        "upload",        "backup",
};

// Carts that expect the global nd to start at 0. None of the carts made for
// this console needs it; an id added here gets " nd=0 " behind the header.
static const char *const nd_compatible_ids[] = {nullptr};

// Working copies of the program text: flattened, then preprocessed.
static char flattened_code[ZORBEL_CODE_BUFFER_SIZE];
static char preprocessed_code[ZORBEL_CODE_BUFFER_SIZE];

static size_t code_length;

static int code_append(const char *text)
{
    size_t n = strlen(text);
    if (code_length + n >= sizeof lua_code_buffer)
        return 0;
    memcpy(lua_code_buffer + code_length, text, n + 1);
    code_length += n;
    return 1;
}

static void code_reset()
{
    memset(lua_code_buffer, 0, sizeof lua_code_buffer);
    code_length = 0;
}

static const char *tab_text(int i)
{
    vemo_ctext *tab = pstate->code_tabs[i];
    return tab && tab->text ? tab->text : "";
}

struct tab_piece {
    const char *text;
    size_t length;
};

// The pieces joined, with the separator behind every piece up to the last
// one that holds text; empty pieces after it add nothing, so a code that ends
// in an empty tab loses that tab (and its separator) when joined again.
static int join_pieces(const tab_piece *pieces, char *out, size_t capacity)
{
    int last = -1;
    for (int i = 15; i >= 1 && last < 0; i--)
        if (pieces[i].length || i == pstate->tab_count)
            last = i;
    if (last < 0 && (pieces[0].length || pstate->tab_count == 0))
        last = 0;
    size_t length = 0;
    if (capacity)
        out[0] = 0;
    for (int i = 0; i < ZORBEL_CODE_TABS; i++) {
        const tab_piece parts[2] = {
            pieces[i], i < last ? tab_piece{ZORBEL_TAB_SEPARATOR, sizeof ZORBEL_TAB_SEPARATOR - 1}
                                : tab_piece{"", 0}};
        for (const tab_piece &part : parts) {
            if (length + part.length >= capacity) {
                if (capacity)
                    out[0] = 0;
                return -1;
            }
            memcpy(out + length, part.text, part.length);
            length += part.length;
            out[length] = 0;
        }
    }
    return 0;
}

// Where each tab's text lies in code, cut as the tabs take it: at each
// separator up to the fifteenth, each piece within its tab's capacity. A
// tab that does not exist takes nothing and leaves the text to the next.
static void cut_pieces(const char *code, tab_piece *pieces)
{
    for (int i = 0; i < ZORBEL_CODE_TABS; i++) {
        pieces[i] = {"", 0};
        vemo_ctext *tab = pstate->code_tabs[i];
        if (!tab || !tab->text)
            continue;
        const char *end = i < 15 ? strstr(code, ZORBEL_TAB_SEPARATOR) : nullptr;
        size_t n = end ? (size_t)(end - code) : strlen(code);
        if (n > (size_t)tab->capacity)
            n = (size_t)tab->capacity;
        pieces[i] = {code, n};
        code = end ? end + strlen(ZORBEL_TAB_SEPARATOR) : code + strlen(code);
    }
}

int zorbel_join_code_tabs(char *out, size_t capacity)
{
    tab_piece pieces[ZORBEL_CODE_TABS];
    for (int i = 0; i < ZORBEL_CODE_TABS; i++)
        pieces[i] = {tab_text(i), strlen(tab_text(i))};
    return join_pieces(pieces, out, capacity);
}

int zorbel_code_through_tabs(vemo_zorbel_cart *cart)
{
    if (!cart || !cart->code || !pstate->code_tabs[0])
        return 0;
    // Never longer than the code: the pieces are cut from it in order.
    char *work = (char *)vemo_malloc(VEMO_CART_CODE_SIZE);
    if (!work)
        return -1;
    tab_piece pieces[ZORBEL_CODE_TABS];
    cut_pieces(cart->code, pieces);
    int result = join_pieces(pieces, work, VEMO_CART_CODE_SIZE);
    if (result == 0)
        memcpy(cart->code, work, strlen(work) + 1);
    vemo_free(work);
    return result;
}

int merge_code_from_tabs()
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || !cart->code)
        return -1;
    return zorbel_join_code_tabs(cart->code, VEMO_CART_CODE_SIZE);
}

void split_code_to_tabs()
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    tab_piece pieces[ZORBEL_CODE_TABS];
    cut_pieces(cart && cart->code ? cart->code : "", pieces);
    for (int i = 0; i < ZORBEL_CODE_TABS; i++) {
        vemo_ctext *tab = pstate->code_tabs[i];
        if (!tab || !tab->text)
            continue;
        memcpy(tab->text, pieces[i].text, pieces[i].length);
        tab->text[pieces[i].length] = 0;
    }
}

static int is_cart_id_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

void zorbel_cart_id_from_path(const char *path, char *out, size_t capacity)
{
    if (!capacity)
        return;
    out[0] = 0;
    const char *zb = strstr(path, ".zb");
    if (!zb || zb == path)
        return;
    const char *start = zb;
    while (start > path && is_cart_id_char(start[-1]))
        start--;
    size_t n = (size_t)(zb - start);
    if (n >= capacity)
        n = capacity - 1;
    memcpy(out, start, n);
    out[n] = 0;
}

int zorbel_flatten(const char *source, char *out, size_t capacity)
{
    return zorbel_hook.cart.flatten_includes(source, out, capacity);
}

static void print_assembly_overflow()
{
    zorbel_report_line("program too large to assemble", ZORBEL_PRINT_ERROR);
}

// A program over one of the cart limits: what the screen shows, also in the
// log, as for any other report that stops a cart.
static void report_over_limit(const char *what, int have, int limit, const char *unit)
{
    char counts[64];
    snprintf(counts, sizeof counts, "%d / %d %s\n", have, limit, unit);
    zorbel_report_line(what, ZORBEL_PRINT_ERROR);
    zorbel_report_line(counts, ZORBEL_PRINT_ERROR);
}

// The resume words: 1 when text was one of them; *resumed tells whether
// there was a program to resume.
static int resume_word(const char *text, int *resumed)
{
    int step = strcmp(text, ".") == 0 || (!text[0] && zorbel_run_state.stop_at_flip);
    if (!step && strcmp(text, "resume") && strcmp(text, "resume()") && strcmp(text, "r"))
        return 0;
    *resumed = L0_cart && zorbel_run_state.program_resumable;
    if (*resumed) {
        L0 = L0_cart;
        vemo_set_sound_hold(0);
        pstate->cart_runs = 1;
        pstate->mode = ZORBEL_MODE_RUNNING;
        block_buttons();
        zorbel_run_state.stop_at_flip = step;
    } else {
        zorbel_print_col("nothing to resume", ZORBEL_PRINT_ERROR);
    }
    return 1;
}

// The buffer of a short command, or null when text is none.
static int short_command_program(const char *text, char *out, size_t capacity)
{
    int matched = 0;
    for (const char *name : short_command) {
        size_t n = strlen(name);
        if (strcmp(text, name) == 0) {
            snprintf(out, capacity, "%s %s()", zorbel_header_script, name);
            matched = 1;
        } else if (strlen(text) >= n + 2 && strncmp(text, name, n) == 0 && text[n] == ' ' &&
                   text[n + 1] != '"') {
            snprintf(out, capacity, "%s %s(\"%s\")", zorbel_header_script, name, text + n + 1);
            matched = 1;
        }
    }
    return matched;
}

static void add_system_functions(lua_State *L, void *ud)
{
    (void)ud;
    add_c_functions_system(L);
}

int run_program(const char *text, int command)
{
    zorbel_machine *m = pstate;
    zorbel_run_state.cart_has_draw = 0;
    int resumed = 0;
    if (resume_word(text, &resumed))
        return resumed;

    zorbel_run_state.stop_at_flip = 0;
    if (L0 && luaD_rawrunprotected(L0, add_system_functions, nullptr) != LUA_OK) {
        zorbel_out_of_memory();
        return 0;
    }
    m->draw_slice_flag = 0;
    m->mainloop_kind = 0;
    // printh's log files and byte total last over runs of carts; a run that
    // follows no cart (a console command, or nothing yet) starts them afresh.
    if (!m->cart_runs)
        zb_file_api_reset();

    m->refund_allowed = strstr(text, "__refund_cpu__") ? 0 : 1;
    if (strstr(text, " _draw"))
        zorbel_run_state.cart_has_draw = 1;
    m->cycles_since_flip = 0;
    m->skipped_frame_cycles = 0;
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(ZORBEL_INITIAL_SLICE);

    int flattened = zorbel_flatten(text, flattened_code, sizeof flattened_code);
    if (flattened == ZORBEL_FLATTEN_TOO_LONG)
        print_assembly_overflow();
    if (flattened != ZORBEL_FLATTEN_OK)
        return 0;

    int overhead = 0;
    if (!command) {
        int length = (int)strlen(flattened_code);
        if (length > ZORBEL_CODE_CHAR_LIMIT) {
            report_over_limit("program exceeds char limit", length, ZORBEL_CODE_CHAR_LIMIT,
                              "chars");
            return 0;
        }
        int tokens = count_tokens(flattened_code);
        if (tokens > ZORBEL_TOKEN_LIMIT) {
            report_over_limit("program too large", tokens, ZORBEL_TOKEN_LIMIT, "tokens");
            return 0;
        }
        overhead = 12 * tokens;
        set_lua_thread(0);
    } else {
        set_lua_thread(1);
    }
    if (!L0)
        return 0;

    lua_reset_call_state_zorbel(L0);
    code_reset();
    code_append(zorbel_header_script);
    for (const char *const *id = nd_compatible_ids; *id; id++)
        if (strcmp(m->cart_id, *id) == 0)
            code_append(" nd=0 ");

    if (zorbel_preprocess(flattened_code, preprocessed_code, sizeof preprocessed_code) ||
        !code_append(preprocessed_code)) {
        print_assembly_overflow();
        return 0;
    }
    if (short_command_program(text, lua_code_buffer, sizeof lua_code_buffer))
        code_length = strlen(lua_code_buffer);
    if (strcmp(text, "s") == 0) {
        code_reset();
        code_append("browse()");
    }
    if (strncmp(text, "config", 6) == 0 && (text[6] == ' ' || text[6] == 0)) {
        run_config(text[6] ? text + 7 : "");
        code_reset();
    }
    if (!code_append(command ? zorbel_command_suffix : zorbel_mainloop_script)) {
        print_assembly_overflow();
        return 0;
    }

    m->compiling = 1;
    int status = luaL_loadstring(L0, lua_code_buffer);
    m->compiling = 0;
    m->token_overhead = overhead;
    if (status == LUA_ERRMEM) {
        zorbel_out_of_memory();
        return 0;
    }
    if (status != LUA_OK) {
        report_syntax_error(text, command);
        // only the message: the cart state's stack also anchors the command
        // thread, which a collection would otherwise free under L0_command
        lua_pop(L0, 1);
        return 0;
    }
    block_buttons();
    m->buttons_read_flag = 0;
    if (m->pending_action == ZORBEL_PENDING_RUN)
        reset_runtime_state();
    m->cart_runs = command ? 0 : 1;
    m->mode = ZORBEL_MODE_RUNNING;
    return 1;
}

// A cart that did not start in the new script state leaves nothing to call:
// a machine left running from the previous cart would call the empty state
// and report a second, misleading error under the first, and one still
// booting would wait for ever with the buttons doing nothing. Stopped, it
// shows the error with the bar, and the next press ends the player as after
// any error.
static void stop_unstarted_machine()
{
    if (pstate->mode != ZORBEL_MODE_STOPPED)
        suspend_program();
}

void run_cart()
{
    zorbel_machine *m = pstate;
    // Every way to the next run passes here, and the run forgets the cart
    // data id: what the cart wrote since the last timed save goes now.
    if (m->cart_data_dirty)
        zorbel_hook.cart.save_cart_data();
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || !cart->code)
        return;
    if (merge_code_from_tabs()) {
        // more than the cart's code holds: report the length the tabs have
        int length = zorbel_join_code_tabs(flattened_code, sizeof flattened_code) == 0
                         ? (int)strlen(flattened_code)
                         : (int)sizeof flattened_code;
        report_over_limit("program exceeds char limit", length, ZORBEL_CODE_CHAR_LIMIT, "chars");
        return;
    }
    snprintf(m->param_string, sizeof m->param_string, "%s", m->pending_param_string);
    m->pending_param_string[0] = 0;
    m->cart_id[0] = 0;
    m->relative_cart_path[0] = 0;
    size_t root = strlen(m->root_path);
    if (root && strncmp(m->cart_path, m->root_path, root) == 0)
        snprintf(m->relative_cart_path, sizeof m->relative_cart_path, "%s", m->cart_path + root);
    zorbel_cart_id_from_path(m->cart_path, m->cart_id, sizeof m->cart_id);
    if (zorbel_app_ref.extpal_glitch_end)
        *zorbel_app_ref.extpal_glitch_end = 0;
    m->last_reload_file[0] = 0;

    if (reset_lua_machine()) {
        zorbel_report_line("out of memory", ZORBEL_PRINT_ERROR);
        stop_unstarted_machine();
        return;
    }
    zorbel_reload(m, m->live_cart, 0, 0, ZORBEL_CART_MEM_SIZE);
    m->cartdata_id[0] = 0;
    memset(m->menu_labels, 0, sizeof m->menu_labels);
    memset(m->menu_selected, 0, sizeof m->menu_selected);
    // A menu left open by the last program lists that program's rows: the
    // new one starts with the menu closed, as if it had been closed there.
    if (*zorbel_app_ref.paused_menu_state != ZORBEL_MENU_CLOSED) {
        m->devkit_key_count = 0;
        *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_CLOSED;
    }
    zorbel_srand((uint32_t)time(nullptr) + (uint32_t)vemo_get_time());

    int started = run_program(cart->code, 0);
    if (!started)
        stop_unstarted_machine();

    zorbel_hook.sound.stop_all_sound();
    for (int i = 0; i < ZORBEL_REG_SOUND_SIZE; i++)
        zorbel_poke(m, m->live_cart, ZORBEL_REG_SOUND + i, 0);
    m->fps = m->target_fps = 30;
    block_buttons();
    m->run_cart_hash[0] = 0;
    zorbel_hook.cart.cart_hash(cart, m->run_cart_hash);
    zorbel_run_state.stop_at_flip = 0;
    m->reload_count = 0;
    zorbel_run_state.program_resumable = started;
    set_draw_display(0);
}
