// community_peer: runs the local community service for local runs of the app.
//
//   community_peer [--port N] [--sample | --empty] [--followed-users N] [--state FILE]
//
// --port N: the service listens there; a port another socket holds stops
// the start with status 1 and a line naming it (it is never shared).
//
// --followed-users N: with the sample, steve (10001) follows N more users
// (SampleData::addFollowedUsers), more than one page of them from 18 on.
//
// --state FILE: the service keeps its community in FILE (SQLite, made when
// missing; see CommunityStore.h): everything an act accepted is committed
// there before it is answered, and a service started again over FILE serves
// it, on the port it had (when that port is free), so the addresses it handed
// out answer again. A new FILE starts from the sample (with
// --followed-users applied then, and only then). A FILE that cannot be used
// (another running service keeps it, not a state file of this service,
// damaged, not readable for want of room on the disk) stops the start with
// status 1 and a line saying why; the file stays as it was.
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
#include "testpeers/community/SampleCommunity.h"

int main(int argc, char** argv) {
  testpeers::CommunityPeer::Options options;
  options.keepRequests = false;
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
    } else if (arg == "--state" && i + 1 < argc) {
      options.stateFile = argv[++i];
    } else if (arg == "--followed-users" && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || n < 0 || n > 1000) {
        std::fprintf(stderr, "community_peer: bad number of followed users\n");
        return 2;
      }
      options.followedUsers = static_cast<int>(n);
    } else {
      std::fprintf(stderr,
                   "usage: community_peer [--port N] [--sample | --empty] [--followed-users N] [--state FILE]\n");
      return 2;
    }
  }
  if (!options.sampleData && !options.stateFile.empty()) {
    std::fprintf(stderr, "community_peer: --state keeps the sample community; --empty has none\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start

  testpeers::CommunityPeer peer(options);
  if (!peer.stateError().empty()) {
    std::fprintf(stderr, "community_peer: cannot use the state file %s\n", peer.stateError().c_str());
    return 1;
  }
  if (peer.port() == 0) {
    if (options.port != 0) {
      std::fprintf(stderr, "community_peer: cannot listen on 127.0.0.1:%u\n",
                   static_cast<unsigned>(options.port));
    } else {
      std::fprintf(stderr, "community_peer: cannot listen on 127.0.0.1\n");
    }
    return 1;
  }
  std::printf("community peer listening on %s\n", peer.origin().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
