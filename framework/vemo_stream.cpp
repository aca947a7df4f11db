/*
 * Streams that read and write either a regular disk file through stdio or a block of memory, with
 * one set of calls that branch on the stream's kind. Disk files are opened only through
 * vemo_open_file, which refuses anything but regular files and never waits in open(); a read that
 * cannot be opened on disk is looked for on the virtual disk instead. A memory stream either owns
 * a block that grows on write (capacity above 0) or writes inside a caller's block up to limit.
 * Each stream keeps the first failed write's error number, so a save can tell at its end that it
 * failed; a countdown seam can make the n-th save operation fail or kill the process. Fixed-width
 * values are packed little-endian byte by byte, while arrays copy the host's layout.
 */
#include "vemo_stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_buffer.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_path.h"
#include "vemo_rights.h"
#include "vemo_save_file.h"

// Bytes taken per step when a file is loaded or copied; vemo_copy_file's buffer has this size.
#define COPY_PIECE 65536
// vemo_fwrite counts bytes in an int
#define WRITE_PIECE (1 << 30)

// Operations left before the armed fault fires, 0 when disarmed; it is global so callers such as
// vemo_fwrite can test it inline and call vemo_fault_strike only when armed.
int vemo_fault_countdown;
// The kind passed to the strike that fired, cleared each time the seam is armed.
static int fault_fired;
// Set only by vemo_fault_arm_kill: the firing strike then raises SIGKILL instead of returning.
static int fault_kills;

void vemo_fault_arm(int n)
{
    // A negative n disarms, as 0 does.
    vemo_fault_countdown = n > 0 ? n : 0;
    fault_fired = VEMO_FAULT_NONE;
    fault_kills = 0;
}

void vemo_fault_arm_kill(int n)
{
    // Arming first, because vemo_fault_arm clears the kill mark.
    vemo_fault_arm(n);
    fault_kills = 1;
}

int vemo_fault_fired()
{
    return fault_fired;
}

int vemo_fault_strike(int kind)
{
    // Armed with 3, the first two calls count 3 to 2 and 2 to 1 and return 0; the third counts 1
    // to 0 and fires. At 0 the first test holds, so the seam stays disarmed until armed again.
    if (vemo_fault_countdown <= 0 || --vemo_fault_countdown > 0)
        return 0;
    fault_fired = kind;
    // SIGKILL cannot be caught, so nothing after this runs, as when the program is killed in the
    // middle of a save.
    if (fault_kills)
        raise(SIGKILL);
    errno = ENOSPC;
    return 1;
}

static bool usable(const vemo_stream *f)
{
    // A null stream or any other kind makes every call below return its "nothing" value.
    return f && (f->kind == VEMO_STREAM_DISK || f->kind == VEMO_STREAM_MEMORY);
}

// Closes fd when one is given and sets errno; it returns 1 so that it can sit at the end of an &&
// test whose caller then returns failure.
static int not_regular(int fd)
{
    if (fd >= 0)
        close(fd);
    errno = VEMO_ENOTREG;
    return 1;
}

// Opens path with flags when it is a regular file or, with O_CREAT, none
// is there; made tells whether it was made here. The descriptor, or -1 with
// errno.
static int open_regular(const char *path, int flags, int *made)
{
    // Looked at before it is opened, so that no device is opened at all.
    struct stat st;
    int exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && not_regular(-1))
        return -1;
    // Without waiting: a FIFO put in the file's place since would hold
    // open() until someone opened its other end (ENXIO tells of one with no
    // reader). A file made here is known by making it only when none is
    // there.
    *made = !exists && (flags & O_CREAT);
    // The 0666 mode is reduced by the umask. O_CLOEXEC keeps the descriptor out of any child
    // process.
    int fd = open(path, flags | (*made ? O_EXCL : 0) | O_NONBLOCK | O_CLOEXEC, 0666);
    // Another process made the file between stat and open: it is opened again without O_EXCL and
    // is not counted as made here.
    if (fd < 0 && *made && errno == EEXIST) {
        *made = 0;
        fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    }
    return fd;
}

