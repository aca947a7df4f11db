// A plain driver: the code compressor on its worst text (65535 equal bytes
// but one) and on code-like text of the same length, with a checksum of the
// output so a faster compressor can be seen to write the same bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorbel_pxa.h"

namespace
{

using clock_type = std::chrono::steady_clock;

uint32_t checksum(const uint8_t *p, int n)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

std::string worst_text()
{
    std::string t(PXA_MAX_TEXT, 'a');
    t[PXA_MAX_TEXT / 2] = 'b';
    return t;
}

// Lines of a game loop with varying names and numbers, so matches are short
// and many candidates share a hash.
std::string code_text()
{
    static const char *lines[] = {
        "function update_actor_%d(a)\n",
        "  a.x += a.dx * %d\n",
        "  if btn(%d) then a.dy -= 1 end\n",
        "  spr(%d, a.x, a.y, 1, 1, a.flip)\n",
        "  for i=1,#things do local t=things[i] t.age+=%d end\n",
        "  print(\"score \"..score, %d, 2, 7)\n",
        "end -- of actor %d\n",
    };
    std::string code;
    unsigned seed = 7;
    for (int i = 0; code.size() < PXA_MAX_TEXT; i++) {
        seed = seed * 1103515245u + 12345u;
        char line[128];
        snprintf(line, sizeof line, lines[i % 7], (int)(seed >> 16) % 300);
        code += line;
    }
    code.resize(PXA_MAX_TEXT);
    return code;
}

void run(const char *name, const std::string &text, int rounds)
{
    static uint8_t out[PXA_WORK_SIZE];
    int size = 0;
    double best = 1e30;
    for (int r = 0; r < rounds; r++) {
        clock_type::time_point start = clock_type::now();
        size = compress_mini(text.data(), out, (int)text.size());
        double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
        if (ms < best)
            best = ms;
    }
    printf("%-8s %6d bytes -> %6d  best of %d: %9.3f ms  checksum %08x\n", name, (int)text.size(),
           size, rounds, best, checksum(out, size));
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1)
        rounds = 1;
    run("worst", worst_text(), rounds);
    run("code", code_text(), rounds);
    return 0;
}
