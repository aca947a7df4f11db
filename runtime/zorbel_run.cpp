/*
 * Runs the cart's script state one frame slice at a time and keeps its accounts. run_slice sets
 * the cycle budget from the current fps, then repeats a pass that collects garbage, enforces the
 * memory limit and resumes the running coroutine until it yields or stops. The script API entry
 * points mark CPU times, charge or refund cycles and flip frames; each flip writes records into a
 * ring of resource history. update_frame_rate reads those marks to lower or restore the running
 * fps, and the two draw functions render that history and a busy spinner over the screen.
 */
#include "zorbel_run.h"

#include <cstdio>
#include <cstring>

#include "lbudget.h"
#include "ldo.h"
#include "lgc.h"
#include "lua.h"
#include "lualib.h"
#include "zb_args.h"
#include "lvm.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_math.h"
#include "vemo_video.h"
#include "zorbel_buttons.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_errors.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_serial.h"

zorbel_run_app zorbel_run_state;

// Cycles one frame may spend; a rate of zero or less falls back to the fixed initial slice.
int32_t zorbel_frame_budget(int fps)
{
    if (fps <= 0)
        return 0x44444;
    return ZORBEL_CYCLES_PER_SECOND / fps;
}

static lua_State *cart_state()
{
    return L0_cart;
}

// Both terms count against the script memory limit.
static int32_t memory_in_use()
{
    return pstate->script_memory + pstate->token_overhead;
}

void zorbel_out_of_memory()
{
    reset_lua_machine();
    suspend_program();
    zorbel_report_line("out of memory", ZORBEL_PRINT_ERROR);
}

// Adapter for luaD_rawrunprotected, which passes only a void pointer, so the emergency flag
// travels by address.
static void full_collection(lua_State *L, void *emergency)
{
    luaC_fullgc(L, *(int *)emergency);
}

// A full collection that no error escapes: 1 when it ran to its end. It has
// no caller in the engine to throw to between slices.
static int collect(lua_State *L, int emergency)
{
    return luaD_rawrunprotected(L, full_collection, &emergency) == LUA_OK;
}

// Collects until the script memory is within the limit; 0 when it is not
// and the script state had to be replaced.
static int enforce_memory_limit(lua_State *L)
{
    zorbel_machine *m = pstate;
    if (memory_in_use() <= ZORBEL_MEMORY_LIMIT)
        return 1;
    int collected = collect(L, 0);
    if (collected && memory_in_use() > ZORBEL_MEMORY_LIMIT) {
        int32_t before = memory_in_use();
        if (lua_gc(L, LUA_GCISRUNNING, 0))
            collected = collect(L, 1);
        else
            vemo_debug("gc not running; could not perform emergency collection\n");
        vemo_debugf("gc hard collect: %d -> %d (overhead:%d)\n", before, memory_in_use(),
                    m->token_overhead);
    }
    if (collected && memory_in_use() <= ZORBEL_MEMORY_LIMIT)
        return 1;
    zorbel_out_of_memory();
    return 0;
}

// Saves at most once a second: a dirty cart waits until more than 1000 ms have passed since the
// last save.
static void autosave_cart_data()
{
    zorbel_machine *m = pstate;
    if (!m->cart_data_dirty)
        return;
    int now = vemo_get_time();
    if (now - m->cart_data_saved_ms <= 1000)
        return;
    zorbel_hook.cart.save_cart_data();
    m->cart_data_saved_ms = now;
}