FILE *vemo_open_file(const char *path, const char *mode)
{
    if (!path || !mode || !strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    // "r" gives O_RDONLY, "w" gives O_WRONLY|O_CREAT, "a+" gives O_RDWR|O_CREAT|O_APPEND.
    // Truncation for "w" is not in the flags; it comes after the checks below.
    int flags = strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] != 'r')
        flags |= O_CREAT | (mode[0] == 'a' ? O_APPEND : 0);
    int made = 0;
    vemo_rights rights;
    // The rights taken here are put back straight after the open, whether or not it succeeded.
    if (vemo_take_rights_of(path, &rights) != 0)
        return nullptr;
    int fd = open_regular(path, flags, &made);
    // errno is kept before vemo_put_back_rights can change it.
    int opened = errno;
    vemo_put_back_rights(&rights);
    if (fd < 0) {
        // A nonblocking write open of a FIFO with no reader fails with ENXIO: reported as not a
        // regular file.
        errno = opened == ENXIO ? VEMO_ENOTREG : opened;
        return nullptr;
    }
    struct stat st;
    // fstat looks at what was actually opened, since the path may have been replaced after stat.
    if ((fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) && not_regular(fd))
        return nullptr;
    // Only a file this call created is passed to vemo_give_to_folder_owner.
    if (made)
        vemo_give_to_folder_owner(fd, path);
    // Truncated only once it is known to be the regular file it seemed.
    int error = 0;
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0)
        error = errno;
    FILE *file = nullptr;
    // O_NONBLOCK is cleared so that later stdio reads and writes wait as usual.
    if (!error && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        file = fdopen(fd, mode);
    if (!file) {
        // The truncation's error is kept before one from fcntl or fdopen.
        error = error ? error : errno;
        close(fd);
        errno = error;
    }
    return file;
}

const char *vemo_strerror(int error)
{
    return error == VEMO_ENOTREG ? "not a regular file" : strerror(error);
}

vemo_stream *vemo_fopen(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    FILE *file = vemo_open_file(path, mode);
    if (!file) {
        // Only reads fall back to the virtual disk; a failed write open stays a failure.
        if (mode[0] == 'r')
            return vemo_fopen_vdisk(path, mode);
        return nullptr;
    }
    // Zeroed, so size, position, capacity and error all start at 0.
    vemo_stream *f = (vemo_stream *)vemo_calloc(sizeof(vemo_stream));
    if (!f) {
        fclose(file);
        return nullptr;
    }
    f->kind = VEMO_STREAM_DISK;
    f->file = file;
    return f;
}

vemo_stream *vemo_fopen_memory(void *data, int size)
{
    vemo_stream *f = (vemo_stream *)vemo_calloc(sizeof(vemo_stream));
    if (!f)
        return nullptr;
    f->kind = VEMO_STREAM_MEMORY;
    f->data = (uint8_t *)data;
    // capacity stays 0 from the zeroed block, so the block remains the caller's: writes stop at
    // limit and close does not free it.
    f->size = size < 0 ? 0 : size;
    f->limit = f->size;
    return f;
}

void vemo_fclose(vemo_stream *f)
{
    // Streams the virtual disk holds stay open for the run; closing one does nothing.
    if (!f || vdisk_file_owned(f))
        return;
    if (f->kind == VEMO_STREAM_DISK && f->file)
        fclose(f->file);
    if (f->kind == VEMO_STREAM_MEMORY && f->capacity > 0)
        vemo_free(f->data);
    vemo_free(f);
}

int vemo_fread(void *dst, int size, int count, vemo_stream *f)
{
    if (!usable(f) || size <= 0 || count <= 0)
        return 0;
    if (f->kind == VEMO_STREAM_DISK)
        return (int)fread(dst, (size_t)size, (size_t)count, f->file);
    // A memory stream copies as many bytes as are left, a partial item included, and returns the
    // byte count: size 4 and count 3 with 10 bytes left copy 10 and return 10.
    int64_t want = (int64_t)size * count;
    int64_t left = (int64_t)f->size - f->position;
    int64_t n = want < left ? want : left;
    if (n <= 0 || f->position < 0)
        return 0;
    memcpy(dst, f->data + f->position, (size_t)n);
    f->position += (int32_t)n;
    return (int)n;
}

