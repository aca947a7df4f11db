#include "vemo_podfile.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_config.h"
#include "vemo_anim.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_model.h"
#include "vemo_model_chunk.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_reader.h"
#include "vemo_save_file.h"
#include "vemo_sound.h"
#include "vemo_stream.h"
#include "vemo_synth_chunk.h"
#include "vemo_voxmap.h"

#define PALETTE_BYTES 768
#define BITMAP_HEADER 20
#define SOUND_HEADER  24
#define POD_RESERVED  28
// No LZ4 block decodes to more than about 255 times its own length: a record
// that claims more is damaged, and nothing is allocated for it.
#define LZ4_MAX_RATIO 255

static vemo_load_item_func load_item_hook;
static vemo_save_item_func save_item_hook;
static vemo_synth_make_func synth_make;
static vemo_synth_describe_func synth_describe;

void vemo_set_synth_chunk_funcs(vemo_synth_make_func make, vemo_synth_describe_func describe)
{
    synth_make = make;
    synth_describe = describe;
}

void vemo_set_load_item_func(vemo_load_item_func func)
{
    load_item_hook = func;
}

void vemo_set_save_item_func(vemo_save_item_func func)
{
    save_item_hook = func;
}

// ---- Reading -------------------------------------------------------------

static void tag_text(uint32_t tag, char out[5])
{
    for (int i = 0; i < 4; i++) {
        char c = (char)(tag >> (8 * i));
        out[i] = (c >= 32 && c < 127) ? c : '?';
    }
    out[4] = 0;
}

// The length of the LZ4 record at the position, which must decode to exactly
// n bytes; -1 when it cannot. The position is left on the record.
static int32_t lz4_record_length(vemo_reader *r, int64_t n)
{
    int32_t packed = vemo_reader_peek_int32(r);
    if (r->why)
        return -1;
    if (packed <= 0 || packed > r->left - 4 || n > (int64_t)packed * LZ4_MAX_RATIO + 16) {
        vemo_reader_fail(r, "bad compressed length");
        return -1;
    }
    return packed;
}

static bool read_lz4(vemo_reader *r, void *dst, int64_t n, int32_t packed)
{
    if (!vemo_reader_take(r, 4 + (int64_t)packed))
        return false;
    if (vemo_fread_lz4(dst, (int)n, r->f) != n)
        return vemo_reader_fail(r, "compressed data does not decode");
    return true;
}

// An item joins its pod as soon as it exists, so damage found while it is
// being read destroys it with the pod. The slot is taken first: a pod that
// cannot grow leaves nothing to clean up.
static int take_slot(vemo_reader *r, vemo_pod *pod)
{
    int slot = cpod_get_free_item(pod);
    if (slot < 0)
        vemo_reader_fail(r, "no room for the item");
    return slot;
}

static void put_item(vemo_pod *pod, int slot, int type, void *item)
{
    pod->items[slot] = item;
    pod->types[slot] = type;
}

static bool read_bitmap(vemo_reader *r, vemo_pod *pod, bool compressed)
{
    int32_t w = vemo_reader_int32(r), h = vemo_reader_int32(r), bpp = vemo_reader_int32(r);
    int32_t extra = vemo_reader_int32(r);
    vemo_reader_int32(r); // reserved
    if (r->why)
        return false;
    if (w <= 0 || h <= 0 || (bpp != 8 && bpp != 32))
        return vemo_reader_fail(r, "bad bitmap shape");
    // Each factor is bounded before the next one, so no product overflows.
    int64_t pixels = (int64_t)w * h;
    if (pixels > VEMO_BLOCK_LIMIT)
        return vemo_reader_fail(r, "bitmap too large");
    int64_t bytes = pixels * (bpp / 8);
    if (bytes > VEMO_BLOCK_LIMIT)
        return vemo_reader_fail(r, "bitmap too large");
    int32_t packed = 0;
    if (compressed && (packed = lz4_record_length(r, bytes)) < 0)
        return false;
    if (!compressed && bytes > r->left)
        return vemo_reader_fail(r, "pixels run past the end of the data");
    int slot = take_slot(r, pod);
    vemo_bitmap *b = slot >= 0 ? vemo_create_bitmap(w, h, bpp) : nullptr;
    if (!b)
        return vemo_reader_fail(r, "bitmap cannot be made");
    put_item(pod, slot, VEMO_ITEM_BITMAP, b);
    b->extra = extra;
    return compressed ? read_lz4(r, b->pixels, bytes, packed)
                      : vemo_reader_bytes(r, b->pixels, bytes);
}

