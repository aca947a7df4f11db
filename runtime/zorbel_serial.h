#ifndef ZORBEL_SERIAL_H
#define ZORBEL_SERIAL_H

// Numbered serial channels a cart feeds with serial(): bit streams for the
// pins 0-254 and pauses (255) are collected into the frame stream and sent
// when the frame ends; SPI buses (256, 257) and LED strips (0x400-0x4ff) are
// written during the call; 0x808 queues 8-bit samples for the audio thread.

#include <cstdint>

struct lua_State;

#define SERIAL_CHANNELS        4096
#define SERIAL_PAUSE_CHANNEL   255
#define SERIAL_AUDIO_CHANNEL   0x808
#define SERIAL_STREAM_SIZE     0x40000
#define SERIAL_STREAM_LIMIT    0x3fffa
#define SERIAL_SPI_BUFFER_SIZE 0x8000
#define SERIAL_SOUND_SIZE      2048
// The most bits one record carries: its length field holds 16 bits, and a
// whole number of bytes keeps a continued record's bytes where one long
// record would have put them.
#define SERIAL_RECORD_MAX_BITS 65528

struct serial_channel_record {
    int32_t id;
    int32_t port;
    int32_t pin;
    int32_t dma;
    int32_t freq;
    int32_t type;
    int32_t brightness;
    int32_t invert;
    int32_t leds;
    int32_t used;
};

// One slot a channel number, null until the channel is first used.
extern serial_channel_record *serial_channel[SERIAL_CHANNELS];
extern int zorbel_serial_inited;

// The frame stream and its open record.
extern uint8_t gpio_out[SERIAL_STREAM_SIZE];
extern int32_t gpio_pos0;
extern int32_t gpio_bpos;
extern int32_t gpio_blen_pos;
extern int32_t last_gpio_channel;

extern uint8_t spi_temp_buffer[SERIAL_SPI_BUFFER_SIZE];

// The serial audio queue, drained by the mixer's post-mix hook; both sides
// touch it only under the audio lock (zorbel_hook.sound).
extern uint8_t serial_sound_buffer[SERIAL_SOUND_SIZE];
extern int32_t serial_sound_buffer_pos;

// serial(channel, text) sets parameters; serial(channel, addr, len, [count])
// writes len bytes from addr count times.
int zb_serial(lua_State *L);

serial_channel_record *allocate_channel(int channel);
// Bits written (0 for none, a refused channel or a failed set-up).
int write_to_serial_channel(int channel, int addr, int bits);
void set_serial_parameters(int channel, const char *text);
// Sends the frame stream through the pins; called by flip.
void serial_end_frame();
// Empties the audio queue and puts every channel back to its defaults.
void serial_init_runtime();
void serial_init_frame();
void serial_exit_runtime();

#endif
