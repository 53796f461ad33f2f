// PeerServer: the community peer's HTTP server. The HTTP library parses,
// routes and answers; every connection is served on a thread of its own,
// and every client is held to time limits on the peer's Clock, so that a
// client that sends slowly, stops midway or says nothing holds its own
// connection and no other.
//
// Why this shape: the library's own server serves connections on a small
// pool of threads (one per core, eight at least) and lets each wait on its
// client for as long as a byte comes every few seconds (its time limit is
// per read): a dozen clients sending a byte every two seconds take every
// thread, and nobody else is answered. A loop of our own over every socket
// would need a parser of our own; a thread per connection keeps the
// library's, and only needs each thread's time bounded:
//   - Each accepted connection gets a new thread (the library's
//     new_task_queue), up to Limits::connections at once; one past them
//     waits in the listen queue until a connection ends.
//   - A client has Limits::requestTime to send a request, its header and
//     its body (the first request from when it connected, a later one from
//     its first byte), and as long again to take the reply (from the
//     reply's first byte); a kept-alive connection may stay silent
//     Limits::idleTime between two requests. Past any of them the
//     connection is closed, and nothing more is read or written on it: its
//     client sees it close, unanswered.
// So no connection holds its thread longer than those bounds whatever its
// client does, and the threads a crowd of slow clients takes come back.
// Memory stays bounded however slowly a client sends: a body is taken as
// it arrives (IncomingBody), a multipart one's parts written to disk, a
// form held up to its bound only.
//
// Every wait on a client is a platform::pollUntil on the Clock given, so a
// test moves a VirtualClock past the limits instead of waiting for them.
//
// Thread safety: stopServing() may be called from any thread; everything
// else as on the library's Server (handlers run on the connections'
// threads, several at once).
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>

#include "platform/core/Clock.h"

namespace testpeers {

class PeerServer : public httplib::Server {
 public:
  struct Limits {
    size_t connections = 0;  // served at once
    size_t requestsPerConnection = 0;
    platform::Clock::Duration requestTime{};
    platform::Clock::Duration idleTime{};
  };

  PeerServer(std::shared_ptr<platform::Clock> clock, Limits limits);
  ~PeerServer() override;
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  // Stops taking connections (the library's stop()) and shuts down every
  // connection being served, so that a thread waiting on its client wakes
  // at once and ends; listen returns once every connection's thread ended.
  void stopServing();

 private:
  struct Connections;
  class ConnectionThreads;
  // Serves the connection `sock` (accepted by the library) on the calling
  // thread, request after request, and closes it.
  bool process_and_close_socket(socket_t sock) override;

  const std::shared_ptr<platform::Clock> clock_;
  const Limits limits_;
  const std::shared_ptr<Connections> connections_;
};

}  // namespace testpeers
