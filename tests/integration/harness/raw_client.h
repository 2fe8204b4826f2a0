// Bare sockets against the program's bridge, for tests of what it does with connections: opened
// by this process or, forked, as the program's own user; and the program's own figures from
// /proc (sockets, resident memory, its main thread's time on a processor).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace brevolin::testing {

// A connection to 127.0.0.1 at `port`; -1 when none could be made.
int connect_loopback(int port);

// Reads one answer from a blocking socket: its head and the body its Content-Length announces.
// What came, whole or not, once the connection ends or `seconds` pass without a byte.
std::string read_answer(int fd, int seconds = 10);

// Reads from a blocking socket until what came holds `marker`, the connection ends or `seconds`
// pass without a byte; what came.
std::string read_until(int fd, const std::string& marker, int seconds);

// Reads from a blocking socket until the connection ends or `seconds` pass without a byte; what
// came, and whether the connection ended (rather than fell silent or failed).
std::string read_to_end(int fd, int seconds, bool& ended);

// The answer's first line.
std::string status_line(const std::string& answer);

// What `work` returns, run in a child as the program's own user (here when the tests are not
// root).
std::string as_program_user(const std::function<std::string()>& work);

long resident_kib(pid_t pid);
// The process's descriptors that are sockets: what a connection holds (its process table's are
// files, as many as the machine has processes).
std::size_t open_sockets(pid_t pid);
// The time the process's main thread (its main loop) has run on a processor, and has waited for
// one while it could run, in nanoseconds; and how often it went to sleep, for its next event
// mostly.
struct ThreadTime {
  std::uint64_t running = 0;
  std::uint64_t waiting = 0;
  std::uint64_t sleeps = 0;
};
ThreadTime main_thread_time(pid_t pid);

}  // namespace brevolin::testing
