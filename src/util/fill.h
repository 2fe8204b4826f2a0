// Sentences with outside data in them (process, device and server names, paths, branches):
// the data is only ever substituted into a fixed template, never read as a template itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brevolin {

// Replaces each "{}" of the template, left to right, by the next argument, copied verbatim
// (a "{}" or "%n" inside an argument stays as it is). A placeholder without an argument is
// left out.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args);

}  // namespace brevolin
