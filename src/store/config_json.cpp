/*
 * Converts the settings record to and from JSON. Reading goes through kFields, where each key is
 * bound to a small reader that fills one Config member; read_record applies it over
 * default_config, so absent keys keep their defaults. Writing uses one serialize routine in which
 * the pretty flag chooses only the layout, and the keys come out in the table's order. Nothing
 * here normalises values; load_config and the command code do that afterwards.
 */
#include "store/config_json.h"

#include <array>

#include "store/record_reader.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

using json::Value;

// Each template is instantiated with a pointer to member, so one function per value type serves
// every field of that type.
template <bool Config::*M>
bool rd_bool(Config& c, const Value& v, std::string* why) {
  return json::get_bool(v, c.*M, why);
}
template <std::string Config::*M>
bool rd_text(Config& c, const Value& v, std::string* why) {
  return json::get_string(v, c.*M, why);
}
template <std::vector<std::string> Config::*M>
bool rd_list(Config& c, const Value& v, std::string* why) {
  return json::get_string_list(v, c.*M, why);
}
template <std::uint64_t Config::*M>
bool rd_u64(Config& c, const Value& v, std::string* why) {
  return json::get_u64(v, c.*M, why);
}
template <float Config::*M>
bool rd_f32(Config& c, const Value& v, std::string* why) {
  return json::get_f32(v, c.*M, why);
}

// Read as 32-bit; it is the only field in the table that uses get_u32.
bool rd_minutes(Config& c, const Value& v, std::string* why) {
  return json::get_u32(v, c.cpuHogMinutes, why);
}

// Snoozes must be an object of id to unsigned end time, and any bad value fails the record. The
// map is built locally, so a failure leaves c.snoozed as it was.
bool rd_snoozed(Config& c, const Value& v, std::string* why) {
  if (v.kind != json::Kind::object) {
    if (why) *why = json::invalid_type(v, "a map");
    return false;
  }
  std::map<std::string, std::uint64_t> out;
  for (const auto& member : v.members) {
    std::uint64_t until = 0;
    if (!json::get_u64(member.second, until, why)) return false;
    out[member.first] = until;  // a repeated id: the later one wins
  }
  c.snoozed = std::move(out);
  return true;
}

// Order matters: it must match serialize and the array form, where values are taken by position.
// All flags are false, so any key may be left out.
constexpr std::array<Field<Config>, kConfigFieldCount> kFields{{
    {"launchAtLogin", false, rd_bool<&Config::launchAtLogin>},
    {"notifications", false, rd_bool<&Config::notifications>},
    {"menuBar", false, rd_list<&Config::menuBar>},
    {"menuBarSeparate", false, rd_bool<&Config::menuBarSeparate>},
    {"menuBarStyle", false, rd_text<&Config::menuBarStyle>},
    {"fastSecs", false, rd_u64<&Config::fastSecs>},
    {"idleSecs", false, rd_u64<&Config::idleSecs>},
    {"cpuScale", false, rd_text<&Config::cpuScale>},
    {"networkUnit", false, rd_text<&Config::networkUnit>},
    {"temperatureUnit", false, rd_text<&Config::temperatureUnit>},
    {"theme", false, rd_text<&Config::theme>},
    {"textSize", false, rd_text<&Config::textSize>},
    {"hiddenScreens", false, rd_list<&Config::hiddenScreens>},
    {"pulseTiles", false, rd_list<&Config::pulseTiles>},
    {"cpuHogPercent", false, rd_f32<&Config::cpuHogPercent>},
    {"cpuHogMinutes", false, rd_minutes},
    {"memoryGrowthGb", false, rd_f32<&Config::memoryGrowthGb>},
    {"diskBurstGb", false, rd_f32<&Config::diskBurstGb>},
    {"networkBurstGb", false, rd_f32<&Config::networkBurstGb>},
    {"idleDevHours", false, rd_u64<&Config::idleDevHours>},
    {"staleHours", false, rd_u64<&Config::staleHours>},
    {"abandonedHours", false, rd_u64<&Config::abandonedHours>},
    {"onboarded", false, rd_bool<&Config::onboarded>},
    {"seenVersion", false, rd_text<&Config::seenVersion>},
    {"snoozed", false, rd_snoozed},
}};

// Same key order as kFields. Snoozes come out as a nested object in the std::map's sorted id
// order: ids b=5 and a=3 are written as a then b.
std::string serialize(const Config& c, bool pretty) {
  json::Writer w(pretty);
  w.begin_object();
  w.field("launchAtLogin", c.launchAtLogin);
  w.field("notifications", c.notifications);
  w.field("menuBar", c.menuBar);
  w.field("menuBarSeparate", c.menuBarSeparate);
  w.field("menuBarStyle", c.menuBarStyle);
  w.field("fastSecs", c.fastSecs);
  w.field("idleSecs", c.idleSecs);
  w.field("cpuScale", c.cpuScale);
  w.field("networkUnit", c.networkUnit);
  w.field("temperatureUnit", c.temperatureUnit);
  w.field("theme", c.theme);
  w.field("textSize", c.textSize);
  w.field("hiddenScreens", c.hiddenScreens);
  w.field("pulseTiles", c.pulseTiles);
  w.field("cpuHogPercent", c.cpuHogPercent);
  w.field("cpuHogMinutes", c.cpuHogMinutes);
  w.field("memoryGrowthGb", c.memoryGrowthGb);
  w.field("diskBurstGb", c.diskBurstGb);
  w.field("networkBurstGb", c.networkBurstGb);
  w.field("idleDevHours", c.idleDevHours);
  w.field("staleHours", c.staleHours);
  w.field("abandonedHours", c.abandonedHours);
  w.field("onboarded", c.onboarded);
  w.field("seenVersion", c.seenVersion);
  w.key("snoozed");
  w.begin_object();
  for (const auto& [id, until] : c.snoozed) w.field(id, until);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace

std::optional<Config> read_config(const json::Value& v, std::string* why) {
  Config c = default_config();
  // Passes 0 where the action log passes its field count. With the header's array rule, a short
  // array leaves its trailing fields at their defaults.
  if (!read_record<Config>(v, kFields, 0, c, why)) return std::nullopt;
  return c;
}

std::optional<Config> read_config_text(std::string_view text, std::string* why) {
  auto parsed = json::parse(text);
  if (!parsed) {
    if (why) *why = parsed.error;
    return std::nullopt;
  }
  // Parse errors are reported before any field is looked at.
  return read_config(*parsed.value, why);
}

// Both writers share serialize and differ only in layout.
std::string serialize_config_pretty(const Config& c) { return serialize(c, true); }
std::string serialize_config(const Config& c) { return serialize(c, false); }

}  // namespace brevolin
