// SHA-256 of a byte string, as 64 lower-case hex digits: the same as
// sha256sum prints.
#pragma once

#include <cstddef>
#include <string>

std::string sha256_hex(const unsigned char* data, std::size_t length);
inline std::string sha256_hex(const std::string& bytes) {
  return sha256_hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
// The SHA-256 of `head` followed by `bytes`, without joining them.
std::string sha256_hex(const std::string& head, const std::string& bytes);
