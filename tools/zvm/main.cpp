/*
** zvm: runs a console-dialect script on the engine alone.
**
**   zvm [--slice N] FILE.lua
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "zvm_run.h"

static int usage(void)
{
    fprintf(stderr, "usage: zvm [--slice N] FILE.lua\n");
    return 1;
}

int main(int argc, char **argv)
{
    int32_t slice = ZVM_NO_SLICE;
    const char *path = NULL;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--slice") == 0) {
            if (i + 1 >= argc)
                return usage();
            char *end;
            long n = strtol(argv[++i], &end, 10);
            // The empty check catches "--slice ''", where strtol reads nothing yet end already
            // sits at the terminator; "0" or "5x" fail the range and end checks.
            if (*argv[i] == '\0' || *end != '\0' || n < 1 || n > ZVM_NO_SLICE) {
                fprintf(stderr, "zvm: bad slice '%s' (1 to %d cycles)\n", argv[i], ZVM_NO_SLICE);
                return 1;
            }
            slice = (int32_t)n;
        } else if (path == NULL && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path == NULL)
        return usage();
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
        fprintf(stderr, "zvm: cannot open %s\n", path);
        return 1;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    // The error flag is read before fclose, because the stream cannot be queried once closed.
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        fprintf(stderr, "zvm: cannot read %s\n", path);
        return 1;
    }
    // Text goes with its length, so zero bytes reach the loader.
    return zvm_run(path, text.data(), text.size(), slice, stdout, stderr, NULL);
}