static bool read_palette(vemo_reader *r, vemo_pod *pod)
{
    if (r->left < PALETTE_BYTES)
        return vemo_reader_fail(r, "palette runs past the end of the data");
    int slot = take_slot(r, pod);
    vemo_rgb_palette *p = slot >= 0 ? vemo_create_palette() : nullptr;
    if (!p)
        return vemo_reader_fail(r, "palette cannot be made");
    put_item(pod, slot, VEMO_ITEM_PALETTE, p);
    return vemo_reader_bytes(r, p->colour, PALETTE_BYTES);
}

static bool read_sound(vemo_reader *r, vemo_pod *pod, int32_t size)
{
    int32_t length = vemo_reader_int32(r), bits = vemo_reader_int32(r);
    if (r->why)
        return false;
    int slot = take_slot(r, pod);
    if (slot < 0)
        return false;
    vemo_sound *s = nullptr;
    int64_t bytes = 0;
    if (length > 0 && (bits == 8 || bits == 16)) {
        bytes = (int64_t)length * (bits / 8);
        if (bytes + SOUND_HEADER - 8 > r->left)
            return vemo_reader_fail(r, "samples run past the end of the data");
        s = vemo_create_sound(length, bits);
    }
    if (!s) {
        // A sound of a kind that cannot be made is stepped over as its
        // writer sized it, and takes no slot.
        cpod_delete_item_soft(pod, slot);
        vemo_debug("vemo_load_pod_file: sound skipped\n");
        return vemo_reader_skip(r, (int64_t)size - 8);
    }
    put_item(pod, slot, VEMO_ITEM_SOUND, s);
    s->frequency = vemo_reader_int32(r);
    vemo_reader_int32(r); // channels: the mixer plays every sound as one channel
    vemo_reader_skip(r, 8);
    return vemo_reader_bytes(r, s->samples, bytes);
}

static bool read_file(vemo_reader *r, vemo_pod *pod, bool compressed)
{
    int32_t length = vemo_reader_int32(r);
    char name[VEMO_POD_FILE_NAME_SIZE];
    if (!vemo_reader_bytes(r, name, sizeof name))
        return false;
    name[sizeof name - 1] = 0;
    if (length < 0)
        return vemo_reader_fail(r, "negative file length");
    int32_t packed = 0;
    if (compressed && (packed = lz4_record_length(r, length)) < 0)
        return false;
    if (!compressed && length > r->left)
        return vemo_reader_fail(r, "file runs past the end of the data");
    int slot = take_slot(r, pod);
    vemo_stream *b = slot >= 0 ? vemo_create_buffer(length) : nullptr;
    if (!b)
        return vemo_reader_fail(r, "file cannot be made");
    put_item(pod, slot, VEMO_ITEM_STREAM, b);
    memcpy(b->name, name, sizeof name);
    if (!(compressed ? read_lz4(r, b->data, length, packed)
                     : vemo_reader_bytes(r, b->data, length)))
        return false;
    b->size = length;
    b->position = 0;
    return true;
}

