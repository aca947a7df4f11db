#ifndef ZORBEL_RUN_H
#define ZORBEL_RUN_H

// Running a program in frame slices under the CPU budget: the slice, the
// budget's charging and refunds, the memory limit between slices, the
// adaptive frame rate and the resource history.

#include <cstdint>

struct lua_State;
struct vemo_bitmap;

#define ZORBEL_CYCLES_PER_SECOND 0x800000
#define ZORBEL_MEMORY_LIMIT      0x204000
#define ZORBEL_SLICE_REPEATS     1024
#define ZORBEL_HISTORY_RECORDS   64

// The cycle budget of one frame at a frame rate; a rate that is not a
// positive number of frames counts as 30.
int32_t zorbel_frame_budget(int fps);

void run_slice();
void run_slice_section();
// The end of a program that ran out of memory: a fresh script state in place
// of the old one, the program stopped, and "out of memory" on the console.
void zorbel_out_of_memory();
void spend_cpu(int n);
void refund_cpu(int n);
int64_t get_cpu_cycles_since_flip(int native);
int zorbel_register_cycles_spent_in_skipped_frames(int n);
int32_t cycles_2_frame_capacity(int64_t c);
void update_frame_rate();
void record_resource_data();
void draw_resource_data(vemo_bitmap *bitmap);
void draw_cpu_spinner(vemo_bitmap *bitmap);

// The run loop's fields of the player's record. The shell owns that record
// and keeps these in step; tests of the runtime alone use them as they are.
struct zorbel_run_app {
    int32_t cart_has_draw;
    int32_t program_resumable;
    int32_t stop_at_flip;
    int32_t flipped;
    int32_t draw_time;
    int32_t frame_accumulator;
    int32_t host_framerate_control;
    int32_t resource_history[ZORBEL_HISTORY_RECORDS][8];
    int32_t resource_index;
    // The camera when the program stopped, for continue_program.
    int32_t cam_x0, cam_y0;
    // The cart line of the last error, for the code editor.
    int32_t error_line;
};

extern zorbel_run_app zorbel_run_state;

// Main-loop handlers registered as globals.
int zb_set_fps(lua_State *L);
int zb_set_mainloop_exists(lua_State *L);
int zb_update_frame_rate(lua_State *L);
int zb_mark_cpu(lua_State *L);
int zb_refund_cpu(lua_State *L);
int zb__yielded_to_escape_slice(lua_State *L);
int zb_holdframe(lua_State *L);
int zb_flip(lua_State *L);
int zb_coresume(lua_State *L);
int zb_yield(lua_State *L);

#endif
