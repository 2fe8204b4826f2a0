#include "menubar/readout_faces.h"

#include <array>
#include <utility>

namespace brevolin {
namespace {

struct FaceWords {
  std::string_view id;
  std::string_view prefix;   // what the readout's text starts with
  std::string_view caption;  // what fits above the figure
};

// Captions short enough for a square the height of a panel.
constexpr std::array<FaceWords, 10> kWords = {{
    {"cpu", "CPU ", "CPU"},
    {"memory", "RAM ", "RAM"},
    {"pressure", "PRESSURE ", "PRESS"},
    {"network", "\u2193", "\u2193"},
    {"disk", "DISK ", "DISK"},
    {"gpu", "GPU ", "GPU"},
    {"battery", "", "BAT"},
    {"temperature", "", "TEMP"},
    {"fan", "", "FAN"},
    {"reclaimable", "\u21BA ", "\u21BA"},
}};

constexpr std::string_view kCharging = "\u26A1\uFE0E";

bool is_unit(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/')) return false;
  return true;
}

const FaceWords* words_of(std::string_view id) {
  for (const auto& w : kWords)
    if (w.id == id) return &w;
  return nullptr;
}

}  // namespace

ReadoutFace readout_face(std::string_view id, const std::optional<Readout>& readout,
                         std::string_view style, const std::vector<float>* ring) {
  ReadoutFace face;
  const FaceWords* words = words_of(id);
  face.caption = words ? std::string(words->caption) : std::string(id);
  std::string rest = readout ? readout->text : "\u2014";
  if (readout && words && rest.starts_with(words->prefix)) rest.erase(0, words->prefix.size());
  // Units go up to the caption, so the figure keeps to its digits and is drawn as large as the
  // square allows; "rpm" is what "FAN" already says.
  const bool charging = rest.ends_with(kCharging);
  if (charging) rest.erase(rest.size() - kCharging.size());
  if (rest.size() > 1 && rest.ends_with("%")) {
    rest.pop_back();
    face.caption += charging ? " \u26A1" : " %";  // the sign stands in for the percent
  }
  if (auto space = rest.rfind(' ');
      space != std::string::npos && is_unit(std::string_view(rest).substr(space + 1))) {
    std::string unit = rest.substr(space + 1);
    rest.erase(space);
    if (unit != "rpm") face.caption += " " + unit;
  }
  face.graph = style != "value";
  if (style != "graph") face.figure = std::move(rest);
  if (face.graph && ring) face.ring = *ring;
  return face;
}

std::string readout_face_tooltip(std::string_view id, const std::optional<Readout>& readout) {
  const FaceWords* words = words_of(id);
  const std::string caption = words ? std::string(words->caption) : std::string(id);
  if (!readout) return caption + " \u2014";
  // Texts that start with their name say it already ("CPU 7%"); the others get the caption.
  if (words && !words->prefix.empty() && readout->text.starts_with(words->prefix))
    return readout->text;
  return caption + " " + readout->text;
}

}  // namespace brevolin