// One pass of the slice: collection, the memory limit, one resume.
static void slice_pass()
{
    zorbel_machine *m = pstate;
    m->slice_count++;
    // Cleared before any early return, so run_slice stops repeating unless the resume sets it
    // again.
    m->escape_slice = 0;
    lua_State *L = cart_state();
    if (!L)
        return;
    // The collector runs only here, inside protected collections, and is stopped again before the
    // resume, so no collection starts while the script runs.
    lua_gc(L, LUA_GCRESTART, 0);
    if (lua_gc(L, LUA_GCISRUNNING, 0) && !collect(L, 0)) {
        zorbel_out_of_memory();
        return;
    }
    if (lua_gc(L, LUA_GCISRUNNING, 0) && !enforce_memory_limit(L))
        return;
    lua_gc(cart_state(), LUA_GCSTOP, 0);
    // Nothing is resumed while another view is shown, the machine is not running or there is no
    // coroutine to resume.
    if (m->mode != ZORBEL_MODE_RUNNING || m->view != 0 || !L0)
        return;

    lua_cpu_prepare_for_resume();
    lua_State *running = L0;
    int status = lua_resume(running, nullptr, 0);
    // The coroutine returned: the program has finished. If it was the cart's own state, it cannot
    // be resumed later.
    if (status == LUA_OK) {
        suspend_program();
        if (running == L0_cart)
            zorbel_run_state.program_resumable = 0;
    } else if (status != LUA_YIELD) {
        // A memory error records no line: the one kept is an older error's.
        if (status == LUA_ERRMEM)
            zorbel_runtime_line = 0;
        if (m->reset_glitch_frames <= 0) {
            suspend_program();
            report_runtime_error();
        }
        // Emptied so the failed coroutine's error value and stack are not left behind.
        lua_settop(running, 0);
        // A memory error can strike anywhere, leaving the state as full as
        // it was: it goes the way of the memory limit. During the reset
        // glitch it is dropped like any error, and the restart replaces the
        // state.
        if (status == LUA_ERRMEM && m->reset_glitch_frames <= 0)
            zorbel_out_of_memory();
    }
    autosave_cart_data();
}

void run_slice_section()
{
    slice_pass();
}

void run_slice()
{
    zorbel_machine *m = pstate;
    lua_set_cpu_cycles_slice_max(zorbel_frame_budget(m->fps));
    lua_cpu_prepare_for_slice();
    // At most ZORBEL_SLICE_REPEATS passes share the budget set above; a pass that does not set
    // escape_slice ends the slice.
    for (int pass = 0; pass < ZORBEL_SLICE_REPEATS; pass++) {
        slice_pass();
        if (!m->escape_slice)
            break;
    }
}

// Charges are doubled, and a charge of zero still costs 2 cycles; for example spend_cpu(5) adds 10
// both to the flip counter and to the interpreter's counter. Negative charges are ignored.
void spend_cpu(int n)
{
    if (n < 0)
        return;
    if (n < 1)
        n = 1;
    // a charge past a whole second's budget ends the slice as surely
    if (n > ZORBEL_CYCLES_PER_SECOND)
        n = ZORBEL_CYCLES_PER_SECOND;
    pstate->cycles_since_flip += 2 * n;
    lua_add_cpu_cycles(2 * n);
}

// Unlike spend_cpu, a negative n is applied, lowering the interpreter's count, and the flip
// counter is left unchanged.
void refund_cpu(int n)
{
    if (n > ZORBEL_CYCLES_PER_SECOND)
        n = ZORBEL_CYCLES_PER_SECOND;
    if (n < -ZORBEL_CYCLES_PER_SECOND)
        n = -ZORBEL_CYCLES_PER_SECOND;
    lua_add_cpu_cycles(2 * n);
}

// The native count holds only what spend_cpu charged since the last flip; otherwise the
// interpreter's own counter is returned.
int64_t get_cpu_cycles_since_flip(int native)
{
    return native ? pstate->cycles_since_flip : lua_get_cpu_cycles();
}

// Negative values pass through without being added; the running total saturates at 0x8840000.
int zorbel_register_cycles_spent_in_skipped_frames(int n)
{
    if (n < 0)
        return n;
    int64_t sum = (int64_t)pstate->skipped_frame_cycles + n;
    if (sum > 0x8840000)
        sum = 0x8840000;
    pstate->skipped_frame_cycles = (int32_t)sum;
    return (int)sum;
}

// A count as a fixed-point fraction of one frame at the target rate: exactly one frame's budget
// gives VEMO_FIX_ONE, half of it gives half of that.
int32_t cycles_2_frame_capacity(int64_t c)
{
    return (int32_t)(c * VEMO_FIX_ONE / zorbel_frame_budget(pstate->target_fps));
}

