// One answer to a page call: the JSON text of a value, or a user-facing failure text.
#pragma once

#include <string>

namespace brevolin {

struct Answer {
  bool ok = true;
  std::string body;  // JSON text when ok, the error text otherwise

  static Answer value(std::string json) { return {true, std::move(json)}; }
  static Answer null() { return {true, "null"}; }
  static Answer error(std::string text) { return {false, std::move(text)}; }
};

}  // namespace brevolin
