/*
 * Names, in the media library's numbering, the keyboard scancodes the console binds to its default
 * buttons. The values are given explicitly because they must match that library's numbering and
 * leave gaps where no key is bound. Changing a value changes which physical key the name refers
 * to.
 */
#ifndef ZORBEL_SCANCODES_H
#define ZORBEL_SCANCODES_H

// The keyboard scancodes (the media library's numbering) of the console's
// default button keys.
enum zorbel_scancode {
    SCANCODE_A = 4,
    SCANCODE_C = 6,
    SCANCODE_D = 7,
    SCANCODE_E = 8,
    SCANCODE_F = 9,
    SCANCODE_K = 14,
    SCANCODE_M = 16,
    SCANCODE_N = 17,
    SCANCODE_P = 19,
    SCANCODE_Q = 20,
    SCANCODE_S = 22,
    SCANCODE_V = 25,
    SCANCODE_W = 26,
    SCANCODE_X = 27,
    SCANCODE_Z = 29,
    SCANCODE_RETURN = 40,
    SCANCODE_ESCAPE = 41,
    SCANCODE_TAB = 43,
    SCANCODE_INSERT = 73,
    SCANCODE_DELETE = 76,
    SCANCODE_RIGHT = 79,
    SCANCODE_LEFT = 80,
    SCANCODE_DOWN = 81,
    SCANCODE_UP = 82,
    SCANCODE_KP_1 = 89,
    SCANCODE_KP_2 = 90,
    SCANCODE_KP_4 = 92,
    SCANCODE_KP_5 = 93,
    SCANCODE_KP_6 = 94,
    SCANCODE_KP_8 = 96,
    SCANCODE_LCTRL = 224,
    SCANCODE_LSHIFT = 225,
    SCANCODE_RCTRL = 228,
};

#endif
