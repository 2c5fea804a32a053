#include <cstdio>

int main(int argc, char** argv) {
  std::puts("Quillmark");
  return 0;
}
