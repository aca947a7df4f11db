/*
 * Looks up the wiringPi calls by name in the shared library on the first request, tries only once
 * per run, and keeps the reason a try failed so callers can report it. Calls installed through
 * rpi_wiringpi_use are returned instead of the library's until null is installed. Installing null
 * also clears the one-try mark and the reason.
 */
#include "rpi_wiringpi.h"

#include <cstdio>

#include <dlfcn.h>

const char *rpi_wiringpi_library = "libwiringPi.so";

static const rpi_wiringpi *installed;
static rpi_wiringpi loaded;
static int load_tried, load_worked;
static char problem[512];

template <typename F> static int find(void *lib, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(lib, name));
    if (!*out)
        snprintf(problem, sizeof problem, "%s lacks the call %s", rpi_wiringpi_library, name);
    return *out != nullptr;
}

static int load_library()
{
    void *lib = dlopen(rpi_wiringpi_library, RTLD_NOW);
    if (!lib) {
        const char *why = dlerror();
        snprintf(problem, sizeof problem, "the library %s could not be loaded (%s)",
                 rpi_wiringpi_library, why ? why : "not found");
        return 0;
    }
    rpi_wiringpi w;
    // The && chain stops at the first missing call, so problem names that one; loaded is written
    // only once every call was found.
    if (find(lib, "wiringPiSetup", &w.wiringPiSetup) && find(lib, "pinMode", &w.pinMode) &&
        find(lib, "digitalWrite", &w.digitalWrite) && find(lib, "digitalRead", &w.digitalRead) &&
        find(lib, "wiringPiSPISetup", &w.wiringPiSPISetup) &&
        find(lib, "wiringPiSPIDataRW", &w.wiringPiSPIDataRW) &&
        find(lib, "delayMicroseconds", &w.delayMicroseconds)) {
        loaded = w;
        return 1;
    }
    dlclose(lib);
    return 0;
}

const char *rpi_wiringpi_problem()
{
    return problem;
}

const rpi_wiringpi *rpi_wiringpi_get()
{
    if (installed)
        return installed;
    // After a failed load, later calls return null without retrying until
    // rpi_wiringpi_use(nullptr) resets the mark.
    if (!load_tried) {
        load_tried = 1;
        load_worked = load_library();
    }
    return load_worked ? &loaded : nullptr;
}

void rpi_wiringpi_use(const rpi_wiringpi *calls)
{
    installed = calls;
    if (!calls) {
        load_tried = load_worked = 0;
        problem[0] = 0;
    }
}
