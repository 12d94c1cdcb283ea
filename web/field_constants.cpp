// Writes the field's size and the seeds' range as a script for the page,
// run under node as the page is built, so the page's scripts take them from
// the headers every program draws with rather than writing them again.
#include <cstdio>

#include "field/circle.h"
#include "field/seed.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: field_constants FILE.js\n");
    return 2;
  }
  std::FILE *out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Made as the page is built, from field/circle.h and "
               "field/seed.h.\n"
               "const orbelaneField = Object.freeze({\n"
               "  width: %d, height: %d, // the field, in its own units\n"
               "  firstSeed: %u, lastSeed: %u,\n"
               "});\n",
               fieldWidth, fieldHeight, unsigned(firstSeed),
               unsigned(lastSeed));
  return std::fclose(out) == 0 ? 0 : 1;
}
