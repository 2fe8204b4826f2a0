/*
 * Converts history records to and from JSON. Writing walks each record through json::Writer in a
 * fixed key order. Reading parses the text once, then hands each object to read_record with a
 * table of entries (key, flag, reader function) that fill a default-built record member by member.
 * A Persisted document holds the minute and hour SysPoint lists, the hourly and daily UsageBucket
 * lists and a [day, bytes] pair. Any reader returning false stops the whole read, leaving its
 * message in `why` when one was given.
 */
#include "store/history_json.h"

#include <array>

#include "store/record_reader.h"

namespace brevolin {
namespace {

using json::Kind;
using json::Value;

// The message is stored only when the caller asked for one; returning false lets each reader fail
// in a single `return fail(...)`.
bool fail(std::string* why, std::string message) {
  if (why) *why = std::move(message);
  return false;
}

// A null becomes 0 instead of an error; every other kind goes to json::get_f64, which decides what
// counts as a number.
bool get_f64_or_null(const Value& v, double& out, std::string* why) {
  if (v.kind == Kind::null) {
    out = 0;
    return true;
  }
  return json::get_f64(v, out, why);
}

bool get_f32_or_null(const Value& v, float& out, std::string* why) {
  if (v.kind == Kind::null) {
    out = 0;
    return true;
  }
  return json::get_f32(v, out, why);
}

// Null clears the optional, so a record without an icon path reads back as none rather than as an
// empty string.
bool get_text_or_null(const Value& v, std::optional<std::string>& out, std::string* why) {
  if (v.kind == Kind::null) {
    out.reset();
    return true;
  }
  std::string s;
  if (!json::get_string(v, s, why)) return false;
  out = std::move(s);
  return true;
}

// A top entry is null for none, or a two-item array such as ["editor", 12.5]. `Get` reads the
// figure at its own width, so one template serves float, double and u64 tops. ["editor"] fails
// with "invalid length 1".
template <typename N, bool (*Get)(const Value&, N&, std::string*)>
bool get_top(const Value& v, std::optional<std::pair<std::string, N>>& out, std::string* why) {
  if (v.kind == Kind::null) {
    out.reset();
    return true;
  }
  if (v.kind != Kind::array) return fail(why, json::invalid_type(v, "null or a pair"));
  if (v.items.size() != 2)
    return fail(why, "invalid length " + std::to_string(v.items.size()) + ", expected a pair");
  std::pair<std::string, N> pair;
  // The name is read before the figure. `out` is assigned only after both succeed, so a failed
  // read leaves it as it was.
  if (!json::get_string(v.items[0], pair.first, why) || !Get(v.items[1], pair.second, why))
    return false;
  out = std::move(pair);
  return true;
}

// --- SysPoint

template <std::uint64_t SysPoint::*M>
bool sp_u64(SysPoint& p, const Value& v, std::string* why) {
  // Unsigned fields go straight to json::get_u64 with no null case. A null in one of them fails
  // the whole read, unlike the float and double fields.
  return json::get_u64(v, p.*M, why);
}
// Each helper is instantiated once per member pointer, so the table holds plain functions rather
// than one hand-written lambda per field.
template <float SysPoint::*M>
bool sp_f32(SysPoint& p, const Value& v, std::string* why) {
  return get_f32_or_null(v, p.*M, why);
}
template <double SysPoint::*M>
bool sp_f64(SysPoint& p, const Value& v, std::string* why) {
  return get_f64_or_null(v, p.*M, why);
}

// The keys must match those serialize_sys_point writes, or a saved value would not come back into
// its member.
constexpr std::array<Field<SysPoint>, 26> kPointFields{{
    {"t", false, sp_u64<&SysPoint::t>},
    {"cpu", false, sp_f32<&SysPoint::cpu>},
    {"cpuUser", false, sp_f32<&SysPoint::cpuUser>},
    {"cpuSystem", false, sp_f32<&SysPoint::cpuSystem>},
    {"cpuMax", false, sp_f32<&SysPoint::cpuMax>},
    {"memUsed", false, sp_u64<&SysPoint::memUsed>},
    {"memApp", false, sp_u64<&SysPoint::memApp>},
    {"memWired", false, sp_u64<&SysPoint::memWired>},
    {"memCompressed", false, sp_u64<&SysPoint::memCompressed>},
    {"memCached", false, sp_u64<&SysPoint::memCached>},
    {"pressure", false, sp_f32<&SysPoint::pressure>},
    {"swap", false, sp_u64<&SysPoint::swap>},
    {"diskRead", false, sp_f64<&SysPoint::diskRead>},
    {"diskWrite", false, sp_f64<&SysPoint::diskWrite>},
    {"netIn", false, sp_f64<&SysPoint::netIn>},
    {"netOut", false, sp_f64<&SysPoint::netOut>},
    {"gpu", false, sp_f32<&SysPoint::gpu>},
    {"watts", false, sp_f32<&SysPoint::watts>},
    {"battery", false, sp_f32<&SysPoint::battery>},
    {"cpuTemp", false, sp_f32<&SysPoint::cpuTemp>},
    {"fan", false, sp_f32<&SysPoint::fan>},
    {"topCpu", false,
     [](SysPoint& p, const Value& v, std::string* why) {
       // The figure inside a top pair follows its width's rule: null reads as 0 here and for the
       // double tops, while topMem's figure goes through json::get_u64 and fails on null.
       return get_top<float, get_f32_or_null>(v, p.topCpu, why);
     }},
    {"topMem", false,
     [](SysPoint& p, const Value& v, std::string* why) {
       return get_top<std::uint64_t, json::get_u64>(v, p.topMem, why);
     }},
    {"topDisk", false,
     [](SysPoint& p, const Value& v, std::string* why) {
       return get_top<double, get_f64_or_null>(v, p.topDisk, why);
     }},
    {"topNet", false,
     [](SysPoint& p, const Value& v, std::string* why) {
       return get_top<double, get_f64_or_null>(v, p.topNet, why);
     }},
    {"seconds", false, sp_f64<&SysPoint::seconds>},
}};

// --- Usage

template <double Usage::*M>
bool us_f64(Usage& u, const Value& v, std::string* why) {
  return get_f64_or_null(v, u.*M, why);
}

// The text is compared with to_text of each listed kind. A kind missing from this list (and from
// the message) makes any file naming it unreadable as a whole.
bool us_kind(Usage& u, const Value& v, std::string* why) {
  if (v.kind == Kind::null) {
    u.kind.reset();
    return true;
  }
  std::string text;
  if (!json::get_string(v, text, why)) return false;
  for (auto k :
       {GroupKind::app, GroupKind::ai, GroupKind::dev, GroupKind::cli, GroupKind::system}) {
    if (to_text(k) == text) {
      u.kind = k;
      return true;
    }
  }
  return fail(
      why, "unknown variant " + json::quote(text) + ", expected one of app, ai, dev, cli, system");
}

// The thirteen fields of the record as first written, then those added since, which older files
// lack and older programs skip.
constexpr std::size_t kUsageFieldsFirst = 13;
// `kind` and `iconPath` carry false although they are among the first thirteen. The flag is a
// per-key setting, separate from the split made by kUsageFieldsFirst.
constexpr std::array<Field<Usage>, 14> kUsageFields{{
    {"id", true,
     [](Usage& u, const Value& v, std::string* why) { return json::get_string(v, u.id, why); }},
    {"name", true,
     [](Usage& u, const Value& v, std::string* why) { return json::get_string(v, u.name, why); }},
    {"kind", false, us_kind},
    {"iconPath", false,
     [](Usage& u, const Value& v, std::string* why) {
       return get_text_or_null(v, u.iconPath, why);
     }},
    {"cpuSecs", true, us_f64<&Usage::cpuSecs>},
    {"memByteSecs", true, us_f64<&Usage::memByteSecs>},
    {"peakMemory", true,
     [](Usage& u, const Value& v, std::string* why) {
       return json::get_u64(v, u.peakMemory, why);
     }},
    {"diskRead", true, us_f64<&Usage::diskRead>},
    {"diskWrite", true, us_f64<&Usage::diskWrite>},
    {"netIn", true, us_f64<&Usage::netIn>},
    {"netOut", true, us_f64<&Usage::netOut>},
    {"energyJ", true, us_f64<&Usage::energyJ>},
    {"seconds", true, us_f64<&Usage::seconds>},
    {"ioUnmeasuredSecs", false, us_f64<&Usage::ioUnmeasuredSecs>},
}};

// --- Persisted

bool read_points(const Value& v, std::deque<SysPoint>& out, std::string* why) {
  // Points are appended, not assigned. On failure the items read so far stay in `out`, and the
  // caller drops the whole Persisted.
  if (v.kind != Kind::array) return fail(why, json::invalid_type(v, "a sequence"));
  for (const auto& item : v.items) {
    auto p = read_sys_point(item, why);
    if (!p) return false;
    out.push_back(std::move(*p));
  }
  return true;
}

// A bucket is [key, {id: usage, ...}], for example [3600000, {"x": {...}}], the form
// serialize_persisted writes.
bool read_bucket(const Value& v, UsageBucket& out, std::string* why) {
  if (v.kind != Kind::array) return fail(why, json::invalid_type(v, "a bucket pair"));
  if (v.items.size() != 2)
    return fail(why,
                "invalid length " + std::to_string(v.items.size()) + ", expected a bucket pair");
  if (!json::get_u64(v.items[0], out.key, why)) return false;
  const Value& map = v.items[1];
  if (map.kind != Kind::object) return fail(why, json::invalid_type(map, "a map"));
  for (const auto& member : map.members) {
    auto u = read_usage(member.second, why);
    if (!u) return false;
    // A repeated id within one bucket fails the read instead of letting one of the two usages be
    // silently dropped.
    if (!out.groups.emplace(member.first, std::move(*u)).second)
      return fail(why, "duplicate field `" + member.first + "`");
  }
  return true;
}

bool read_buckets(const Value& v, std::deque<UsageBucket>& out, std::string* why) {
  if (v.kind != Kind::array) return fail(why, json::invalid_type(v, "a sequence"));
  for (const auto& item : v.items) {
    UsageBucket b;
    if (!read_bucket(item, b, why)) return false;
    out.push_back(std::move(b));
  }
  return true;
}

// The day is an unsigned key that fails on null, while the byte count reads a null as 0. Both must
// succeed, and the first failure short-circuits the second.
bool read_day(Persisted& p, const Value& v, std::string* why) {
  if (v.kind != Kind::array) return fail(why, json::invalid_type(v, "a pair"));
  if (v.items.size() != 2)
    return fail(why, "invalid length " + std::to_string(v.items.size()) + ", expected a pair");
  return json::get_u64(v.items[0], p.disk_written_day.first, why) &&
         get_f64_or_null(v.items[1], p.disk_written_day.second, why);
}

// Reading fills the two point lists, the two bucket lists, then the day pair, each through the
// readers above.
constexpr std::array<Field<Persisted>, 5> kPersistedFields{{
    {"minutes", true,
     [](Persisted& p, const Value& v, std::string* why) { return read_points(v, p.minutes, why); }},
    {"hours", true,
     [](Persisted& p, const Value& v, std::string* why) { return read_points(v, p.hours, why); }},
    {"usage_hours", true,
     [](Persisted& p, const Value& v, std::string* why) {
       return read_buckets(v, p.usage_hours, why);
     }},
    {"usage_days", true,
     [](Persisted& p, const Value& v, std::string* why) {
       return read_buckets(v, p.usage_days, why);
     }},
    {"disk_written_day", false, read_day},
}};

// Writes null for no top, else [name, figure], the exact shape get_top reads back.
template <typename N>
void write_top(json::Writer& w, std::string_view key,
               const std::optional<std::pair<std::string, N>>& top) {
  w.key(key);
  if (!top) {
    w.null();
    return;
  }
  w.begin_array();
  w.string(top->first);
  w.number(top->second);
  w.end_array();
}

}  // namespace

// The key order and spelling here mirror kPointFields. The four top entries go through write_top
// so they stay nullable pairs.
void serialize_sys_point(json::Writer& w, const SysPoint& p) {
  w.begin_object();
  w.field("t", p.t);
  w.field("cpu", p.cpu);
  w.field("cpuUser", p.cpuUser);
  w.field("cpuSystem", p.cpuSystem);
  w.field("cpuMax", p.cpuMax);
  w.field("memUsed", p.memUsed);
  w.field("memApp", p.memApp);
  w.field("memWired", p.memWired);
  w.field("memCompressed", p.memCompressed);
  w.field("memCached", p.memCached);
  w.field("pressure", p.pressure);
  w.field("swap", p.swap);
  w.field("diskRead", p.diskRead);
  w.field("diskWrite", p.diskWrite);
  w.field("netIn", p.netIn);
  w.field("netOut", p.netOut);
  w.field("gpu", p.gpu);
  w.field("watts", p.watts);
  w.field("battery", p.battery);
  w.field("cpuTemp", p.cpuTemp);
  w.field("fan", p.fan);
  write_top(w, "topCpu", p.topCpu);
  write_top(w, "topMem", p.topMem);
  write_top(w, "topDisk", p.topDisk);
  write_top(w, "topNet", p.topNet);
  w.field("seconds", p.seconds);
  w.end_object();
}

void serialize_usage(json::Writer& w, const Usage& u) {
  w.begin_object();
  w.field("id", u.id);
  w.field("name", u.name);
  // An unset kind is written as null, which us_kind reads back as reset, so none survives a round
  // trip.
  w.key("kind");
  if (u.kind)
    w.string(to_text(*u.kind));
  else
    w.null();
  w.field("iconPath", u.iconPath);
  w.field("cpuSecs", u.cpuSecs);
  w.field("memByteSecs", u.memByteSecs);
  w.field("peakMemory", u.peakMemory);
  w.field("diskRead", u.diskRead);
  w.field("diskWrite", u.diskWrite);
  w.field("netIn", u.netIn);
  w.field("netOut", u.netOut);
  w.field("energyJ", u.energyJ);
  w.field("seconds", u.seconds);
  w.field("ioUnmeasuredSecs", u.ioUnmeasuredSecs);
  w.end_object();
}

// The two lambdas capture the one writer by reference, so each list is appended in place to the
// same output.
std::string serialize_persisted(const Persisted& p) {
  json::Writer w;
  auto points = [&](std::string_view key, const std::deque<SysPoint>& list) {
    w.key(key);
    w.begin_array();
    for (const auto& point : list) serialize_sys_point(w, point);
    w.end_array();
  };
  auto buckets = [&](std::string_view key, const std::deque<UsageBucket>& list) {
    w.key(key);
    w.begin_array();
    for (const auto& bucket : list) {
      // Each bucket becomes a two-item array: its numeric key, then an object keyed by group id.
      w.begin_array();
      w.number(bucket.key);
      w.begin_object();
      // Ids are written in the order bucket.groups iterates them. read_bucket fails on a repeated
      // id, so the keys must be unique.
      for (const auto& [id, usage] : bucket.groups) {
        w.key(id);
        serialize_usage(w, usage);
      }
      w.end_object();
      w.end_array();
    }
    w.end_array();
  };
  w.begin_object();
  points("minutes", p.minutes);
  points("hours", p.hours);
  buckets("usage_hours", p.usage_hours);
  buckets("usage_days", p.usage_days);
  // The day pair is written as two numbers in an array, matching read_day's [day, bytes] form.
  w.key("disk_written_day");
  w.begin_array();
  w.number(p.disk_written_day.first);
  w.number(p.disk_written_day.second);
  w.end_array();
  w.end_object();
  return w.take();
}

// Returns none on any fault in the object, so a caller never gets a partly filled point.
std::optional<SysPoint> read_sys_point(const Value& v, std::string* why) {
  SysPoint p;
  if (!read_record<SysPoint>(v, kPointFields, 0, p, why)) return std::nullopt;
  return p;
}

std::optional<Usage> read_usage(const Value& v, std::string* why) {
  Usage u;
  if (!read_record<Usage>(v, kUsageFields, kUsageFieldsFirst, u, why)) return std::nullopt;
  return u;
}

// A parse failure hands the parser's own error to `why`. A structural fault gets the message of
// whichever field reader failed first.
std::optional<Persisted> read_persisted_text(std::string_view text, std::string* why) {
  auto parsed = json::parse(text);
  if (!parsed) {
    if (why) *why = parsed.error;
    return std::nullopt;
  }
  Persisted p;
  if (!read_record<Persisted>(*parsed.value, kPersistedFields, 4, p, why)) return std::nullopt;
  return p;
}

}  // namespace brevolin