// Like a bitmap, with depth: the voxels follow as one block.
static bool read_voxmap(vemo_reader *r, vemo_pod *pod, bool compressed)
{
    int32_t w = vemo_reader_int32(r), h = vemo_reader_int32(r), d = vemo_reader_int32(r);
    vemo_reader_skip(r, 8); // extra, reserved: the voxmap keeps neither
    if (r->why)
        return false;
    if (w <= 0 || h <= 0 || d <= 0)
        return vemo_reader_fail(r, "bad voxmap shape");
    // As for bitmaps: each factor bounded before the next.
    int64_t area = (int64_t)w * h;
    if (area > VEMO_BLOCK_LIMIT)
        return vemo_reader_fail(r, "voxmap too large");
    int64_t bytes = area * d;
    if (bytes > VEMO_BLOCK_LIMIT)
        return vemo_reader_fail(r, "voxmap too large");
    int32_t packed = 0;
    if (compressed && (packed = lz4_record_length(r, bytes)) < 0)
        return false;
    if (!compressed && bytes > r->left)
        return vemo_reader_fail(r, "voxels run past the end of the data");
    int slot = take_slot(r, pod);
    vemo_voxmap *v = slot >= 0 ? vemo_create_voxmap(w, h, d) : nullptr;
    if (!v)
        return vemo_reader_fail(r, "voxmap cannot be made");
    put_item(pod, slot, VEMO_ITEM_VOXMAP, v);
    return compressed ? read_lz4(r, v->voxels, bytes, packed)
                      : vemo_reader_bytes(r, v->voxels, bytes);
}

// The fields of a CSYN chunk, each count checked before it is used.
static bool read_synth_fields(vemo_reader *r, vemo_synth_chunk *c)
{
    memset(c, 0, sizeof *c);
    c->buffer_bytes = vemo_reader_int32(r);
    c->seed = vemo_reader_int32(r);
    int32_t format = vemo_reader_int32(r);
    vemo_reader_int32(r); // reserved
    c->node_count = vemo_reader_int32(r);
    if (r->why)
        return false;
    if (format == 0)
        c->buffer_bytes /= 2;
    if (c->buffer_bytes < 0 || (uint32_t)c->buffer_bytes > VEMO_BLOCK_LIMIT)
        return vemo_reader_fail(r, "bad buffer length");
    if (c->node_count < 0 || c->node_count > VEMO_SYNTH_NODES)
        return vemo_reader_fail(r, "bad node count");
    for (int32_t i = 0; i < c->node_count; i++) {
        vemo_synth_chunk_node *n = &c->nodes[i];
        for (int32_t &v : n->fields)
            v = vemo_reader_int32(r);
        n->data_length = vemo_reader_int32(r);
        if (r->why)
            return false;
        if (n->data_length < 0 || n->data_length > VEMO_SYNTH_NODE_DATA)
            return vemo_reader_fail(r, "bad node data length");
        vemo_reader_bytes(r, n->data, n->data_length);
        n->link_count = vemo_reader_int32(r);
        if (r->why)
            return false;
        if (n->link_count < 0 || n->link_count > VEMO_SYNTH_LINKS)
            return vemo_reader_fail(r, "bad connection count");
        for (int32_t k = 0; k < n->link_count; k++)
            for (int32_t &v : n->links[k])
                v = vemo_reader_int32(r);
        if (r->why)
            return false;
    }
    return true;
}

// Without the audio engine's conversions the chunk is only stepped over.
static bool read_synth(vemo_reader *r, vemo_pod *pod, bool *skipped)
{
    vemo_synth_chunk *c = (vemo_synth_chunk *)vemo_malloc(sizeof *c);
    if (!c)
        return vemo_reader_fail(r, "out of memory");
    bool ok = read_synth_fields(r, c);
    *skipped = ok && !synth_make;
    if (ok && synth_make) {
        int slot = take_slot(r, pod);
        void *synth = slot >= 0 ? synth_make(c) : nullptr;
        if (synth)
            put_item(pod, slot, VEMO_ITEM_SYNTH, synth);
        else
            ok = vemo_reader_fail(r, "synth cannot be made");
    }
    vemo_free(c);
    return ok;
}

