// hostile_home HOME: fills HOME with the files that once aborted, hung or exhausted the
// application (see tests/hostile/HostileFiles.h) and prints one line per project:
//   project <id> <what>
// and the user's own files it puts beside them, one line each:
//   user <path below HOME>
#include <cstdio>

#include "hostile/HostileFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_home HOME\n");
    return 2;
  }
  for (const auto& p : hostile::writeHostileHome(argv[1])) std::printf("project %s %s\n", p.id.c_str(), p.what.c_str());
  for (const auto& f : hostile::writeUsersOwnFiles(argv[1])) std::printf("user %s\n", f.c_str());
  return 0;
}
