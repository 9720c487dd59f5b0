// The demo sample of the installation kit: records for each table, made from fixed
// name lists and a seeded generator, so the same seed always gives the same sample.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "setup/table_writer.h"

namespace virivu::setup {

struct DemoData {
  std::map<std::string, std::vector<Record>> tables;  // by table name ("PIN", ...)
  // Call files for the drop directory: name and contents.
  std::vector<std::pair<std::string, std::string>> callFiles;
  int lastReference = 0;
};

// demo: the whole sample; otherwise only `pins` PIN holders (customer 0).
DemoData makeDemoData(bool demo, int pins, std::int32_t today, unsigned seed);

}  // namespace virivu::setup