// The mask needs ZORBEL_HISTORY_RECORDS to be a power of two.
static int32_t *current_record()
{
    return zorbel_run_state
        .resource_history[zorbel_run_state.resource_index & (ZORBEL_HISTORY_RECORDS - 1)];
}

void update_frame_rate()
{
    zorbel_machine *m = pstate;
    int count = 0, sum = 0;
    // Shifts the 30 host fps samples left and appends the newest; zero entries are left out of the
    // average, so samples 60, 60 and 28 zeros average 60.
    for (int i = 0; i < 29; i++)
        m->host_fps_history[i] = m->host_fps_history[i + 1];
    m->host_fps_history[29] = vemo_get_fps();
    for (int v : m->host_fps_history)
        if (v) {
            sum += v;
            count++;
        }
    int average = sum / (count ? count : 1);

    int32_t load;
    // The load is the larger of this and the previous span between marks 0 and 2, so one light
    // frame does not hide a heavy one; marks out of order count as 0x100000.
    if (m->cpu_marks[2] > m->cpu_marks[0]) {
        int32_t fresh = cycles_2_frame_capacity((int64_t)m->cpu_marks[2] - m->cpu_marks[0]);
        m->frame_load_previous = m->frame_load_last;
        m->frame_load_last = fresh;
        load = m->frame_load_previous && m->frame_load_previous > fresh ? m->frame_load_previous
                                                                        : fresh;
    } else {
        load = 0x100000;
    }
    if (m->time_marks[2] < m->time_marks[0])
        return;

    // The framework knows whether the window has the user's attention.
    int active = vemo_is_app_active();
    int slack = 0;
    if (zorbel_run_state.host_framerate_control == 1) {
        slack = (active ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms) +
                m->frame_rate_level + (m->time_marks[2] - m->time_marks[0]);
        if (zorbel_run_state.draw_time >= 0)
            slack += zorbel_run_state.draw_time;
    } else {
        // Without host rate control the average is forced high, so only slack and load decide
        // whether the rate goes back up.
        average = 10000;
    }

    int32_t *record = current_record();
    // A frame that flipped more than once at full rate halves the rate.
    if (zorbel_run_state.flipped && m->fps == m->target_fps) {
        m->fps /= 2;
        record[7] = 9;
        zorbel_run_state.flipped = 0;
        return;
    }
    zorbel_run_state.flipped = 0;
    if (m->fps == 60 && average <= 59 && m->target_fps == 60) {
        m->fps = 30;
        record[7] = 8;
        int now = vemo_get_time();
        // A second drop within 2000 ms while the window is active raises frame_rate_level: 0
        // becomes 1 up to 4 becomes 5, and anything above 3 becomes 5.
        if (active && now - m->last_rate_drop_ms < 2000) {
            record[7] = 10;
            m->frame_rate_level = m->frame_rate_level > 3 ? 5 : m->frame_rate_level + 1;
        }
        m->last_rate_drop_ms = now;
        return;
    }
    if (m->fps >= m->target_fps)
        return;
    // The rate stays low while the host is too slow or, above 30 fps, the slack passes 16; the
    // rate is restored only once the load is also under 0xfc00.
    if (average < m->target_fps || (m->target_fps != 30 && slack > 16)) {
        if (load < 0xf800)
            record[7] = 2;
        return;
    }
    if (load < 0xfc00) {
        m->fps = m->target_fps;
        record[7] = 11;
    }
}

void record_resource_data()
{
    zorbel_machine *m = pstate;
    int32_t *record = current_record();
    int64_t memory = memory_in_use();
    if (memory > 0x200000)
        memory = 0x200000;
    if (memory < 0)
        memory = 0;
    // Memory is clamped to 0..0x200000 first, so times 64 it fits in 32 bits.
    record[0] = (int32_t)(memory * 64);
    record[1] = cycles_2_frame_capacity(lua_get_cpu_cycles());
    record[2] = cycles_2_frame_capacity(m->cycles_since_flip);
    // Also the colour the load graph plots this record with.
    record[3] = zorbel_run_state.flipped ? 7 : m->fps < m->target_fps ? 14 : 6;
    record[5] = zorbel_run_state.frame_accumulator;
    record[6] = vemo_get_fps();
    zorbel_run_state.resource_index =
        (zorbel_run_state.resource_index + 1) & (ZORBEL_HISTORY_RECORDS - 1);
    // The next record starts empty; update_frame_rate writes its entry 7 into it before the next
    // flip records it.
    memset(current_record(), 0, sizeof zorbel_run_state.resource_history[0]);
}