int vemo_fwrite(const void *src, int size, int count, vemo_stream *f)
{
    if (!usable(f) || size <= 0 || count <= 0)
        return 0;
    if (f->kind == VEMO_STREAM_DISK) {
        int done = 0;
        // Cleared so that a short write that sets no errno is recorded as EIO.
        errno = 0;
        // When the seam fires, nothing is written and done stays 0, so the stream's error becomes
        // ENOSPC.
        if (!(vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_WRITE)))
            done = (int)fwrite(src, (size_t)size, (size_t)count, f->file);
        // Only the first failure is kept.
        if (done < count && !f->error)
            f->error = errno ? errno : EIO;
        f->size += count;
        f->position += count;
        return done;
    }
    int64_t n = (int64_t)size * count;
    if (f->position < 0)
        return 0;
    // An owned block is grown to hold position plus n; a nonzero result leaves nothing written and
    // records ENOMEM.
    if (f->capacity > 0) {
        if (vemo_allocate_buffer_size(f, f->position + n)) {
            if (!f->error)
                f->error = ENOMEM;
            return 0;
        }
    } else if (f->position + n > f->limit) {
        // A caller's block cannot grow: keep what fits.
        n = f->limit - f->position;
        if (n <= 0)
            return 0;
    }
    // A null source writes zeros.
    if (src)
        memcpy(f->data + f->position, src, (size_t)n);
    else
        memset(f->data + f->position, 0, (size_t)n);
    f->position += (int32_t)n;
    // size only grows: a write inside the data overwrites it.
    if (f->size < f->position)
        f->size = f->position;
    return (int)n;
}

int vemo_fwrite_whole(const void *src, size_t size, vemo_stream *f)
{
    const char *p = (const char *)src;
    while (size > 0) {
        // vemo_fwrite counts in int, so 3 GiB goes as three writes of 1 GiB each; the first short
        // write ends the loop.
        int n = size > WRITE_PIECE ? WRITE_PIECE : (int)size;
        if (vemo_fwrite(p, 1, n, f) != n)
            return 1;
        p += n;
        size -= (size_t)n;
    }
    return 0;
}

int vemo_feof(vemo_stream *f)
{
    if (!usable(f))
        return 0;
    if (f->kind == VEMO_STREAM_DISK)
        return feof(f->file);
    return f->position >= f->size;
}

int vemo_fseek(vemo_stream *f, int offset, int whence)
{
    // Only SEEK_CUR moves the position; any other whence is ignored and still returns 0.
    if (!usable(f) || whence != SEEK_CUR)
        return 0;
    if (f->kind == VEMO_STREAM_DISK) {
        fseek(f->file, offset, SEEK_CUR);
        return 0;
    }
    // Position 10 in 20 bytes: offset -15 gives 0 and offset +50 gives 20.
    int64_t p = (int64_t)f->position + offset;
    // Kept inside the data so later reads and writes stay in the block.
    if (p < 0)
        p = 0;
    if (p > f->size)
        p = f->size;
    f->position = (int32_t)p;
    return 0;
}

int vemo_fgetc(vemo_stream *f)
{
    if (!usable(f))
        return 0;
    if (f->kind == VEMO_STREAM_DISK)
        return fgetc(f->file);
    // At the end of a memory stream this gives 0, which reads like a zero byte; next_byte below
    // tells the end apart.
    if (f->position < 0 || f->position >= f->size)
        return 0;
    return f->data[f->position++];
}

long vemo_stream_remaining(vemo_stream *f)
{
    if (!usable(f))
        return -1;
    if (f->kind == VEMO_STREAM_MEMORY)
        return f->position >= f->size ? 0 : (long)f->size - f->position;
    // The end is found by seeking there and then back to the position held before.
    long at = ftell(f->file);
    if (at < 0 || fseek(f->file, 0, SEEK_END) != 0)
        return -1;
    long end = ftell(f->file);
    fseek(f->file, at, SEEK_SET);
    return end < at ? 0 : end - at;
}

// Next byte 0..255, or EOF at the end of the data; the end is told apart
// from a 0xFF byte before anything is narrowed to a byte.
static int next_byte(vemo_stream *f)
{
    if (f->kind == VEMO_STREAM_DISK)
        return fgetc(f->file);
    if (f->position >= f->size)
        return EOF;
    return f->data[f->position++];
}

