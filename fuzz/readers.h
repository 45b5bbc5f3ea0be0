#pragma once
// Every reader of outside input, each called as the application calls it, with the checks that
// must hold whatever the bytes: the fuzz targets and the regression test share these.
#include <string>
#include <string_view>
#include <vector>

namespace ward360::fuzz {

struct Reader {
  const char* name;  // the fuzz target's and its corpus folders' name
  // "" when the reader answered as it must (a result or a message naming the file), else what
  // went wrong. Crashes, hangs and undefined behaviour are the sanitizers' to catch.
  std::string (*read)(std::string_view bytes);
};

const std::vector<Reader>& Readers();
const Reader* FindReader(std::string_view name);

}  // namespace ward360::fuzz
