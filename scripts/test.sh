#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer,
# UndefinedBehaviorSanitizer and the script engine's invariant checks
# (warnings are errors) into build-test/ and the player optimized (warnings
# are errors) into build-release/, and runs every test (the tests of the
# players' ways out run both builds' players); then builds the programs
# where threads meet (the audio device's and the forum client's, and the
# player run for long) with ThreadSanitizer into build-tsan/ and runs them
# there.
set -euo pipefail
cd "$(dirname "$0")/.."
ZORBEL_DEPS_STAMP=build-test/.packages
. scripts/deps.sh
zorbel_install_packages "${ZORBEL_PACKAGES[@]}" "${ZORBEL_TEST_PACKAGES[@]}"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZORBEL_SANITIZE=ON -DZORBEL_WERROR=ON -DZORBEL_TESTS=ON >/dev/null
cmake --build build-test
# The optimized build run.sh makes, with warnings as errors: the optimizer
# finds truncations the debug build does not. Its players are the ones users
# run: the whole-program tests of the ways out and the memcheck runs run
# them too (ZORBEL_RELEASE_DIR).
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORBEL_WERROR=ON -DZORBEL_TESTS=OFF -DZORBEL_BENCH=OFF >/dev/null
cmake --build build-release
export ZORBEL_RELEASE_DIR="$PWD/build-release"
# A locale with a comma decimal point, so the number tests can show that
# reading and writing numbers ignore it.
mkdir -p build-test/locale
[ -d build-test/locale/de_DE.UTF-8 ] ||
    localedef -i de_DE -f UTF-8 build-test/locale/de_DE.UTF-8 >/dev/null 2>&1 || true
export LOCPATH="$PWD/build-test/locale"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
(cd build-test && ctest --output-on-failure -j"$(nproc)" --timeout 600)

# Only the libraries these programs need are built (the player is built
# for the browser's export test already).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZORBEL_TSAN=ON -DZORBEL_WERROR=ON -DZORBEL_TESTS=ON -DZORBEL_BENCH=OFF >/dev/null
cmake --build build-tsan --target audio_tests browser_tests player_thread_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
(cd build-tsan && ctest --output-on-failure -j"$(nproc)" --timeout 600)