// On a memory stream this steps back one byte, which is right only after next_byte has returned a
// byte.
static void unread_byte(vemo_stream *f, int c)
{
    if (f->kind == VEMO_STREAM_DISK)
        ungetc(c, f->file);
    else
        f->position--;
}

char *vemo_fgets_sensitive(char *buf, int len, vemo_stream *f)
{
    if (buf && len > 0)
        buf[0] = 0;
    if (!buf || !usable(f) || vemo_feof(f))
        return nullptr;
    int c = next_byte(f);
    if (c == EOF)
        return nullptr;
    int n = 0;
    while (c != '\r' && c != '\n') {
        // Reached only when len is 1: the first byte is put back and the line comes out empty.
        if (n >= len - 1) {
            unread_byte(f, c);
            break;
        }
        buf[n++] = (char)c;
        // Stops once the buffer is full without reading further: with len 4 and "abcdef\n" it
        // gives "abc", and the next call gives "def".
        if (n >= len - 1)
            break;
        c = next_byte(f);
        if (c == EOF)
            break;
    }
    buf[n < len ? n : len - 1] = 0;
    // CR LF is taken as one ending; after a lone CR the following byte is put back for the next
    // line.
    if (c == '\r') {
        int d = next_byte(f);
        if (d != '\n' && d != EOF)
            unread_byte(f, d);
    }
    return buf;
}

char *vemo_fgets(char *buf, int len, vemo_stream *f)
{
    // A disk line comes from fgets and keeps its newline; a memory line comes from
    // vemo_fgets_sensitive without it.
    if (usable(f) && f->kind == VEMO_STREAM_DISK) {
        if (!buf || len <= 0)
            return nullptr;
        return fgets(buf, len, f->file);
    }
    return vemo_fgets_sensitive(buf, len, f);
}

static int write_text(vemo_stream *f, const char *text)
{
    // The result of the write is not looked at: the printf helpers always return 0, and a failed
    // disk write is still recorded in the stream's error.
    vemo_fwrite(text, 1, (int)strlen(text), f);
    return 0;
}

int vemo_fprintf_1d(vemo_stream *f, const char *format, int n)
{
    char text[1024] = {0};
    // snprintf cuts the text at 1023 bytes.
    snprintf(text, sizeof text, format, n);
    return write_text(f, text);
}

int vemo_fprintf_4x(vemo_stream *f, const char *format, int a, int b, int c, int d)
{
    char text[1024] = {0};
    snprintf(text, sizeof text, format, a, b, c, d);
    return write_text(f, text);
}

int vemo_fprintf_1s(vemo_stream *f, const char *format, const char *text)
{
    // Room for the format and the whole text, plus a margin for the rest of the format's output.
    size_t cap = strlen(format) + strlen(text) + 16;
    char *out = (char *)vemo_calloc(cap);
    if (!out)
        return 0;
    snprintf(out, cap, format, text);
    write_text(f, out);
    vemo_free(out);
    return 0;
}

