/*
 * Unpacks in pair order through one reader, because a step's position depends on the pairs before
 * it.
 */
#include "tests/reference/kept_draws.h"

#include "environment/traffic.h"

namespace reference {

void unpack_draws(const packed_draws& draws, unsigned short* codes, std::size_t pairs) {
  packed_reader reader(draws, no_traffic);
  for (std::size_t p = 0; p < pairs; p++) codes[p] = static_cast<unsigned short>(reader.next());
}

}  // namespace reference
