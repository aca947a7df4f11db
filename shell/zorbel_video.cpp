#include "zorbel_video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <gif_lib.h>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_app.h"
#include "zorbel_bundle.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_screen.h"
#include "zorbel_screenshot.h"
#include "zorbel_shell_hooks.h"

#define BASE_NAME_SIZE 1024
#define SMALL_COLOURS  18
#define ALL_COLOURS    256
#define FRAME_DELAY    3 // hundredths of a second
#define MAX_NAME_TRIES 100000

vemo_bitmap *video_clip[ZORBEL_VIDEO_MAX_FRAMES];
int video_clip_index;
int video_recorded_inited;
static char gofnb_buf[BASE_NAME_SIZE];

int zorbel_video_ring_size()
{
    if (app.record_full_length)
        return ZORBEL_VIDEO_MAX_FRAMES;
    int n = app.gif_len * ZORBEL_VIDEO_FPS;
    return n < 0 ? 0 : n > ZORBEL_VIDEO_MAX_FRAMES ? ZORBEL_VIDEO_MAX_FRAMES : n;
}

void record_video_frame(vemo_bitmap *frame)
{
    if (!video_recorded_inited) {
        memset(video_clip, 0, sizeof video_clip);
        video_recorded_inited = 1;
    }
    int n = zorbel_video_ring_size();
    if (n == 0 || !frame)
        return;
    // a ring made shorter since the last frame keeps its newest frames
    if (video_clip_index > n - 1) {
        int drop = video_clip_index - (n - 1);
        for (int i = 0; i < n - 1; i++) {
            vemo_bitmap *t = video_clip[i];
            video_clip[i] = video_clip[i + drop];
            video_clip[i + drop] = t;
        }
        video_clip_index = n - 1;
    }
    // Each slot is made when the ring first reaches it: every slot before the
    // index holds a frame, and a short run never pays for the whole ring.
    vemo_bitmap *&slot = video_clip[video_clip_index];
    if (!slot && !(slot = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8)))
        return;
    vemo_blit(frame, slot, 0, 0, 0, 0, ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT);
    if (vemo_get_time() < app.extpal_glitch_end)
        draw_extpal_glitch(slot);
    if (video_clip_index < n - 1) {
        video_clip_index++;
        return;
    }
    vemo_bitmap *oldest = video_clip[0];
    memmove(&video_clip[0], &video_clip[1], (size_t)(n - 1) * sizeof video_clip[0]);
    video_clip[n - 1] = oldest;
}

void reset_video()
{
    video_clip_index = 0;
}

int get_current_gif_len()
{
    return video_clip_index / ZORBEL_VIDEO_FPS;
}

const char *get_output_file_name_base()
{
    const char *title = get_embedded_cart_title();
    snprintf(gofnb_buf, sizeof gofnb_buf, "%s", title && title[0] ? title : "ZORBEL");
    return gofnb_buf;
}

// ---- GIF output

// giflib's writer: every write is taken, and a failure is remembered so the
// save can refuse the file at the end.
struct gif_sink {
    vemo_save_file save;
    int failed;
};

static int write_to_sink(GifFileType *gif, const GifByteType *bytes, int n)
{
    auto *sink = (gif_sink *)gif->UserData;
    if (n > 0 && vemo_fwrite(bytes, 1, n, sink->save.stream) != n)
        sink->failed = 1;
    return n;
}

static int colour_count()
{
    for (int i = 0; i < video_clip_index; i++) {
        const vemo_bitmap *f = video_clip[i];
        for (int k = 0; k < ZORBEL_SCREEN_WIDTH * ZORBEL_SCREEN_HEIGHT; k++)
            if (f->pixels[k] > 15)
                return ALL_COLOURS;
    }
    return SMALL_COLOURS;
}

static ColorMapObject *make_colour_map(int count)
{
    ColorMapObject *map = GifMakeMapObject(1 << GifBitSize(count), nullptr);
    if (!map)
        return nullptr;
    for (int i = 0; i < map->ColorCount; i++) {
        GifColorType c = {0, 0, 0};
        if (i < count && vemo_palette) {
            c.Red = vemo_palette->colour[i].r;
            c.Green = vemo_palette->colour[i].g;
            c.Blue = vemo_palette->colour[i].b;
        }
        map->Colors[i] = c;
    }
    return map;
}

// One extension: its leader, its data block and its trailer.
static int put_extension(GifFileType *gif, int function, int n, const void *bytes)
{
    return EGifPutExtensionLeader(gif, function) == GIF_ERROR ||
           EGifPutExtensionBlock(gif, n, bytes) == GIF_ERROR ||
           EGifPutExtensionTrailer(gif) == GIF_ERROR;
}

