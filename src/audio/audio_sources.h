// The processes with sound open, one AudioSource per process, from the server's streams.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_identity.h"
#include "model/audio.h"
#include "platform/audio_server.h"

namespace brevolin {

using IdentifyStream = std::function<AudioIdentity(const ServerStream&)>;

// Streams without a process id, with an id of 0 or below, and our own are left out; the order
// is that of each process's first stream.
std::vector<AudioSource> list_audio_sources(const ServerState& server, std::int32_t own_pid,
                                            const IdentifyStream& identify);

// The identity of a stream's process on this machine, through the program's cache.
AudioIdentity identify_on_machine(const ServerStream& stream);

}  // namespace brevolin
