// community_peer: runs the local community service for local runs of the app.
//
//   community_peer [--port N] [--sample | --empty]
//
// Prints "community peer listening on http://127.0.0.1:<port>" and serves
// until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "testpeers/community/CommunityPeer.h"

int main(int argc, char** argv) {
  testpeers::CommunityPeer::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      long port = std::strtol(argv[++i], nullptr, 10);
      if (port < 0 || port > 65535) {
        std::fprintf(stderr, "community_peer: bad port\n");
        return 2;
      }
      options.port = static_cast<uint16_t>(port);
    } else if (arg == "--sample") {
      options.sampleData = true;
    } else if (arg == "--empty") {
      options.sampleData = false;
    } else {
      std::fprintf(stderr, "usage: community_peer [--port N] [--sample | --empty]\n");
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start

  testpeers::CommunityPeer peer(options);
  if (peer.port() == 0) {
    std::fprintf(stderr, "community_peer: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("community peer listening on %s\n", peer.origin().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
