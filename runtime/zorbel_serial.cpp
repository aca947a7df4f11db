/*
 * Carries a program's serial writes to their destinations by channel. Channels 0 to 255 pack their
 * bits into gpio_out as records (a two-byte channel, a two-byte bit count, then the data bits,
 * least significant first). serial_end_frame walks those records and hands their bytes, or pauses,
 * to the GPIO layer. Channels 256 and 257 go through an SPI transfer whose reply overwrites the
 * source memory, 0x400 to 0x4ff go to LED writes, and the audio channel appends bytes to the sound
 * buffer under the audio lock. Each used channel has a parameter record that text can set only
 * until its first write. serial_init_frame and serial_end_frame bracket a frame, and zb_serial is
 * the script's entry point.
 */
#include "zorbel_serial.h"

#include <cstddef>
#include <cstring>

#include "lua.h"
#include "zb_args.h"
#include "zorbel_gpio.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"

serial_channel_record *serial_channel[SERIAL_CHANNELS];
int zorbel_serial_inited;

uint8_t gpio_out[SERIAL_STREAM_SIZE];
// The offset where the open record's data starts (just past its header), or where the next record
// would start when none is open.
int32_t gpio_pos0;
// The number of bits written into the open record.
int32_t gpio_bpos;
// The offset of the open record's two-byte bit count, filled in when the record is closed.
int32_t gpio_blen_pos;
// -1 when no record is open, so the next write to any channel opens one.
int32_t last_gpio_channel = -1;

uint8_t spi_temp_buffer[SERIAL_SPI_BUFFER_SIZE];

uint8_t serial_sound_buffer[SERIAL_SOUND_SIZE];
int32_t serial_sound_buffer_pos;

// Records live here for the whole run; a slot of serial_channel points at its
// record once the channel has been used.
static serial_channel_record channel_records[SERIAL_CHANNELS];

static void lock_audio()
{
    zorbel_hook.sound.lock_audio();
}

static void unlock_audio()
{
    zorbel_hook.sound.unlock_audio();
}

static int peek_byte(int addr)
{
    return zorbel_peek(pstate, pstate->live_cart, addr);
}

// The port and pin are split from the channel number: channel 0x412 gives port 4 and pin 0x12.
static void reset_record(serial_channel_record *r, int channel)
{
    r->id = channel;
    r->port = channel / 256;
    r->pin = channel & 255;
    r->dma = 10;
    r->freq = 800000;
    r->type = 0x100800;
    r->brightness = 55;
    r->invert = 0;
    r->leds = 0;
    r->used = 0;
}

// Everything written since the last frame end lies below gpio_pos0 once the
// open record is closed; the rest of the stream is still clear.
static void clear_stream()
{
    memset(gpio_out, 0, (size_t)gpio_pos0);
    gpio_bpos = 0;
    gpio_pos0 = 0;
    gpio_blen_pos = 0;
    last_gpio_channel = -1;
}

static void serial_first_use()
{
    if (zorbel_serial_inited)
        return;
    memset(serial_channel, 0, sizeof serial_channel);
    memset(gpio_out, 0, sizeof gpio_out);
    gpio_pos0 = gpio_bpos = gpio_blen_pos = 0;
    last_gpio_channel = -1;
    zorbel_serial_inited = 1;
}

// The record is reset only on the channel's first use, so its parameters last until
// serial_init_runtime.
serial_channel_record *allocate_channel(int channel)
{
    if (channel < 0 || channel >= SERIAL_CHANNELS)
        return nullptr;
    if (!serial_channel[channel]) {
        serial_channel[channel] = &channel_records[channel];
        reset_record(serial_channel[channel], channel);
    }
    return serial_channel[channel];
}

static void close_open_record()
{
    if (gpio_bpos <= 0)
        return;
    // The bit count is stored little-endian: 300 bits is stored as bytes 44 and 1, and advances
    // gpio_pos0 by 38 bytes.
    gpio_out[gpio_blen_pos] = (uint8_t)(gpio_bpos & 255);
    gpio_out[gpio_blen_pos + 1] = (uint8_t)(gpio_bpos >> 8);
    gpio_pos0 += (gpio_bpos + 7) / 8;
    gpio_bpos = 0;
}

static void open_record(int channel)
{
    close_open_record();
    gpio_out[gpio_pos0] = (uint8_t)(channel & 255);
    gpio_out[gpio_pos0 + 1] = (uint8_t)(channel >> 8);
    gpio_blen_pos = gpio_pos0 + 2;
    gpio_pos0 += 4;
    gpio_bpos = 0;
    last_gpio_channel = channel;
}

