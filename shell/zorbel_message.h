#ifndef ZORBEL_MESSAGE_H
#define ZORBEL_MESSAGE_H

// The one-line status message at the bottom of the screen, which every part
// of the player uses to tell the user something, and the hover hint that
// shows on frames without one.

struct vemo_bitmap;

// Every message shows for 400 ms and the extra milliseconds it asks for; the
// shell's own messages ask for these.
#define ZORBEL_MESSAGE_BASE  400
#define ZORBEL_MESSAGE_SHORT 1000
#define ZORBEL_MESSAGE_LONG  1500

// Shows text (its first 255 characters) from now for 400 + extra_ms
// milliseconds, replacing any message at once; returns when it ends. Under
// -x it is told on standard output, as a reply to what the cart asked.
int show_message(const char *text, int extra_ms);
// The same for the player's own notices (hardware, devkit): under -x they
// are told on standard error and in the log, away from the cart's lines.
int show_notice(const char *text, int extra_ms);
int show_message_ex(const char *text, int extra_ms);
// The same with the text formatted from two integers.
int show_message_2(const char *format, int extra_ms, int a, int b);
int show_message_2_ex(const char *format, int extra_ms, int a, int b);
int show_notice_2(const char *format, int extra_ms, int a, int b);
// Sets the hover hint, unless a message is due to show for more than
// another 10 ms.
void show_message_hover(const char *format, int a, int b);
// For the cart formats' table, which has no use for the end time.
void zorbel_show_message_plain(const char *text, int extra_ms);

// The message (sliding in and out over its first and last 200 ms) or else the
// hover hint, drawn at the bottom of the back page at host time now.
void draw_status_message(vemo_bitmap *back_page, int now);
// Rows the message is moved down by at time now: 10 when it appears or
// leaves, 0 while it rests.
int status_message_slide(int now);

// The display width of a text in characters, a glyph of code 128 and above
// counting as two.
int visual_strlen(const char *text);

#endif
