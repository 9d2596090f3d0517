// Fuzz target for the instance reader: any text, however malformed, must be
// refused or accepted without a crash, an out-of-bounds read, a leak or a
// hang, and an accepted reading must be one the run can use.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "environment/instance.h"

namespace {

// Stops the run on a broken promise, whatever the build's NDEBUG.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_instance: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const instance_reading reading = parse_instance(text);
  if (reading.status != instance_status::ok) return 0;

  require(reading.dimension >= min_cities, "accepted fewer cities than the run needs");
  require(reading.cities.size() == static_cast<std::size_t>(reading.dimension),
          "accepted a coordinate section that does not hold DIMENSION cities");
  for (const city_point& city : reading.cities)
    require(std::isfinite(city.x) && std::isfinite(city.y), "accepted a coordinate that is not finite");

  // The reader is a pure function of the text.
  const instance_reading again = parse_instance(text);
  require(again.status == reading.status && again.dimension == reading.dimension &&
              again.cities.size() == reading.cities.size(),
          "two readings of one text differ");
  return 0;
}
