#ifndef VEMO_SCANCODES_H
#define VEMO_SCANCODES_H

// Keys are numbered by scancode, in the media library's numbering (the USB
// keyboard usage ids). The values are written down here so that nothing
// above the platform layer includes the library's headers;
// vemo_platform_sdl.cpp checks each against the library's own. Only the
// keys something reads are named.
enum vemo_scancode {
    VEMO_SCANCODE_A = 4,
    VEMO_SCANCODE_C = 6,
    VEMO_SCANCODE_D = 7,
    VEMO_SCANCODE_E = 8,
    VEMO_SCANCODE_F = 9,
    VEMO_SCANCODE_K = 14,
    VEMO_SCANCODE_M = 16,
    VEMO_SCANCODE_N = 17,
    VEMO_SCANCODE_P = 19,
    VEMO_SCANCODE_Q = 20,
    VEMO_SCANCODE_R = 21,
    VEMO_SCANCODE_S = 22,
    VEMO_SCANCODE_V = 25,
    VEMO_SCANCODE_W = 26,
    VEMO_SCANCODE_X = 27,
    VEMO_SCANCODE_Z = 29,
    VEMO_SCANCODE_1 = 30,
    VEMO_SCANCODE_6 = 35,
    VEMO_SCANCODE_8 = 37,
    VEMO_SCANCODE_9 = 38,
    VEMO_SCANCODE_0 = 39,
    VEMO_SCANCODE_RETURN = 40,
    VEMO_SCANCODE_ESCAPE = 41,
    VEMO_SCANCODE_BACKSPACE = 42,
    VEMO_SCANCODE_TAB = 43,
    VEMO_SCANCODE_CAPSLOCK = 57,
    VEMO_SCANCODE_F1 = 58,
    VEMO_SCANCODE_F4 = 61,
    VEMO_SCANCODE_F11 = 68,
    VEMO_SCANCODE_INSERT = 73,
    VEMO_SCANCODE_HOME = 74,
    VEMO_SCANCODE_PAGEUP = 75,
    VEMO_SCANCODE_DELETE = 76,
    VEMO_SCANCODE_END = 77,
    VEMO_SCANCODE_PAGEDOWN = 78,
    VEMO_SCANCODE_RIGHT = 79,
    VEMO_SCANCODE_LEFT = 80,
    VEMO_SCANCODE_DOWN = 81,
    VEMO_SCANCODE_UP = 82,
    VEMO_SCANCODE_KP_ENTER = 88,
    VEMO_SCANCODE_KP_1 = 89,
    VEMO_SCANCODE_KP_2 = 90,
    VEMO_SCANCODE_KP_4 = 92,
    VEMO_SCANCODE_KP_5 = 93,
    VEMO_SCANCODE_KP_6 = 94,
    VEMO_SCANCODE_KP_8 = 96,
    VEMO_SCANCODE_LCTRL = 224,
    VEMO_SCANCODE_LSHIFT = 225,
    VEMO_SCANCODE_LALT = 226,
    VEMO_SCANCODE_RCTRL = 228,
    VEMO_SCANCODE_RSHIFT = 229,
    VEMO_SCANCODE_RALT = 230,
};

// Every scancode is below this: the key state arrays have an entry each.
#define VEMO_NUM_SCANCODES 512
// The entries the GUI keys are marked in from the modifier state.
#define VEMO_KEY_LEFT_GUI  500
#define VEMO_KEY_RIGHT_GUI 501

#endif