int zb_set_fps(lua_State *L)
{
    int fps = zb_arg_int(L, 1);
    // only the rates the budget and the shell's pacing know
    if (fps == 15 || fps == 30 || fps == 60)
        pstate->fps = pstate->target_fps = fps;
    return 0;
}

int zb_set_mainloop_exists(lua_State *L)
{
    pstate->mainloop_kind = zb_arg_int(L, 1);
    return 0;
}

int zb_update_frame_rate(lua_State *L)
{
    (void)L;
    update_frame_rate();
    return 0;
}

int zb_mark_cpu(lua_State *L)
{
    int i = zb_arg_int(L, 1);
    // Out-of-range indexes are clamped: 5 marks 2, -1 marks 0.
    i = i < 0 ? 0 : i > 2 ? 2 : i;
    pstate->cpu_marks[i] = (int32_t)lua_get_cpu_cycles();
    pstate->time_marks[i] = vemo_get_time();
    return 0;
}

int zb_refund_cpu(lua_State *L)
{
    if (pstate->refund_allowed)
        refund_cpu(zb_arg_int(L, 1));
    return 0;
}

int zb__yielded_to_escape_slice(lua_State *L)
{
    // A number sets the escape flag, a thread asks about that coroutine, and no arguments reads
    // the flag.
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER) {
        lua_set_cpu_superyielded_coresume(zb_arg_int(L, 1));
        return 0;
    }
    // The header's coresume asks about the coroutine it resumed: the mark is
    // kept per coroutine, so a yield of its own is never taken for a stop.
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TTHREAD) {
        lua_pushboolean(L, lua_cpu_interrupted(lua_tothread(L, 1)));
        return 1;
    }
    lua_pushboolean(L, lua_get_cpu_superyielded_coresume());
    return 1;
}

int zb_holdframe(lua_State *L)
{
    (void)L;
    pstate->holdframe = 1;
    pstate->holdframe_used = 1;
    return 0;
}

int zb_flip(lua_State *L)
{
    (void)L;
    zorbel_machine *m = pstate;
    // One record per 60th of a second whatever the rate: 3 at 15 fps, 2 at 30 and 1 at 60.
    int records = m->fps == 15 ? 3 : m->fps == 30 ? 2 : 1;
    for (int i = 0; i < records; i++)
        record_resource_data();
    zorbel_hook.player.pause_menu_update();
    read_buttons();
    m->holdframe = 0;
    serial_end_frame();
    lua_reset_cpu_cycles();
    m->cycles_since_flip = 0;
    if (zorbel_run_state.stop_at_flip) {
        m->draw_state.cursor_x = m->draw_state.cursor_y = 0;
        m->pending_action = ZORBEL_PENDING_STOP;
    }
    // Ends the current resume so slice_pass returns for this frame.
    lua_cpu_superyield();
    return 0;
}

int zb_coresume(lua_State *L)
{
    return luaB_coresume(L);
}

int zb_yield(lua_State *L)
{
    return luaB_yield(L);
}

static void plot(vemo_bitmap *bitmap, int x, int y, int colour)
{
    vemo_putpixel(bitmap, x, y, colour);
}