// A model, material or animation, read by its own component within the
// bytes that are left.
static bool read_shape(vemo_reader *r, vemo_pod *pod, int type)
{
    int slot = take_slot(r, pod);
    if (slot < 0)
        return false;
    void *item = nullptr;
    if (type == VEMO_ITEM_MODEL)
        item = vemo_read_model_chunk(r);
    else if (type == VEMO_ITEM_MATERIAL)
        item = vemo_read_material_chunk(r);
    else
        item = vemo_read_anim_chunk(r);
    if (!item)
        return vemo_reader_fail(r, "item cannot be made");
    put_item(pod, slot, type, item);
    return true;
}

// One item chunk after the header. A stepped-over chunk keeps its slot
// reserved, so the items behind it stay at the slots their writer gave them.
// A known chunk's fields say how much of it follows, and writers state the
// size loosely (0 for several kinds), so the size only steps over chunks
// that cannot be read: unknown ones and sounds that cannot be made.
static bool read_item(vemo_reader *r, vemo_pod *pod, uint32_t tag, int32_t size)
{
    uint32_t folded = tag & ~VEMO_TAG_COMPRESSED;
    bool compressed = folded != tag;
    bool skipped;
    if (folded == VEMO_TAG_CBMP)
        return read_bitmap(r, pod, compressed);
    if (folded == VEMO_TAG_CFIL)
        return read_file(r, pod, compressed);
    if (folded == VEMO_TAG_CVMP) {
        return read_voxmap(r, pod, compressed);
    } else {
        switch (tag) {
        case VEMO_TAG_CPAL:
            return read_palette(r, pod);
        case VEMO_TAG_CSND:
            return read_sound(r, pod, size);
        case VEMO_TAG_CMAT:
            return read_shape(r, pod, VEMO_ITEM_MATERIAL);
        case VEMO_TAG_CMOD:
            return read_shape(r, pod, VEMO_ITEM_MODEL);
        case VEMO_TAG_CANI:
            return read_shape(r, pod, VEMO_ITEM_ANIM);
        case VEMO_TAG_CSYN:
            if (!read_synth(r, pod, &skipped) || !skipped)
                return !r->why;
            break;
        default:
            if (load_item_hook && load_item_hook(r->f, pod, tag) == 0) {
                long left = vemo_stream_remaining(r->f);
                r->left = left >= 0 ? left : INT64_MAX;
                return true;
            }
            vemo_debug("vemo_load_pod_file: Unknown Chunk!\n");
            return vemo_reader_skip(r, size);
        }
    }
    if (!skipped)
        return false;
    char text[5];
    tag_text(tag, text);
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_load_pod_file: %s chunk skipped\n",
             text);
    vemo_debug(vemo_debug_string);
    cpod_get_free_item(pod);
    return true;
}

static void log_damage(const vemo_reader *r, uint32_t tag)
{
    char text[5];
    tag_text(tag, text);
    snprintf(vemo_debug_string, sizeof vemo_debug_string,
             "vemo_load_pod_file: damaged %s chunk: %s\n", text, r->why);
    vemo_debug(vemo_debug_string);
}

static void log_not_a_pod(uint32_t tag)
{
    char text[5];
    tag_text(tag, text);
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_load_pod_file: not a pod: %s\n",
             text);
    vemo_debug(vemo_debug_string);
}

// A field of a chunk header, of which the end of the data may leave fewer
// than four bytes: those there, the rest zero (so zero bytes at the end of a
// file still end its pod). *got: the bytes read.
static uint32_t header_field(vemo_reader *r, int *got)
{
    uint8_t b[4] = {};
    int n = vemo_fread(b, 1, r->left < 4 ? (int)r->left : 4, r->f);
    *got = n > 0 ? n : 0;
    r->left -= *got;
    return vemo_reader_le32(b);
}

