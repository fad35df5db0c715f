#include "batch/pixel_maps.h"

bool write_pixel_maps(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, std::string& problem) {
  problem = "not available";
  return false;
}
