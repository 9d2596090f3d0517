// The instance checksum of the trace: published digests, and lengths on each
// side of the padding's boundaries (55 bytes fit one block, 56 need two).
#include <gtest/gtest.h>

#include <string>

#include "system/sha256.h"

namespace {

struct Case {
  std::string message;
  const char* digest;
};

TEST(Sha256, KnownDigests) {
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.message.data());
    EXPECT_EQ(sha256_hex(bytes, c.message.size()), c.digest) << c.message.size() << " bytes";
  }
}

// Bytes given in two pieces hash as the bytes joined, wherever the cut.
TEST(Sha256, TwoPiecesAsOne) {
  std::string bytes;
  for (int i = 0; i < 200; i++) bytes += static_cast<char>(i * 37);
  for (const std::size_t cut : {0, 1, 55, 56, 63, 64, 65, 128, 199, 200})
    EXPECT_EQ(sha256_hex(bytes.substr(0, cut), bytes.substr(cut)), sha256_hex(bytes)) << cut;
}

}  // namespace