// Channels 0-255: the bits join the frame stream. 0 when the stream is full.
static int write_bits(int channel, int addr, int bits)
{
    // A pause always opens a record of its own.
    int fresh = channel != last_gpio_channel || channel == SERIAL_PAUSE_CHANNEL;
    // A record that reaches the most bits it can carry is continued in a new
    // one, whose header takes four more bytes.
    int start = fresh ? 0 : gpio_bpos;
    // The open record's bits take their bytes whether the record is continued or closed. Each
    // split at SERIAL_RECORD_MAX_BITS adds another four-byte header.
    int64_t extra_headers = 4 * (((int64_t)start + bits - 1) / SERIAL_RECORD_MAX_BITS);
    if (gpio_pos0 + ((int64_t)gpio_bpos + bits + 7) / 8 + extra_headers > SERIAL_STREAM_LIMIT) {
        zorbel_hook.player.show_notice("serial buffer overflow", 1000);
        // On overflow, the open record's bytes written so far are zeroed and its bit count
        // dropped.
        memset(gpio_out + gpio_pos0, 0, (size_t)(gpio_bpos + 7) / 8);
        gpio_bpos = 0;
        return 0;
    }
    if (fresh)
        open_record(channel);
    // The pause length is bits / 8, stored as 16 bits little-endian. For example, bits = 800
    // stores 100, 0. The record carries exactly 16 bits, which is the minimum serial_end_frame
    // requires for a pause.
    if (channel == SERIAL_PAUSE_CHANNEL) {
        int us = bits / 8;
        gpio_out[gpio_pos0] = (uint8_t)(us & 255);
        gpio_out[gpio_pos0 + 1] = (uint8_t)((us >> 8) & 255);
        gpio_bpos = 16;
        return bits;
    }
    int byte = 0;
    // Bits are read from memory least significant bit first, one byte per eight bits, and ORed
    // into the stream, which relies on the stream having been zeroed. When the record is full, a
    // new record on the same channel continues it.
    for (int i = 0; i < bits; i++) {
        if (gpio_bpos == SERIAL_RECORD_MAX_BITS)
            open_record(channel);
        if ((i & 7) == 0)
            byte = peek_byte(addr + i / 8);
        if (byte >> (i & 7) & 1)
            gpio_out[gpio_pos0 + gpio_bpos / 8] |= (uint8_t)(1 << (gpio_bpos & 7));
        gpio_bpos++;
    }
    return bits;
}

static int gather(int addr, int bits)
{
    // Lengths longer than the buffer are cut to its size. Only that many bytes are read.
    int n = (bits + 7) / 8;
    if (n > SERIAL_SPI_BUFFER_SIZE)
        n = SERIAL_SPI_BUFFER_SIZE;
    for (int i = 0; i < n; i++)
        spi_temp_buffer[i] = (uint8_t)peek_byte(addr + i);
    return n;
}

static int write_spi(serial_channel_record *r, int addr, int bits)
{
    int n = gather(addr, bits);
    if (!zorbel_gpio_hw.spi_transfer(r, spi_temp_buffer, n))
        return 0;
    // The transfer's reply is written back over the bytes that were sent. If the transfer fails,
    // memory is untouched and 0 is returned.
    for (int i = 0; i < n; i++)
        zorbel_poke(pstate, pstate->live_cart, addr + i, spi_temp_buffer[i]);
    return bits;
}

// The LED bytes pass through the SPI buffer too: it is free outside an SPI
// write and large enough for any serial length.
static int write_leds(serial_channel_record *r, int addr, int bits)
{
    int n = gather(addr, bits);
    return zorbel_gpio_hw.led_write(r, spi_temp_buffer, n, bits) ? bits : 0;
}

static void queue_sound(int addr, int bytes)
{
    lock_audio();
    // Bytes that do not fit in the buffer's free space are dropped.
    for (int i = 0; i < bytes && serial_sound_buffer_pos < SERIAL_SOUND_SIZE; i++)
        serial_sound_buffer[serial_sound_buffer_pos++] = (uint8_t)peek_byte(addr + i);
    unlock_audio();
}

int write_to_serial_channel(int channel, int addr, int bits)
{
    if (bits < 1 || channel < 0 || channel >= SERIAL_CHANNELS)
        return 0;
    serial_first_use();
    serial_channel_record *r = allocate_channel(channel);
    // A channel that matches none of the cases below is only marked used and reports the full bit
    // count.
    int result = bits;
    if (channel < 256) {
        result = write_bits(channel, addr, bits);
    } else if (channel == 256 || channel == 257) {
        if (!write_spi(r, addr, bits))
            return 0;
    } else if (channel >= 0x400 && channel <= 0x4ff) {
        if (!write_leds(r, addr, bits))
            return 0;
    } else if (channel == SERIAL_AUDIO_CHANNEL) {
        queue_sound(addr, bits / 8);
    }
    // Once a channel is marked used, set_serial_parameters ignores it.
    r->used = 1;
    return result;
}

static int is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number at p (an optional '-', then digits) up to end; 0 when
// there is none. Values beyond 32 bits stop growing.
static int32_t read_decimal(const char *p, const char *end)
{
    // "-12x" gives -12, and a lone "-" gives 0. Digits beyond 32 bits stop adding, and the result
    // is capped at 0x7fffffff.
    int negative = p < end && *p == '-';
    if (negative)
        p++;
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++)
        if (v <= 0x7fffffff)
            v = v * 10 + (*p - '0');
    if (v > 0x7fffffff)
        v = 0x7fffffff;
    return (int32_t)(negative ? -v : v);
}

