// messaging_peer: runs the local messaging service, its navigation server and
// the chat-media file store on free loopback ports for local runs of the app.
//
//   messaging_peer [--portrait-origin URL] [--sample-time MILLIS] [--redstone-calls] [--state FILE]
//                  [--community-state ACCOUNTS] [--files DIR] [--ports-file PORTS]
//
// Prints "messaging peer navigation http://127.0.0.1:<port>/navi.xml" first
// (the address a "setting" file's "nav" entry takes), then the KMTP address
// and the file store's, and serves until interrupted. The service hands out
// the file store's upload tokens and addresses, and navigation names the
// file store as the upload server. URL prefixes the sample avatar paths (the
// community service's origin serves them). The sample user u10001 ("steve")
// finds unread texts waiting in his mailbox, sent at MILLIS (ms since the
// epoch; default: now): a service started again for the same app data with
// the same MILLIS holds the mail that app pulled before, so it is not
// delivered twice. The sample user u10002 ("redstone", 红石工程师) answers
// every private text sent to him with "收到：" + the text, once (the
// service answers for him: MessagingService::Options::answerers).
//
// --state FILE: the service keeps its state in FILE (SQLite, made when
// missing; see MessagingService::Options::stateFile), so a service started
// again over it carries on where the last one stopped; a fresh FILE starts
// from the sample. Redstone's answers go on with it: a text stored and not
// yet answered when the service stopped is answered when it starts again,
// and none twice.
//
// --community-state ACCOUNTS: the community service's state file, whose
// registered accounts log in with the messaging tokens it gave them (read
// only, at each login of a token the service does not know; a missing file
// holds no account): see MessagingService::Options::communityState. Their
// avatar paths are prefixed with URL as the sample's are.
//
// --files DIR: the file store keeps what it accepts in DIR (made when
// missing) and listens on the port it had there before (when that port is
// free), so a picture sent in an earlier run is still fetched from the
// address its message holds (testpeers::FileStoreServer). A DIR it cannot
// keep (another service's file store holds it, a file in it cannot be read)
// ends the service at once with status 1 and a line saying why.
//
// --ports-file PORTS: the service listens where PORTS says (one line: the
// navigation, KMTP, file store and call server ports, blank-separated); a
// missing or empty PORTS lets it take free ports, which it then writes there.
// A service killed and started again with the same PORTS (and the same
// --state and --sample-time) is back on its addresses, as a real one
// restarted would be: an app that cached its navigation finds it again.
// A port of PORTS that another socket holds ends the start with status 1 and
// the line "messaging_peer: cannot listen on 127.0.0.1:<port> (<server>)",
// the server being "navigation", "KMTP", "file store" or "call server".
//
// Voice calls: a call server and relay on free loopback ports, named by
// navigation as "voipServer". 红石工程师 (u10002) answers every call at once
// and 苦力怕克星 (u10003) lets it ring; with --redstone-calls, 红石工程师
// also calls steve (u10001) back a second after each text steve sends him
// (steve is then in the chat with him, which opens the incoming call).
// SIGUSR1 is a test's cue: 红石工程师 calls steve at once, wherever steve's
// app is (a script sends it once the app shows the screen the call is to
// come over).
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <pthread.h>

#include "testpeers/messaging/filestore/FileStoreServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"

namespace {

// A positive whole number of milliseconds, nothing else.
bool ParseMillis(const char* text, int64_t& out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end && out > 0;
}

// The listening ports of a --ports-file; 0 for a free one.
struct Ports {
  uint16_t navigation = 0, messaging = 0, files = 0, calls = 0;
};

// Reads PORTS: missing or empty gives free ports; anything but four ports
// (1 to 65535) on its first line is refused.
bool ReadPorts(const std::string& path, Ports& ports) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return true;
  std::istringstream fields(line);
  uint16_t* slots[] = {&ports.navigation, &ports.messaging, &ports.files, &ports.calls};
  for (uint16_t* slot : slots) {
    std::string field;
    int value = 0;
    if (!(fields >> field)) return false;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || value < 1 || value > 65535) return false;
    *slot = static_cast<uint16_t>(value);
  }
  std::string rest;
  return !(fields >> rest);
}

// The line of a port the service cannot listen on (another socket holds it).
void CannotListen(const char* what, uint16_t port) {
  if (port != 0) {
    std::fprintf(stderr, "messaging_peer: cannot listen on 127.0.0.1:%u (%s)\n",
                 static_cast<unsigned>(port), what);
  } else {
    std::fprintf(stderr, "messaging_peer: cannot listen on 127.0.0.1 (%s)\n", what);
  }
}