// The first frame loops the animation for ever; every frame waits 3/100 s
// and treats index 17 as transparent.
static int put_extensions(GifFileType *gif, int first)
{
    static const GifByteType netscape[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[3] = {1, 0, 0};
    static const GifByteType control[4] = {1, FRAME_DELAY, 0, ZORBEL_GIF_TRANSPARENT};
    if (first && (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                  EGifPutExtensionBlock(gif, 11, netscape) == GIF_ERROR ||
                  EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
                  EGifPutExtensionTrailer(gif) == GIF_ERROR))
        return 1;
    return put_extension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
}

// One frame, scaled, with every pixel whose source pixel is unchanged since
// the previous frame made transparent. Frames are written one row at a time
// as they are made, so a long ring at a large scale never sits in memory
// whole.
static int put_frame(GifFileType *gif, int i, int count, int scale, ColorMapObject *map,
                     vemo_bitmap *scaled, GifPixelType *row)
{
    int size = ZORBEL_SCREEN_WIDTH * scale;
    if (put_extensions(gif, i == 0))
        return 1;
    // giflib keeps a copy of a frame's map until the next frame replaces it,
    // and loses it when the next frame has none
    if (i > 0 && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, 0, 0, size, size, false, i == 0 ? map : nullptr) == GIF_ERROR)
        return 1;
    vemo_stretch_blit(video_clip[i], scaled, 0, 0, size, size, 0);
    const vemo_bitmap *now = video_clip[i];
    const vemo_bitmap *before = i > 0 ? video_clip[i - 1] : nullptr;
    for (int y = 0; y < size; y++) {
        const uint8_t *src = scaled->rows[y];
        const uint8_t *a = now->rows[y / scale];
        const uint8_t *b = before ? before->rows[y / scale] : nullptr;
        for (int x = 0; x < size; x++)
            row[x] = b && a[x / scale] == b[x / scale] ? ZORBEL_GIF_TRANSPARENT
                                                       : (GifPixelType)(src[x] % count);
        if (EGifPutLine(gif, row, size) == GIF_ERROR)
            return 1;
    }
    return 0;
}

// Told on standard error and in the log; the caller shows the status
// message.
static int gif_failed(const char *path, const char *reason)
{
    vemo_report_save_failure(path, reason);
    return ZORBEL_GIF_FAILED;
}

int save_gif()
{
    if (video_clip_index == 0)
        return ZORBEL_GIF_NOTHING;
    gif_sink sink = {};
    zorbel_desktop_series series = {get_output_file_name_base(), "gif", 0};
    if (zorbel_begin_desktop_save(&sink.save, &series, MAX_NAME_TRIES))
        return ZORBEL_GIF_FAILED;
    const char *path = sink.save.path;
    int error = 0;
    GifFileType *gif = EGifOpen(&sink, write_to_sink, &error);
    if (!gif) {
        vemo_end_save(&sink.save, 0);
        return gif_failed(path, GifErrorString(error));
    }
    EGifSetGifVersion(gif, true);

    int scale = app.gif_scale < 1 ? 1 : app.gif_scale;
    int size = ZORBEL_SCREEN_WIDTH * scale;
    int count = colour_count();
    ColorMapObject *map = make_colour_map(count);
    vemo_bitmap *scaled = vemo_create_bitmap(size, size, 8);
    auto *row = (GifPixelType *)malloc((size_t)size);
    // giflib keeps its own copy of the screen's map
    int failed =
        !map || !scaled || !row || EGifPutScreenDesc(gif, size, size, count, 0, map) == GIF_ERROR;
    for (int i = 0; i < video_clip_index && !failed; i++)
        failed = put_frame(gif, i, count, scale, map, scaled, row);
    free(row);
    vemo_destroy_bitmap(scaled);
    GifFreeMapObject(map);
    failed |= EGifCloseFile(gif, &error) == GIF_ERROR;
    int ok = !failed && !sink.failed;
    if (vemo_end_save(&sink.save, ok) == 0 && ok) {
        // the name it got: another player may have taken the first free
        // one while this was written
        vemo_debugf("saving video to: %s\n", path);
        return ZORBEL_GIF_SAVED;
    }
    // A write that failed is the save's own reason; else giflib's.
    return gif_failed(path, sink.failed || !failed ? nullptr : GifErrorString(error));
}

int set_cart_label()
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    vemo_bitmap *label = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    if (!cart || !label) {
        vemo_destroy_bitmap(label);
        return ZORBEL_HOOK_FAILED;
    }
    vemo_blit(pstate->composed_screen, label, 0, 0, 0, 0, ZORBEL_SCREEN_WIDTH,
              ZORBEL_SCREEN_HEIGHT);
    vemo_destroy_bitmap(cart->label);
    cart->label = label;
    return ZORBEL_HOOK_DONE;
}