void draw_resource_data(vemo_bitmap *bitmap)
{
    zorbel_machine *m = pstate;
    if (!bitmap || m->mode != ZORBEL_MODE_RUNNING || m->cart_runs != 1)
        return;
    draw_tinted_rect_adaptive(bitmap, 60, 4, 123, 26, 0);
    vemo_set_clip(bitmap, 60, 4, 124, 27);
    int64_t load_sum = 0;
    // Columns run from the current record at resource_index, which is still being filled, through
    // the oldest completed one to the newest, one pixel per record from x = 60.
    for (int k = 0; k < ZORBEL_HISTORY_RECORDS; k++) {
        const int32_t *record =
            zorbel_run_state.resource_history[(zorbel_run_state.resource_index + k) &
                                              (ZORBEL_HISTORY_RECORDS - 1)];
        int x = 60 + k;
        plot(bitmap, x, 19 - record[4], 2);
        // Clamped to 0..0x17fff, then mapped onto the rows: 0x10000 gives 174762 >> 14 = 10, so y
        // = 9; the clamp keeps y at 4 or below the top.
        int32_t load = record[1] < 0 ? 0 : record[1] > 0x17fff ? 0x17fff : record[1];
        plot(bitmap, x, 19 - (int)((int64_t)load * 16 / 6 >> 14), record[3] ? record[3] : 1);
        // The current column is skipped for the frame accumulator; values over 0x1ffff are drawn
        // in colour 8.
        if (k >= 1)
            plot(bitmap, x, 2 + record[5] / 32768, record[5] > 0x1ffff ? 8 : 2);
        load_sum += record[1];
    }
    const int32_t *newest =
        zorbel_run_state
            .resource_history[(zorbel_run_state.resource_index - 1) & (ZORBEL_HISTORY_RECORDS - 1)];
    char caption[64];
    // With left shift held the caption shows the host fps; otherwise it shows the newest load in
    // frames and the history's load sum scaled down by 1 << 22.
    if (vemo_get_key_state(VEMO_SCANCODE_LSHIFT))
        snprintf(caption, sizeof caption, "%d/%d %3.1f fps", m->fps, m->target_fps,
                 (double)newest[6]);
    else
        snprintf(caption, sizeof caption, "%d/%d %1.2f %1.2f", m->fps, m->target_fps,
                 (double)newest[1] / VEMO_FIX_ONE, (double)load_sum / (1 << 22));
    if (m->font_pod)
        zorbel_draw_text_ex(bitmap, caption, strlen(caption), m->font_pod, 63, 20, 0,
                            m->fps < m->target_fps ? 8 : 13);
    vemo_reset_clip(bitmap);
    vemo_rect(bitmap, 59, 3, 124, 27, 0);
}

static void spinner_cell(vemo_bitmap *bitmap, int x, int y, int colour)
{
    vemo_rectfill(bitmap, x, y, x + 2, y + 2, 0);
    vemo_putpixel(bitmap, x + 1, y + 1, colour);
}

void draw_cpu_spinner(vemo_bitmap *bitmap)
{
    zorbel_machine *m = pstate;
    // Shown only after 239 ticks, while a cart with a draw function runs, and only when this slice
    // has used at least 0x780000 of frame capacity.
    if (!bitmap || !zorbel_run_state.cart_has_draw || m->time_ticks <= 239 ||
        m->mode != ZORBEL_MODE_RUNNING || m->cart_runs != 1 ||
        cycles_2_frame_capacity(lua_get_cpu_cycles()) < 0x780000)
        return;
    // The pattern changes every 120 ms; each column's counters advance by their step times t from
    // one row to the next, and the modular tests pick which of the nine 3 by 3 cells light.
    int64_t t = vemo_get_time() / 120;
    int64_t sparkle[3] = {41205 * t + 103, 43215 * t + 103, 45225 * t + 103};
    int64_t steady[3] = {16 * t + 103, 24 * t + 103, 32 * t + 103};
    const int64_t sparkle_step[3] = {82, 86, 90}, steady_step[3] = {8, 12, 16};
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            int x = 3 + 2 * col, y = 3 + 2 * row;
            if (((sparkle[col] % 4701) % 97) & 4)
                spinner_cell(bitmap, x, y, vemo_random(2) ? 14 : 12);
            if (((steady[col] % 4701) % 101) & 8)
                spinner_cell(bitmap, x, y, 7);
        }
        for (int col = 0; col < 3; col++) {
            sparkle[col] += sparkle_step[col] * t;
            steady[col] += steady_step[col] * t;
        }
    }
}
