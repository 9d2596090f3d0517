// SHA-256 of a byte string, as 64 lower-case hex digits: the checksum that
// names an instance file in a trace, the same as sha256sum prints.
#pragma once

#include <cstddef>
#include <string>

std::string sha256_hex(const unsigned char* data, std::size_t length);
