#ifndef VEMO_STREAM_H
#define VEMO_STREAM_H

#include <cerrno>
#include <cstdint>
#include <cstdio>

#define VEMO_STREAM_DISK   0
#define VEMO_STREAM_MEMORY 1

#define VEMO_STREAM_NAME_SIZE 64
#define VDISK_MAX_FILES       512

// A disk file or a block of memory. A memory stream with a capacity owns and
// grows its block (a vemo_buffer); with capacity 0 the block is the caller's.
struct vemo_stream {
    int32_t kind;
    int32_t on_vdisk;
    FILE *file;
    uint8_t *data;
    int32_t size;
    int32_t position;
    char name[VEMO_STREAM_NAME_SIZE];
    int32_t capacity;
    // Length of a caller's block: writes never pass it.
    int32_t limit;
    // The error number of the first write that fell short (on a memory
    // stream, one its block could not grow for), 0 while every write went
    // through, so a save can tell it failed at its end.
    int32_t error;
};

// The virtual disk: named in-memory files for the whole run, found by name
// and extension whatever folder a path names.
extern vemo_stream *vdisk_file[VDISK_MAX_FILES];
extern int vdisk_files;

// The error number of a path that names something other than a regular file
// (a FIFO, a device, a folder): only regular files are opened, so that no
// open or read waits on a writer or reads without end.
#define VEMO_ENOTREG ENODEV

// fopen for regular files only, never waiting in open(): anything else fails
// with errno VEMO_ENOTREG.
FILE *vemo_open_file(const char *path, const char *mode);
// strerror, with "not a regular file" for VEMO_ENOTREG.
const char *vemo_strerror(int error);

vemo_stream *vemo_fopen(const char *path, const char *mode);
vemo_stream *vemo_fopen_memory(void *data, int size);
vemo_stream *vemo_fopen_vdisk(const char *path, const char *mode);
int vdisk_file_owned(const vemo_stream *f);
void vemo_fclose(vemo_stream *f);

int vemo_fread(void *dst, int size, int count, vemo_stream *f);
int vemo_fwrite(const void *src, int size, int count, vemo_stream *f);
// All size bytes of src, however many: 0, or 1 when a write fell short.
int vemo_fwrite_whole(const void *src, size_t size, vemo_stream *f);
int vemo_feof(vemo_stream *f);
int vemo_fseek(vemo_stream *f, int offset, int whence);
int vemo_fgetc(vemo_stream *f);
// One line ending at CR, LF, CR LF or the end of the data, at most len - 1
// bytes; null (with buf emptied) at the end.
char *vemo_fgets_sensitive(char *buf, int len, vemo_stream *f);
char *vemo_fgets(char *buf, int len, vemo_stream *f);

int vemo_fprintf_1d(vemo_stream *f, const char *format, int n);
int vemo_fprintf_4x(vemo_stream *f, const char *format, int a, int b, int c, int d);
int vemo_fprintf_1s(vemo_stream *f, const char *format, const char *text);

// Little-endian fixed-width values; readers give 0 for missing bytes.
uint8_t vemo_fread_uint8(vemo_stream *f);
int8_t vemo_fread_int8(vemo_stream *f);
uint16_t vemo_fread_uint16(vemo_stream *f);
int16_t vemo_fread_int16(vemo_stream *f);
uint32_t vemo_fread_uint32(vemo_stream *f);
int32_t vemo_fread_int32(vemo_stream *f);
float vemo_fread_float(vemo_stream *f);
int vemo_fwrite_uint8(uint8_t v, vemo_stream *f);
int vemo_fwrite_int8(int8_t v, vemo_stream *f);
int vemo_fwrite_uint16(uint16_t v, vemo_stream *f);
int vemo_fwrite_int16(int16_t v, vemo_stream *f);
int vemo_fwrite_uint32(uint32_t v, vemo_stream *f);
int vemo_fwrite_int32(int32_t v, vemo_stream *f);
int vemo_fwrite_float(float v, vemo_stream *f);
int vemo_fread_int32s(int32_t *dst, int n, vemo_stream *f);
int vemo_fwrite_int32s(const int32_t *src, int n, vemo_stream *f);
int vemo_fread_int16s(int16_t *dst, int n, vemo_stream *f);
int vemo_fwrite_int16s(const int16_t *src, int n, vemo_stream *f);
uint32_t vemo_fix_uint32(uint32_t v);
int32_t vemo_fix_int32(int32_t v);
uint16_t vemo_fix_uint16(uint16_t v);
int16_t vemo_fix_int16(int16_t v);

// One LZ4 block behind its 32-bit compressed length. The reader returns the
// decoded size, or a negative number for a damaged or impossible record.
int vemo_fwrite_lz4(const void *src, int n, vemo_stream *f);
int vemo_fread_lz4(void *dst, int capacity, vemo_stream *f);

// zlib blocks (through LodePNG) into a caller's buffer of out_n bytes: the
// block's length, or -1 when the input is damaged or truncated or the result
// does not fit. The window size (rounded down to a power of two from 2 to
// 32768; 2048 at start) applies to compression.
void vemo_set_zlib_window_size(int n);
int vemo_compress(const void *data, int n, void *out, int out_n);
int vemo_decompress(const void *data, int n, void *out, int out_n);

// Bytes between the position and the end of the data (disk or memory); -1
// when that cannot be told.
long vemo_stream_remaining(vemo_stream *f);

vemo_stream *vemo_load_file(const char *path);
// The bytes of from as the file to, through the save layer: a copy that
// fails leaves what was at to whole. 0; 1 when from cannot be read; 2 when
// to cannot be written (the save layer knows why).
int vemo_copy_file(const char *from, const char *to);

// Test seam for failing saves. Armed with n > 0, the disk operations of saves
// are counted from then on (creating a save's new file, each write to a disk
// stream, a save's close, its rename) and the n-th fails as on a full disk;
// then the seam is disarmed. Unarmed, each operation only tests the counter.
enum vemo_fault_kind {
    VEMO_FAULT_NONE,
    VEMO_FAULT_CREATE,
    VEMO_FAULT_WRITE,
    VEMO_FAULT_CLOSE,
    VEMO_FAULT_RENAME
};
extern int vemo_fault_countdown;
// n 0 disarms.
void vemo_fault_arm(int n);
// Armed so, the n-th operation kills the program instead (SIGKILL), as a
// program killed while it saves.
void vemo_fault_arm_kill(int n);
// The kind of operation made to fail since the seam was last armed, or
// VEMO_FAULT_NONE.
int vemo_fault_fired();
// Counts one operation of the kind while armed: 1 when it is the one to fail
// (errno is then ENOSPC).
int vemo_fault_strike(int kind);

#endif