// One pod from the position. *bad is set when the data is damaged; a CNOP,
// data that is not a pod, a pod without items or the end of the data give
// null without it.
static vemo_pod *read_pod(vemo_stream *f, bool *bad)
{
    *bad = false;
    if (!f)
        return nullptr;
    long left = vemo_stream_remaining(f);
    vemo_reader r;
    vemo_reader_init(&r, f, left >= 0 ? (int64_t)left : INT64_MAX);
    vemo_pod *pod = vemo_create_pod(0);
    if (!pod)
        return nullptr;
    bool first = true;
    uint32_t tag = 0;
    while (r.left > 0 && !r.why) {
        int tag_bytes, size_bytes;
        tag = header_field(&r, &tag_bytes);
        if (tag_bytes == 0)
            break;
        // The size is not read: the next pod may start right after the tag.
        if (tag == 0)
            break;
        int32_t size = (int32_t)header_field(&r, &size_bytes);
        if (first) {
            first = false;
            // An absent pod has no payload, whatever its size field says.
            if (tag == VEMO_TAG_CNOP)
                break;
            // Not a pod: null, with the stream after the chunk's header, so
            // that a set puts null in this slot and reads on from there.
            if (tag != VEMO_TAG_CPOD) {
                log_not_a_pod(tag);
                return vemo_destroy_pod(pod);
            }
            // The header's fields are read whatever its size field says.
            vemo_reader_int32(&r); // version
            vemo_reader_bytes(&r, pod->name, VEMO_POD_NAME_SIZE);
            pod->name[VEMO_POD_NAME_SIZE - 1] = 0;
            vemo_reader_int32(&r); // count
            vemo_reader_skip(&r, POD_RESERVED);
            continue;
        }
        if (tag == VEMO_TAG_CPOD || tag == VEMO_TAG_CNOP) {
            // The next pod's chunk: leave it for the next read.
            vemo_fseek(f, -(tag_bytes + size_bytes), SEEK_CUR);
            break;
        }
        read_item(&r, pod, tag, size);
    }
    if (r.why) {
        log_damage(&r, tag);
        *bad = true;
        return vemo_destroy_pod(pod);
    }
    if (pod->count == 0)
        return vemo_destroy_pod(pod);
    return pod;
}

vemo_pod *vemo_load_pod_file(const char *, vemo_stream *f)
{
    bool bad;
    return read_pod(f, &bad);
}

static void log_pod_result(const char *path, const vemo_pod *pod)
{
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_load_pod: %s %s \n",
             path ? path : "", pod ? "ok" : "failed");
    vemo_debug(vemo_debug_string);
}

vemo_pod *vemo_load_pod(const char *path)
{
    vemo_stream *f = path ? vemo_fopen(path, "rb") : nullptr;
    vemo_pod *pod = vemo_load_pod_file(path, f);
    vemo_fclose(f);
    log_pod_result(path, pod);
    return pod;
}

// 256 pods one after another; data that is not a pod is null in its slot,
// damaged data leaves the whole set empty.
static int read_pod_set(vemo_stream *f, vemo_pod **set)
{
    for (int i = 0; i < VEMO_POD_SET_SIZE; i++) {
        bool bad;
        set[i] = read_pod(f, &bad);
        if (bad) {
            for (int j = 0; j < i; j++)
                set[j] = vemo_destroy_pod(set[j]);
            cpod_set_init(set);
            vemo_debug("failed\n");
            return 1;
        }
    }
    vemo_debug("ok\n");
    return 0;
}

int vemo_load_pod_set(const char *path, vemo_pod **set)
{
    if (!set)
        return 1;
    cpod_set_init(set);
    vemo_stream *f = path ? vemo_fopen(path, "rb") : nullptr;
    if (!f)
        return 1;
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_load_pod_set: %s ", path);
    vemo_debug(vemo_debug_string);
    int result = read_pod_set(f, set);
    vemo_fclose(f);
    return result;
}

int vemo_load_pod_set_from_memory(void *data, int length, vemo_pod **set)
{
    if (!set)
        return 1;
    vemo_stream *f = vemo_fopen_memory(data, data ? length : 0);
    if (!f)
        return 1;
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_load_pod_set_from_memory  len %d ",
             length);
    vemo_debug(vemo_debug_string);
    int result = read_pod_set(f, set);
    vemo_fclose(f);
    return result;
}