static void set_parameter(serial_channel_record *r, const char *key, size_t len, int32_t v)
{
    static const struct {
        const char *name;
        size_t field;
    } keys[] = {
        {"freq", offsetof(serial_channel_record, freq)},
        {"dma", offsetof(serial_channel_record, dma)},
        {"type", offsetof(serial_channel_record, type)},
        {"brightness", offsetof(serial_channel_record, brightness)},
        {"invert", offsetof(serial_channel_record, invert)},
        {"leds", offsetof(serial_channel_record, leds)},
    };
    // Names must match in full and in length. Unknown keys are ignored. The value's bytes are
    // written at the matching field's offset.
    for (const auto &k : keys)
        if (strlen(k.name) == len && memcmp(k.name, key, len) == 0)
            memcpy((char *)r + k.field, &v, sizeof v);
}

void set_serial_parameters(int channel, const char *text)
{
    if (channel < 0 || channel >= SERIAL_CHANNELS || !text)
        return;
    serial_first_use();
    serial_channel_record *r = allocate_channel(channel);
    if (r->used)
        return;
    const char *p = text;
    while (is_space(*p))
        p++;
    // Text that starts with a digit sets only the frequency.
    if (*p >= '0' && *p <= '9') {
        r->freq = read_decimal(p, p + strlen(p));
        return;
    }
    // Otherwise the text is read as space-separated key:value words. For example, "freq:400000
    // leds:30" sets two fields. A word without a colon ends the parsing, and each later word
    // begins at the next lowercase letter.
    while (*p) {
        const char *end = p;
        while (*end && !is_space(*end))
            end++;
        const char *colon = (const char *)memchr(p, ':', (size_t)(end - p));
        if (!colon)
            break;
        set_parameter(r, p, (size_t)(colon - p), read_decimal(colon + 1, end));
        p = end;
        while (*p && !(*p >= 'a' && *p <= 'z'))
            p++;
    }
}

void serial_end_frame()
{
    if (!zorbel_serial_inited)
        return;
    close_open_record();
    // The walk never reads past what was written, however the records look.
    int p = 0;
    // Each record must fit wholly below gpio_pos0. A truncated record ends the walk.
    while (p + 4 <= gpio_pos0) {
        int channel = gpio_out[p] | gpio_out[p + 1] << 8;
        int bits = gpio_out[p + 2] | gpio_out[p + 3] << 8;
        int n = (bits + 7) / 8;
        p += 4;
        if (p + n > gpio_pos0)
            break;
        if (channel == SERIAL_PAUSE_CHANNEL) {
            // A pause is passed on as its 16-bit value. Every other record sends each data byte to
            // its channel.
            if (n >= 2)
                zorbel_gpio_hw.pause(gpio_out[p] | gpio_out[p + 1] << 8);
        } else {
            for (int i = 0; i < n; i++)
                gpio_write(channel, gpio_out[p + i]);
        }
        p += n;
    }
    // The stream and the SPI buffer start the next frame empty.
    clear_stream();
    memset(spi_temp_buffer, 0, sizeof spi_temp_buffer);
}

void serial_init_frame()
{
    if (!zorbel_serial_inited)
        return;
    close_open_record();
    // Bits written since the last frame end are dropped unsent.
    clear_stream();
    memset(spi_temp_buffer, 0, sizeof spi_temp_buffer);
}

void serial_init_runtime()
{
    lock_audio();
    // The sound buffer is emptied even before any serial use. Allocated records stay allocated but
    // return to their defaults.
    serial_sound_buffer_pos = 0;
    unlock_audio();
    if (!zorbel_serial_inited)
        return;
    for (int c = 0; c < SERIAL_CHANNELS; c++)
        if (serial_channel[c])
            reset_record(serial_channel[c], c);
    close_open_record();
    clear_stream();
}

void serial_exit_runtime() {}

int zb_serial(lua_State *L)
{
    int channel = zb_arg_int(L, 1);
    // The third argument, shifted right by 13, gives the bit count.
    int bits = zb_arg_num(L, 3) >> 13;
    int count = lua_isnoneornil(L, 4) ? 1 : zb_arg_int(L, 4);
    // The CPU charge is bits times repeats over 64: 6400 bits once costs 100. It is clamped to int
    // range.
    int64_t charge = (int64_t)bits * count / 64;
    spend_cpu(charge > 0x7fffffff ? 0x7fffffff : charge < -0x7fffffff ? -1 : (int)charge);
    // Exactly two arguments, the second a string, set parameters instead of writing.
    if (lua_gettop(L) == 2 && zb_arg_string(L, 2)) {
        set_serial_parameters(channel, zb_arg_string(L, 2));
        return 0;
    }
    int addr = zb_arg_int(L, 2);
    // Each repeat writes the same memory range again.
    for (int i = 0; i < count; i++)
        write_to_serial_channel(channel, addr, bits);
    return 0;
}
