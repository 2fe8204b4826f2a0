#include <cstdio>

int main(int argc, char** argv) {
  std::puts("Brevolin " BREVOLIN_VERSION ": the sampler, engine and web interface are being built.");
  return 0;
}