int vemo_load_pod_set_from_text_file(const char *path, vemo_pod **set)
{
    vemo_stream *f = (path && set) ? vemo_fopen(path, "r") : nullptr;
    if (!f)
        return 1;
    bool loaded[VEMO_POD_SET_SIZE] = {};
    char line[1024], pod_path[1024];
    while (vemo_fgets_sensitive(line, sizeof line, f)) {
        int slot;
        if (line[0] == '/' || strlen(line) < 4 || sscanf(line, "%d %1023s", &slot, pod_path) != 2)
            continue;
        if (slot < 0 || slot >= VEMO_POD_SET_SIZE) {
            snprintf(vemo_debug_string, sizeof vemo_debug_string,
                     "vemo_load_pod_set_from_text_file: no slot %d\n", slot);
            vemo_debug(vemo_debug_string);
            continue;
        }
        // A slot named twice keeps the later pod; the earlier one is freed.
        if (loaded[slot])
            vemo_destroy_pod(set[slot]);
        set[slot] = vemo_load_pod(pod_path);
        loaded[slot] = true;
    }
    vemo_fclose(f);
    return 0;
}

// ---- Writing -------------------------------------------------------------

static void write_head(vemo_stream *f, uint32_t tag, int32_t size)
{
    vemo_fwrite_uint32(tag, f);
    vemo_fwrite_int32(size, f);
}

static void write_data(vemo_stream *f, const void *data, int n, bool compress)
{
    if (compress)
        vemo_fwrite_lz4(data, n, f);
    else
        vemo_fwrite(data, 1, n, f);
}

static void write_bitmap(vemo_stream *f, const vemo_bitmap *b, bool compress)
{
    int bytes = b->w * b->h * (b->bpp / 8);
    write_head(f, compress ? VEMO_TAG_CBMP | VEMO_TAG_COMPRESSED : VEMO_TAG_CBMP,
               bytes + BITMAP_HEADER);
    int32_t fields[5] = {b->w, b->h, b->bpp, b->extra, 0};
    vemo_fwrite_int32s(fields, 5, f);
    write_data(f, b->pixels, bytes, compress);
}

static void write_sound(vemo_stream *f, const vemo_sound *s)
{
    int bytes = s->length * (s->bits / 8);
    write_head(f, VEMO_TAG_CSND, bytes + SOUND_HEADER);
    int32_t fields[6] = {s->length, s->bits, s->frequency, s->channels, 0, 0};
    vemo_fwrite_int32s(fields, 6, f);
    vemo_fwrite(s->samples, 1, bytes, f);
}

static void write_synth(vemo_stream *f, const void *synth)
{
    vemo_synth_chunk *c = (vemo_synth_chunk *)vemo_calloc(sizeof *c);
    if (!c)
        return;
    synth_describe(synth, c);
    write_head(f, VEMO_TAG_CSYN, 0);
    int32_t head[5] = {c->buffer_bytes, c->seed, 1, 0, c->node_count};
    vemo_fwrite_int32s(head, 5, f);
    for (int32_t i = 0; i < c->node_count; i++) {
        const vemo_synth_chunk_node *n = &c->nodes[i];
        vemo_fwrite_int32s(n->fields, VEMO_SYNTH_NODE_FIELDS, f);
        vemo_fwrite_int32(n->data_length, f);
        vemo_fwrite(n->data, 1, n->data_length, f);
        vemo_fwrite_int32(n->link_count, f);
        for (int32_t k = 0; k < n->link_count; k++)
            vemo_fwrite_int32s(n->links[k], VEMO_SYNTH_LINK_FIELDS, f);
    }
    vemo_free(c);
}

static void write_voxmap(vemo_stream *f, const vemo_voxmap *v, bool compress)
{
    int32_t w = v->w, h = v->h, d = v->d;
    const uint8_t *voxels = v->voxels;
    int bytes = w * h * d;
    write_head(f, compress ? VEMO_TAG_CVMP | VEMO_TAG_COMPRESSED : VEMO_TAG_CVMP,
               bytes + BITMAP_HEADER);
    int32_t fields[5] = {w, h, d, 0, 0};
    vemo_fwrite_int32s(fields, 5, f);
    write_data(f, voxels, bytes, compress);
}

