// The Audio screen's commands: the report, per-app loudness, device settings, and the system's
// sound settings.
#include "audio/audio_report.h"
#include "audio/mixer.h"
#include "commands/command_table.h"
#include "commands/links.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

Answer audio(CommandContext&, const ArgReader&) {
  return Answer::value(audio_report_json(audio_snapshot()));
}

Answer set_app_loudness_command(CommandContext&, const ArgReader& args) {
  const std::string key = args.text("key");
  const float volume = args.number("volume");
  const bool muted = args.boolean("muted");
  LoudnessAnswer a = set_app_loudness(key, volume, muted);
  if (!a.ok) return Answer::error(std::move(a.text));
  return Answer::value(json::quote(a.text));
}

Answer set_audio_device_command(CommandContext&, const ArgReader& args) {
  DeviceChange change;
  change.id = args.unsigned32("id");
  change.output = args.boolean("output");
  change.make_default = args.optional_boolean("default");
  change.volume = args.optional_number("volume");
  change.muted = args.optional_boolean("muted");
  if (auto error = set_audio_device(change)) return Answer::error(std::move(*error));
  return Answer::null();
}

}  // namespace
}  // namespace brevolin

BREVOLIN_COMMANDS(audio) {
  using namespace brevolin;
  table.blocking("audio", audio);
  table.blocking("set_app_loudness", set_app_loudness_command);
  // The sound server may be slow to answer (or stopped): its wait must not hold the main thread.
  table.blocking("set_audio_device", set_audio_device_command);
  // The desktop's own sound settings, where recording and playback are allowed per app.
  table.deferred("open_audio_privacy", [](CommandContext&, const ArgReader&, AnswerDone done) {
    open_sound_settings(std::move(done));
  });
}