// The server `make` starts on `port`; null, after CannotListen, when its
// socket cannot be had (the servers throw std::runtime_error then).
template <class Make>
auto Listening(const char* what, uint16_t port, Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::runtime_error&) {
    CannotListen(what, port);
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  lmpeer::MessagingService::Options options;
  options.sampleMailbox = true;  // local runs: steve's unread texts
  options.sampleMail = true;     // and the sample discussion's waiting text
  std::string portsFile;
  std::string filesDirectory;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--portrait-origin" && i + 1 < argc) {
      options.portraitOrigin = argv[++i];
    } else if (arg == "--sample-time" && i + 1 < argc && ParseMillis(argv[i + 1], options.sampleMailTime)) {
      ++i;
    } else if (arg == "--state" && i + 1 < argc) {
      options.stateFile = argv[++i];
    } else if (arg == "--community-state" && i + 1 < argc) {
      options.communityState = argv[++i];
    } else if (arg == "--files" && i + 1 < argc) {
      filesDirectory = argv[++i];
    } else if (arg == "--ports-file" && i + 1 < argc) {
      portsFile = argv[++i];
    } else if (arg == "--redstone-calls") {
      options.ring = lmpeer::MessagingService::ScriptedRing{"u10002", "u10001", std::chrono::seconds(1),
                                                            lmpeer::MessagingService::RingWhen::Text};
    } else {
      std::fprintf(stderr,
                   "usage: messaging_peer [--portrait-origin URL] [--sample-time MILLIS] [--redstone-calls] "
                   "[--state FILE] [--community-state ACCOUNTS] [--files DIR] [--ports-file PORTS]\n");
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the servers' threads start

  Ports ports;
  if (!portsFile.empty() && !ReadPorts(portsFile, ports)) {
    std::fprintf(stderr, "messaging_peer: %s does not name four ports\n", portsFile.c_str());
    return 2;
  }
  auto files = Listening("file store", ports.files, [&] {
    return std::make_unique<testpeers::FileStoreServer>(ports.files, filesDirectory);
  });
  if (!files) return 1;
  if (!files->directoryError().empty()) {
    std::fprintf(stderr, "messaging_peer: cannot keep the file store in %s\n",
                 files->directoryError().c_str());
    return 1;
  }
  auto calls = Listening("call server", ports.calls, [&] {
    return std::make_shared<testpeers::CallServer>(nullptr, ports.calls);
  });
  if (!calls) return 1;
  options.port = ports.messaging;
  options.calls = calls;
  options.callees = {{"u10002", lmpeer::MessagingService::Callee::Answers},
                     {"u10003", lmpeer::MessagingService::Callee::LetsRing}};
  options.answerers = {"u10002"};
  testpeers::FileStoreServer* store = files.get();
  options.uploadToken = [store] { return store->issueToken(); };
  options.fileUrl = [store](const std::string& key) { return store->urlOf(key); };
  lmpeer::MessagingService service(options);
  if (!service.StateError().empty()) {
    std::fprintf(stderr, "messaging_peer: cannot use the state file %s\n", service.StateError().c_str());
    return 1;
  }
  if (service.port() == 0) {
    CannotListen("KMTP", ports.messaging);
    return 1;
  }
  auto navi = Listening("navigation", ports.navigation,
                        [&] { return std::make_unique<testpeers::NaviServer>(ports.navigation); });
  if (!navi) return 1;
  if (!portsFile.empty() && ports.navigation == 0) {
    std::ofstream(portsFile) << navi->port() << ' ' << service.port() << ' ' << files->port() << ' '
                             << calls->port() << '\n';
  }
  navi->setNavi(service.host() + ":" + std::to_string(service.port()), calls->address(),
                files->uploadAddress());
  std::printf("messaging peer navigation %s\n", navi->url().c_str());
  std::printf("messaging peer listening on %s:%d\n", service.host().c_str(), service.port());
  std::printf("messaging peer file store %s\n", files->uploadAddress().c_str());
  std::printf("messaging peer call server %s relay %d\n", calls->address().c_str(), calls->relayPort());
  std::fflush(stdout);

  for (int sig = 0; sigwait(&stop, &sig) == 0 && sig == SIGUSR1;)
    service.PlaceCall("u10002", "u10001", lmpeer::MessagingService::Invitation::Valid);
  return 0;
}