static void write_file(vemo_stream *f, const vemo_stream *file, bool compress)
{
    write_head(f, compress ? VEMO_TAG_CFIL | VEMO_TAG_COMPRESSED : VEMO_TAG_CFIL, 0);
    bool memory = file->kind == VEMO_STREAM_MEMORY;
    int32_t length = memory ? file->size : 0;
    vemo_fwrite_int32(length, f);
    char name[VEMO_POD_FILE_NAME_SIZE] = {};
    memcpy(name, file->name, sizeof name - 1);
    vemo_fwrite(name, 1, sizeof name, f);
    write_data(f, file->data, length, compress);
}

int vemo_save_pod_file(const char *, vemo_pod *pod, vemo_stream *f)
{
    if (!f)
        return 1;
    if (!pod) {
        write_head(f, VEMO_TAG_CNOP, 0);
        return 0;
    }
    write_head(f, VEMO_TAG_CPOD, VEMO_POD_HEADER_SIZE);
    vemo_fwrite_int32(1, f);
    char name[VEMO_POD_NAME_SIZE] = {};
    memcpy(name, pod->name, sizeof name - 1);
    vemo_fwrite(name, 1, sizeof name, f);
    vemo_fwrite_int32(pod->count, f);
    static const uint8_t reserved[POD_RESERVED] = {};
    vemo_fwrite(reserved, 1, POD_RESERVED, f);
    bool compress = cconfig.pod_compress != 0;
    for (int slot = 0; slot < pod->capacity; slot++) {
        if (pod->index[slot] >= pod->count)
            continue;
        void *item = pod->items[slot];
        int type = pod->types[slot];
        if (type >= VEMO_ITEM_APPLICATION) {
            if (save_item_hook)
                save_item_hook(f, pod, slot);
            continue;
        }
        if (!item)
            continue;
        switch (type) {
        case VEMO_ITEM_BITMAP:
            write_bitmap(f, (const vemo_bitmap *)item, compress);
            break;
        case VEMO_ITEM_PALETTE:
            write_head(f, VEMO_TAG_CPAL, PALETTE_BYTES);
            vemo_fwrite(item, 1, PALETTE_BYTES, f);
            break;
        case VEMO_ITEM_SOUND:
            write_sound(f, (const vemo_sound *)item);
            break;
        case VEMO_ITEM_STREAM:
            write_file(f, (const vemo_stream *)item, compress);
            break;
        case VEMO_ITEM_VOXMAP:
            write_voxmap(f, (const vemo_voxmap *)item, compress);
            break;
        case VEMO_ITEM_MODEL:
            vemo_write_model_chunk(f, (const vemo_model *)item);
            break;
        case VEMO_ITEM_MATERIAL:
            vemo_write_material_chunk(f, (const vemo_material *)item);
            break;
        case VEMO_ITEM_ANIM:
            vemo_write_anim_chunk(f, (const vemo_anim *)item);
            break;
        case VEMO_ITEM_SYNTH:
            if (synth_describe)
                write_synth(f, item);
            break;
        default:
            break; // reserved slots, memory blocks and nested pods have no chunk
        }
    }
    return 0;
}

int vemo_save_pod(const char *path, vemo_pod *pod)
{
    vemo_save_file save;
    int failed = !path || vemo_begin_save(&save, path);
    if (!failed)
        failed = vemo_end_save(&save, vemo_save_pod_file(path, pod, save.stream) == 0);
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_save_pod: %s %d \n",
             path ? path : "", failed);
    vemo_debug(vemo_debug_string);
    return failed;
}

int vemo_save_pod_set(const char *path, vemo_pod **set)
{
    vemo_save_file save;
    if (!path || !set || vemo_begin_save(&save, path))
        return 1;
    int ok = 1;
    for (int i = 0; ok && i < VEMO_POD_SET_SIZE; i++)
        ok = vemo_save_pod_file(path, set[i], save.stream) == 0;
    return vemo_end_save(&save, ok);
}
