// messaging_peer: runs the local messaging service, its navigation server and
// the chat-media file store on free loopback ports for local runs of the app.
//
//   messaging_peer [--portrait-origin URL]
//
// Prints "messaging peer navigation http://127.0.0.1:<port>/navi.xml" first
// (the address a "setting" file's "nav" entry takes), then the KMTP address
// and the file store's, and serves until interrupted. The service hands out
// the file store's upload tokens and addresses, and navigation names the
// file store as the upload server. URL prefixes the sample avatar paths (the
// community service's origin serves them). The sample user u10001 ("steve")
// finds unread texts waiting in his mailbox.
#include <csignal>
#include <cstdio>
#include <string>

#include <pthread.h>

#include "testpeers/messaging/filestore/FileStoreServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"

int main(int argc, char** argv) {
  lmpeer::MessagingService::Options options;
  options.sampleMailbox = true;  // local runs: steve's unread texts
  options.sampleMail = true;     // and the sample discussion's waiting text
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--portrait-origin" && i + 1 < argc) {
      options.portraitOrigin = argv[++i];
    } else {
      std::fprintf(stderr, "usage: messaging_peer [--portrait-origin URL]\n");
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the servers' threads start

  testpeers::FileStoreServer files;
  options.uploadToken = [&files] { return files.issueToken(); };
  options.fileUrl = [&files](const std::string& key) { return files.urlOf(key); };
  lmpeer::MessagingService service(options);
  testpeers::NaviServer navi;
  if (service.port() == 0 || navi.port() == 0 || files.port() == 0) {
    std::fprintf(stderr, "messaging_peer: cannot listen on 127.0.0.1\n");
    return 1;
  }
  navi.setNavi(service.host() + ":" + std::to_string(service.port()), "", files.uploadAddress());
  std::printf("messaging peer navigation %s\n", navi.url().c_str());
  std::printf("messaging peer listening on %s:%d\n", service.host().c_str(), service.port());
  std::printf("messaging peer file store %s\n", files.uploadAddress().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
