// The real player, zorbel_dyn, run as a child process by a script. Each run
// is killed after a minute, so that a run that hangs fails its test instead
// of holding up the others.
#ifndef PLAYER_CHILD_H
#define PLAYER_CHILD_H

#include <cstdlib>
#include <string>
#include <vector>

#include "test_child.h"

// script run by bash, with the player as $0 and words as $1...; the media
// library's dummy drivers unless env says otherwise (later assignments win;
// a second "env -u NAME" unsets one).
inline child_run run_player_script_with(const std::string &player, const std::string &home,
                                        const std::string &script,
                                        const std::vector<std::string> &words = {},
                                        const std::vector<std::string> &env = {})
{
    std::vector<std::string> argv = {"timeout",
                                     "-s",
                                     "KILL",
                                     "60",
                                     "env",
                                     "HOME=" + home,
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"bash", "-c", "umask 022; " + script, player});
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(argv);
}

inline child_run run_player_script(const std::string &home, const std::string &script,
                                   const std::vector<std::string> &words = {},
                                   const std::vector<std::string> &env = {})
{
    return run_player_script_with(ZORBEL_BINARY_DIR "/zorbel_dyn", home, script, words, env);
}

// A copy of the player and what it reads beside itself in folder/player/,
// which every user may enter and run: another user runs the player from there
// wherever the checkout lives (a folder only its owner may enter, say). The
// copy's path, or "" when it could not be made.
inline std::string copy_player_into(const std::string &folder)
{
    const std::string place = folder + "/player";
    const std::string script = "set -e; mkdir -p '" + place +
                               "'; cp '" ZORBEL_BINARY_DIR "/zorbel_dyn' '" ZORBEL_BINARY_DIR
                               "/data.pod' '" +
                               place + "/'; chmod 0755 '" + folder + "' '" + place + "'";
    return std::system(script.c_str()) == 0 ? place + "/zorbel_dyn" : "";
}

#endif
