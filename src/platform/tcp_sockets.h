// The TCP sockets a process holds. The kernel's socket table is read once per sample (or per
// command) and joined with each asked-for process's descriptors, never re-read per process.
#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/net_rates.h"
#include "platform/roots.h"

namespace brevolin {

struct TcpSocket {
  std::uint32_t family = 0;  // AF_INET or AF_INET6
  std::uint16_t port = 0;    // local port, host byte order
  bool listening = false;
  bool established = false;
  std::uint32_t uid = 0;  // the account that opened the socket, known even when its holder is not
};

// The TCP table of one network namespace, by socket inode; only sockets with a local port.
// Listening sockets are cheap to list; the others are added only once a process turns out to
// hold a listening socket, since finding them walks the kernel's whole connection table.
struct NamespaceSockets {
  std::unordered_map<std::uint64_t, TcpSocket> by_inode;
  bool any_listening = false;
  bool complete = false;         // holds the established sockets too
  bool all_connections = false;  // holds every established socket, not only listeners' ones
};

// One snapshot. Processes in another network namespace (containers, sandboxed apps) see other
// sockets, so each namespace's table is read on first use and kept for the snapshot's life.
// Not shared between threads: each sample or command makes its own.
struct TcpSnapshot {
  Roots roots;
  std::unordered_map<std::uint64_t, NamespaceSockets> namespaces;  // by namespace inode
  std::uint64_t own_namespace = 0;  // ours, which netlink answers for; 0 when unknown
};

TcpSnapshot make_tcp_snapshot(const Roots& roots);

// The TCP sockets behind the descriptors of pid, one per socket, in descriptor order. Empty when
// the process ended or its descriptors are not ours to read.
std::vector<TcpSocket> process_tcp_sockets(TcpSnapshot& snapshot, std::int32_t pid);

// Whether pid holds an established TCP connection, to any port and in either direction: someone
// is talking to it, or it to someone. The first call about a process holding a TCP socket that
// does not listen walks the namespace's whole connection table, so it is asked only about the
// few processes that might otherwise be stopped. False when the process ended or its descriptors
// are not ours to read.
bool holds_tcp_connection(TcpSnapshot& snapshot, std::int32_t pid);

// What the samples keep between them about the listening sockets of our network namespace:
// which process holds each, and the connections on each port. Counting connections walks the
// kernel's whole connection table, so it is done afresh every few samples, whenever the
// listeners change, and whenever the snapshot holds the connections anyway.
struct ListenerCache {
  SocketOwners owners;
  std::unordered_map<std::uint16_t, std::uint32_t> connections;  // by port
  std::uint32_t samples_since_count = 0;
};

// The listening ports of our network namespace by the process holding each socket (the lowest
// pid when several hold one), ascending, with the established connections on each port. The
// processes' descriptors are walked only when a listening socket appears that no walk placed
// yet or its holder ended.
std::unordered_map<std::int32_t, std::vector<PortUse>> listening_ports_by_holder(
    TcpSnapshot& snapshot, ListenerCache& cache);

// The local ports some socket of our network namespace listens on now, IPv4 and IPv6 together.
std::set<std::uint16_t> listening_tcp_ports(const Roots& roots);

// A listening port of our network namespace as the kernel's table names it: the account that
// opened the socket is known even where its process cannot be read (another account's, a system
// daemon's, or one of the user's own that made itself unreadable). One per port and account;
// `connections` counts every established socket on the port.
struct TcpListener {
  std::uint16_t port = 0;
  std::uint32_t uid = 0;
  std::uint32_t connections = 0;
  std::vector<std::uint64_t> sockets;  // the listening sockets' inodes, ascending
  bool operator==(const TcpListener&) const = default;
};

// Ordered by port, then uid.
std::vector<TcpListener> tcp_listeners(const Roots& roots);

// Whether a process whose descriptors we may read holds each of the sockets (by inode). Walks
// every process's descriptor table: asked only about a listener no sampled process holds, to
// tell a server started since the sample from a holder that cannot be read.
bool held_where_readable(const Roots& roots, const std::vector<std::uint64_t>& sockets);

}  // namespace brevolin
