// The player as zorbel_dyn starts it, on the fake platform instead of a
// window, played by a script: the program that the tests hand to
// scripts/play.sh in place of the real player, so that a cart is played
// through the same preparation, bundle and switches as scripts/run.sh CART
// and a test can still press keys and change files while it runs.
//
// The script is the file that ZB_FAKE_PLAYER_SCRIPT names, one step a line,
// each host frame 33 ms of the fake clock:
//   frames N             N host frames before the next step
//   hold SCANCODE 0|1    a key held down (1) or let go (0)
//   press SCANCODE CODE  a key's press, with the character CODE it types
//   copy FROM TO         the file FROM copied over TO (an editor's save)
//   wheel X Y            the mouse wheel turned by X and Y notches
// When the script ends the player quits. Standard output gets the cart's
// printh lines and, at the end, "script done" or "script cut short at line
// N" when the player quit before the script was done.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_main.h"
#include "vemo_scancodes.h"
#include "vemo_state.h"
#include "zorbel_start.h"

namespace
{

std::ifstream script;
int line_number = 0;
int frames_left = 0;
bool script_done = false;
int (*player_update)() = nullptr;

void hold(int scancode, int down)
{
    vemo_fake_state *f = vemo_fake();
    f->keys[scancode] = down ? 1 : 0;
    f->mod_state = f->keys[VEMO_SCANCODE_LCTRL] ? VEMO_KMOD_LCTRL : 0;
}

bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in && out;
}

// The steps up to the next frames step; the player quits at the end.
void next_steps()
{
    std::string line;
    while (frames_left == 0 && std::getline(script, line)) {
        line_number++;
        std::istringstream words(line);
        std::string op, a, b;
        words >> op >> a >> b;
        if (op == "frames") {
            frames_left = atoi(a.c_str());
        } else if (op == "hold") {
            hold(atoi(a.c_str()), atoi(b.c_str()));
        } else if (op == "press") {
            vemo_fake_push_key(VEMO_EVENT_KEY_DOWN, atoi(a.c_str()), atoi(b.c_str()),
                               vemo_fake()->mod_state);
        } else if (op == "wheel") {
            vemo_event wheel{};
            wheel.type = VEMO_EVENT_MOUSE_WHEEL;
            wheel.x = atoi(a.c_str());
            wheel.y = atoi(b.c_str());
            vemo_fake_push_event(wheel);
        } else if (op == "copy") {
            if (!copy_file(a, b))
                printf("fake_player: could not copy %s to %s\n", a.c_str(), b.c_str());
        } else if (!op.empty()) {
            printf("fake_player: unknown step at line %d: %s\n", line_number, line.c_str());
        }
    }
    if (frames_left == 0) {
        script_done = true;
        vemo_quit = 1;
    }
}

int scripted_update()
{
    vemo_fake()->ticks += 33;
    if (!script_done)
        next_steps();
    frames_left--;
    return player_update();
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = getenv("ZB_FAKE_PLAYER_SCRIPT");
    script.open(path ? path : "");
    if (!script) {
        fprintf(stderr, "fake_player: ZB_FAKE_PLAYER_SCRIPT names no readable script\n");
        return 2;
    }
    vemo_fake_reset();
    vemo_fake()->ticks = 1000;
    vemo_platform_set(vemo_platform_fake());
    zorbel_install_components();
    player_update = vemo_app_hook.update;
    vemo_app_hook.update = scripted_update;
    int status = vemo_main(argc, argv);
    if (script_done)
        printf("script done\n");
    else
        printf("script cut short at line %d\n", line_number);
    return status;
}
