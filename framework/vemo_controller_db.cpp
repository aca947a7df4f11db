#include "vemo_controller.h"

// Mappings for pads in common use, in the media library's mapping-string
// format. Button and axis numbers are those the Linux drivers report.
const char *const controller_db_mapping[] = {
    // Xbox 360 pad (xpad)
    "030000005e0400008e02000014010000,Xbox 360 Controller,a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,"
    "start:b7,leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,platform:Linux,",
    // Xbox One S pad over USB
    "030000005e040000ea02000001030000,Xbox One S Controller,a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,"
    "start:b7,leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,",
    // Logitech F310 in its XInput mode
    "030000006d0400001dc2000014400000,Logitech F310 Gamepad,a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,"
    "start:b7,leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,",
    // DualShock 4, first and second model (hid-playstation)
    "030000004c050000c405000011010000,PS4 Controller,a:b0,b:b1,x:b3,y:b2,back:b8,guide:b10,"
    "start:b9,leftstick:b11,rightstick:b12,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,platform:Linux,",
    "030000004c050000cc09000011810000,PS4 Controller,a:b0,b:b1,x:b3,y:b2,back:b8,guide:b10,"
    "start:b9,leftstick:b11,rightstick:b12,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,",
    // DualShock 3 over USB
    "030000004c0500006802000011810000,PS3 Controller,a:b0,b:b1,x:b3,y:b2,back:b8,guide:b10,"
    "start:b9,leftstick:b11,rightstick:b12,leftshoulder:b4,rightshoulder:b5,dpup:b13,dpdown:b14,"
    "dpleft:b15,dpright:b16,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,"
    "righttrigger:a5,",
    // Every device the HIDAPI layer drives reports the controller layout
    // itself, in the media library's button order.
    "hidapi,*,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
    "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,"
    "lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,",
    nullptr,
};