// Reads up to `width` bytes little-endian; missing high bytes are 0.
static uint32_t read_le(vemo_stream *f, int width)
{
    uint8_t b[4] = {0, 0, 0, 0};
    // Bytes past a short read stay 0: 0x34 0x12 read at width 2 gives 0x1234.
    vemo_fread(b, 1, width, f);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static int write_le(uint32_t v, int width, vemo_stream *f)
{
    // 0x12345678 becomes 78 56 34 12; width takes the first of these bytes.
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return vemo_fwrite(b, 1, width, f);
}

uint8_t vemo_fread_uint8(vemo_stream *f)
{
    return (uint8_t)read_le(f, 1);
}
int8_t vemo_fread_int8(vemo_stream *f)
{
    return (int8_t)read_le(f, 1);
}
uint16_t vemo_fread_uint16(vemo_stream *f)
{
    return (uint16_t)read_le(f, 2);
}
int16_t vemo_fread_int16(vemo_stream *f)
{
    return (int16_t)read_le(f, 2);
}
uint32_t vemo_fread_uint32(vemo_stream *f)
{
    return read_le(f, 4);
}
int32_t vemo_fread_int32(vemo_stream *f)
{
    return (int32_t)read_le(f, 4);
}
float vemo_fread_float(vemo_stream *f)
{
    uint32_t v = read_le(f, 4);
    float out;
    // memcpy moves the bits unchanged, with no conversion of the number.
    memcpy(&out, &v, 4);
    return out;
}
int vemo_fwrite_uint8(uint8_t v, vemo_stream *f)
{
    return write_le(v, 1, f);
}
int vemo_fwrite_int8(int8_t v, vemo_stream *f)
{
    return write_le((uint8_t)v, 1, f);
}
int vemo_fwrite_uint16(uint16_t v, vemo_stream *f)
{
    return write_le(v, 2, f);
}
int vemo_fwrite_int16(int16_t v, vemo_stream *f)
{
    return write_le((uint16_t)v, 2, f);
}
int vemo_fwrite_uint32(uint32_t v, vemo_stream *f)
{
    return write_le(v, 4, f);
}
int vemo_fwrite_int32(int32_t v, vemo_stream *f)
{
    return write_le((uint32_t)v, 4, f);
}
int vemo_fwrite_float(float v, vemo_stream *f)
{
    uint32_t u;
    memcpy(&u, &v, 4);
    return write_le(u, 4, f);
}

// Arrays go through the host's layout: every host this runs on is
// little-endian, as the fix functions below record.
int vemo_fread_int32s(int32_t *dst, int n, vemo_stream *f)
{
    return vemo_fread(dst, 4, n, f);
}
int vemo_fwrite_int32s(const int32_t *src, int n, vemo_stream *f)
{
    return vemo_fwrite(src, 4, n, f);
}
int vemo_fread_int16s(int16_t *dst, int n, vemo_stream *f)
{
    return vemo_fread(dst, 2, n, f);
}
int vemo_fwrite_int16s(const int16_t *src, int n, vemo_stream *f)
{
    return vemo_fwrite(src, 2, n, f);
}
uint32_t vemo_fix_uint32(uint32_t v)
{
    return v;
}
int32_t vemo_fix_int32(int32_t v)
{
    return v;
}
uint16_t vemo_fix_uint16(uint16_t v)
{
    return v;
}
int16_t vemo_fix_int16(int16_t v)
{
    return v;
}

vemo_stream *vemo_load_file(const char *path)
{
    if (!path)
        return nullptr;
    FILE *file = vemo_open_file(path, "rb");
    if (!file)
        return nullptr;
    // Only regular disk files are loaded: unlike vemo_fopen, there is no fall-back to the virtual
    // disk.
    vemo_stream *b = vemo_create_buffer(1024);
    uint8_t *piece = (uint8_t *)vemo_malloc(COPY_PIECE);
    if (!b || !piece) {
        vemo_free(piece);
        vemo_destroy_buffer(b);
        fclose(file);
        return nullptr;
    }
    size_t n;
    while ((n = fread(piece, 1, COPY_PIECE, file)) > 0) {
        if (vemo_fwrite(piece, 1, (int)n, b) != (int)n) {
            // Too large for one block: nothing half-read is handed out.
            vemo_destroy_buffer(b);
            b = nullptr;
            break;
        }
    }
    vemo_free(piece);
    fclose(file);
    return b;
}

int vemo_copy_file(const char *from, const char *to)
{
    // Returns 1 when from cannot be opened and 2 when the save of to cannot begin.
    FILE *in = vemo_open_file(from, "rb");
    if (!in)
        return 1;
    // The copy replaces what is at to only once it is whole.
    vemo_save_file save;
    if (vemo_begin_save(&save, to)) {
        fclose(in);
        return 2;
    }
    static char piece[COPY_PIECE];
    size_t n;
    int written = 1;
    // Stops at the first write that falls short.
    while (written && (n = fread(piece, 1, sizeof piece, in)) > 0)
        written = vemo_fwrite_whole(piece, n, save.stream) == 0;
    // ferror tells a read error apart from the end of the file, since fread returns 0 for both.
    int read = !ferror(in);
    fclose(in);
    // vemo_end_save is told whether the copy is whole; when it reports failure, a read error gives
    // 1 and anything else gives 2.
    if (vemo_end_save(&save, written && read))
        return read ? 2 : 1;
    return 0;
}
