#ifndef VEMO_PODFILE_H
#define VEMO_PODFILE_H

#include <cstdint>

struct vemo_pod;
struct vemo_stream;

// A chunk tag: its four characters in file order, read as a little-endian
// word. A lower-case first letter marks the compressed form of a bitmap,
// voxmap or file chunk.
#define VEMO_TAG(a, b, c, d)                                                                       \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 |         \
     (uint32_t)(uint8_t)(d) << 24)
#define VEMO_TAG_COMPRESSED 0x20u

// The chunk tags a POD file holds.
#define VEMO_TAG_CPOD VEMO_TAG('C', 'P', 'O', 'D')
#define VEMO_TAG_CNOP VEMO_TAG('C', 'N', 'O', 'P')
#define VEMO_TAG_CBMP VEMO_TAG('C', 'B', 'M', 'P')
#define VEMO_TAG_CVMP VEMO_TAG('C', 'V', 'M', 'P')
#define VEMO_TAG_CPAL VEMO_TAG('C', 'P', 'A', 'L')
#define VEMO_TAG_CMOD VEMO_TAG('C', 'M', 'O', 'D')
#define VEMO_TAG_CMAT VEMO_TAG('C', 'M', 'A', 'T')
#define VEMO_TAG_CANI VEMO_TAG('C', 'A', 'N', 'I')
#define VEMO_TAG_CSND VEMO_TAG('C', 'S', 'N', 'D')
#define VEMO_TAG_CSYN VEMO_TAG('C', 'S', 'Y', 'N')
#define VEMO_TAG_CFIL VEMO_TAG('C', 'F', 'I', 'L')

#define VEMO_POD_HEADER_SIZE    68
#define VEMO_POD_FILE_NAME_SIZE 64

// Reads one pod from the stream's position: a CPOD chunk and the item chunks
// up to the next CPOD or CNOP, a zero tag or the end of the data. Null for a
// null stream, a pod without items, or damaged data (logged). Every item type
// is made here, except synths: until the audio engine's conversions are
// registered (vemo_synth_chunk.h) their chunks are stepped over with a log
// line, and their slots stay reserved so the later items keep their slots.
// `name` is not used.
vemo_pod *vemo_load_pod_file(const char *name, vemo_stream *f);
// Opens the path (the virtual disk when the disk has no such file) and reads
// one pod.
vemo_pod *vemo_load_pod(const char *path);
// Read 256 pods in a row into the set (a CNOP or the end of the data gives a
// null entry). 1 when nothing could be opened or the data is damaged, which
// leaves every entry null; else 0.
int vemo_load_pod_set(const char *path, vemo_pod **set);
int vemo_load_pod_set_from_memory(void *data, int length, vemo_pod **set);
// Lines "slot path" name the pod file for each slot; lines starting with '/'
// and lines shorter than 4 characters are skipped.
int vemo_load_pod_set_from_text_file(const char *path, vemo_pod **set);

// Writes one pod (a null pod as CNOP) at the stream's position: bitmaps,
// palettes, sounds, files, voxmaps, models, materials, animations and
// synths, in slot order; with
// cconfig.pod_compress the bitmaps, voxmaps and files in their compressed
// form. 1 for a null stream, else 0.
int vemo_save_pod_file(const char *name, vemo_pod *pod, vemo_stream *f);
// One pod, or the pods of a set, as the file at path, through the save
// layer: 0, or 1 when it could not be written (what was there is kept; the
// save layer knows why).
int vemo_save_pod(const char *path, vemo_pod *pod);
int vemo_save_pod_set(const char *path, vemo_pod **set);

// Hooks for the application's item types (100 and above). The load hook gets
// chunks of unknown tags and returns 0 when it consumed one (and added its
// item); the save hook writes the chunk of one slot.
typedef int (*vemo_load_item_func)(vemo_stream *f, vemo_pod *pod, uint32_t tag);
typedef void (*vemo_save_item_func)(vemo_stream *f, vemo_pod *pod, int slot);
void vemo_set_load_item_func(vemo_load_item_func func);
void vemo_set_save_item_func(vemo_save_item_func func);

#endif
