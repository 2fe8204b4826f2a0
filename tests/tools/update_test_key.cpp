// Makes the key pair the update test signs its releases with: a header carrying the public key's
// Base64 line for the test builds of the program, and the secret key for the test.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "util/base64.h"

int main(int argc, char** argv) {
  if (argc != 3 || sodium_init() < 0) return 2;
  unsigned char id[8], pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  randombytes_buf(id, sizeof id);
  crypto_sign_keypair(pk, sk);
  auto bytes = [](const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
  };
  std::ofstream(argv[1]) << "#define BREVOLIN_TEST_UPDATE_PUBKEY \""
                         << brevolin::base64_encode("Ed" + bytes(id, 8) + bytes(pk, sizeof pk))
                         << "\"\n";
  std::ofstream(argv[2], std::ios::binary) << bytes(id, 8) << bytes(sk, sizeof sk);
  return 0;
}
