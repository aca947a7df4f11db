#ifndef ZORBEL_BOOT_H
#define ZORBEL_BOOT_H

// The boot sequence: after start-up and every reboot the machine counts boot
// frames from -15, draws a short noise animation, plays the boot sound,
// shows the logo and the boot text, loads the cart named on the command
// line, and at frame 76 mounts the bundle's carts on the virtual disk and
// runs the head cart.

#define ZORBEL_BOOT_FIRST_FRAME -15
#define ZORBEL_BOOT_HEAD_FRAME  76
// GUI picture of the boot screen's logo, and the part of it shown.
#define ZORBEL_GUI_LOGO   2
#define ZORBEL_LOGO_W     40
#define ZORBEL_LOGO_H     10
#define ZORBEL_CART_IMAGE 32768

// The boot text program: printable characters and control letters.
#define ZORBEL_BIOS_PROGRAM_SIZE 256
extern char prog[ZORBEL_BIOS_PROGRAM_SIZE];

// Enters boot mode with a fresh script state, a clear screen and no sound.
void boot_init();
// One boot frame, acting on the frame counter's value.
void move_boot();
// One frame of the splash mode, which the player never enters: any key down
// or any of player 0's buttons held starts the boot sequence again.
void move_splash();
// Mounts the bundle's carts and asks for the head cart to run.
void boot_embedded_cart();
// Arms the boot text program; update_bios_program steps it until it must
// wait a frame or ends.
void run_bios_program();
void update_bios_program();
// A hexadecimal digit's value: '0'-'9' and 'a'-'f'; anything else is 0.
int boot_read_hex(int c);

// Loads the cart named on the command line (-x, -export) as the working
// cart: 0, or 1 when it cannot be loaded.
int zorbel_load_command_line_cart();

#endif
