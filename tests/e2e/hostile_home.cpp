// hostile_home HOME: fills HOME with the files that once aborted, hung or exhausted the
// application (see tests/hostile/HostileFiles.h) and prints one line per project:
//   project <id> <what>
#include <cstdio>

#include "hostile/HostileFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_home HOME\n");
    return 2;
  }
  for (const auto& p : hostile::writeHostileHome(argv[1])) std::printf("project %s %s\n", p.id.c_str(), p.what.c_str());
  return 0;
}
