// The local community service as the app meets it over HTTP: what it keeps
// in its state file (a peer started again over the file of the one before),
// the files it refuses (another service's, one it cannot read on a full
// disk), the order of a change's commit and its answer, what a change
// writes there, where a reply is recorded, and the port it takes.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

#include "platform/core/Descriptor.h"
#include "platform/core/MainLoop.h"
#include "platform/net/HttpClient.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteStatement.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/PeerImages.h"
#include "testpeers/community/SampleCommunity.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using platform::HttpParams;
using platform::JsonValue;
using ::testing::HasSubstr;
using testpeers::CommunityPeer;
using testpeers::SampleData;

// A socket listening on 127.0.0.1:`port` (0: a free one) that lets others
// bind the port beside it (SO_REUSEPORT), as another program's server may;
// none when the port cannot be had.
platform::UniqueFd sharingListener(uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 4) != 0)
    return {};
  return fd;
}

uint16_t portOf(const platform::UniqueFd& fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

// Sends `request` to 127.0.0.1:`port` the moment anything listens there (a
// connection refused is tried again at once, until `abandon`) and returns
// the reply, read until the server closes; "" when abandoned or cut.
std::string askAsSoonAsListening(uint16_t port, const std::string& request,
                                 const std::atomic<bool>& abandon) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  platform::UniqueFd fd;
  while (!abandon) {
    fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    fd.reset();
    std::this_thread::yield();
  }
  if (!fd || ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
                 static_cast<ssize_t>(request.size()))
    return "";
  std::string reply;
  const auto clock = platform::Clock::shared();
  const auto deadline = clock->now() + std::chrono::seconds(60);
  while (true) {
    pollfd readable{fd.get(), POLLIN, 0};
    if (platform::pollUntil({&readable, 1}, deadline, *clock) <= 0) return "";
    char buffer[4096];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0) return "";
    if (n == 0) return reply;
    reply.append(buffer, static_cast<size_t>(n));
  }
}

// `unit` `n` times over: a text of n characters when the unit is one.
std::string repeat(const std::string& unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `sql` on the file through a connection of its own, as another
// process reading it would.
void execOn(const std::string& path, const std::string& sql) {
  lmsdk::SqliteConnection db;
  ASSERT_EQ(db.open(path), SQLITE_OK);
  ASSERT_EQ(db.exec(sql), SQLITE_OK) << db.errorMessage();
}

// The first column of the first row `sql` gives on the file, as text.
std::string readFrom(const std::string& path, const std::string& sql) {
  lmsdk::SqliteConnection db;
  if (db.open(path, false) != SQLITE_OK) return "(cannot open)";
  lmsdk::SqliteStatement st = db.prepare(sql);
  return st.step() == SQLITE_ROW ? st.columnText(0) : "(no row: " + db.errorMessage() + ")";
}

// A disk with no room left, for its lifetime the process's default VFS:
// every write of a file SQLite opens fails as a full disk fails it
// (SQLITE_FULL), and so does every mapping of a shared index, which SQLite
// grows by writing (an I/O error, the system's error ENOSPC).
struct NoRoomOnDisk : lmtest::FaultyDisk {
  NoRoomOnDisk()
      : FaultyDisk({[](int) {
                      errno = ENOSPC;
                      return SQLITE_FULL;
                    },
                    [] {
                      errno = ENOSPC;
                      return SQLITE_IOERR_SHMSIZE;
                    }}) {}
};

// Bytes that the service takes for a JPEG picture: its mark, then `size`
// bytes in all.
std::string jpegOfSize(size_t size) {
  std::string bytes = testpeers::tinyJpeg();
  for (size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
  return bytes;
}

// The service program (community_peer) on a state file, until killed.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::string& stateFile) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = LM_COMMUNITY_PEER_PROGRAM;
    std::string option = "--state";
    std::string file = stateFile;
    char* argv[] = {program.data(), option.data(), file.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[256];
    // "community peer listening on http://127.0.0.1:<port>"
    if (out && std::fgets(line, sizeof line, out)) {
      const char* colon = std::strrchr(line, ':');
      if (colon) port_ = static_cast<uint16_t>(std::atoi(colon + 1));
    }
    if (out) std::fclose(out);
  }
  ~ServiceProcess() { kill(); }
  uint16_t port() const { return port_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    (void)::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// Uploads `jpeg` to the service on `port` as the app does, on a connection
// of its own, calling `sent` once the whole request is sent, and returns
// the picture's address; "" when the connection failed or closed before a
// whole answer, or the answer is not an address.
std::string postPicture(uint16_t port, const std::string& jpeg, const std::function<void()>& sent) {
  const std::string boundary = "PictureBoundary";
  const std::string body =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"castle.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n" +
      jpeg + "\r\n--" + boundary + "--\r\n";
  const std::string request =
      "POST /group.do?act=uploadImg HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: multipart/form-data; boundary=" +
      boundary + "\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  const platform::UniqueFd fd = lmtest::ConnectToLoopback(port);
  if (!fd || !lmtest::SendWhole(fd.get(), request)) return "";
  sent();
  std::string reply;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;)
    reply.append(buffer, static_cast<size_t>(n));
  const size_t head = reply.find("\r\n\r\n");
  if (head == std::string::npos) return "";
  const auto json = JsonValue::parse(std::string_view(reply).substr(head + 4));
  if (!json || json->text("state") != "ok") return "";
  return json->text("msg");
}

// A client on a connection of its own to the service on `port` that sends
// what the test gives it, when the test says: one that holds its request
// open, or sends it a byte at a time, or says nothing at all. Real time
// bounds only how long it waits for an answer that never comes.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : fd_(lmtest::ConnectToLoopback(port)) {}
  // False when the service stopped reading, or closed the connection.
  bool send(std::string_view bytes) const { return lmtest::SendWhole(fd_.get(), bytes); }

  // The body of the next answer: its head, then as many bytes as its
  // Content-Length says. None when the connection closed first, or nothing
  // came for 60 s.
  std::optional<std::string> answer() {
    for (;;) {
      const size_t head = received_.find("\r\n\r\n");
      const size_t length = received_.find("Content-Length: ");
      if (head != std::string::npos && length < head) {
        const size_t end = head + 4 + std::stoul(received_.substr(length + 16));
        if (received_.size() >= end) {
          std::string body = received_.substr(head + 4, end - head - 4);
          received_.erase(0, end);
          return body;
        }
      }
      if (receive(std::chrono::seconds(60)) <= 0) return std::nullopt;
    }
  }

  // Whether the service closed the connection, waiting up to `limit` for
  // it; what it sends before is kept for answer().
  bool closed(std::chrono::milliseconds limit) {
    for (;;) {
      const ssize_t n = receive(limit);
      if (n == 0 || (n < 0 && errno != ETIMEDOUT)) return true;
      if (n < 0) return false;
    }
  }

 private:
  // Reads what came within `limit`: the count, 0 when the connection
  // closed, -1 with errno ETIMEDOUT when nothing came, -1 when it failed.
  ssize_t receive(std::chrono::milliseconds limit) {
    pollfd readable{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(limit.count()));
    if (ready <= 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    char buffer[4096];
    const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
    if (n > 0) received_.append(buffer, static_cast<size_t>(n));
    return n;
  }

  platform::UniqueFd fd_;
  std::string received_;
};

// Sends `requests` on one connection to the service on `port`, each once
// the answer to the one before has come, and returns the bodies of the
// answers, up to the first that does not come whole.
std::vector<std::string> answersOnOneConnection(uint16_t port,
                                                const std::vector<std::string>& requests) {
  RawClient client(port);
  std::vector<std::string> bodies;
  for (const std::string& request : requests) {
    std::optional<std::string> body = client.send(request) ? client.answer() : std::nullopt;
    if (!body) break;
    bodies.push_back(std::move(*body));
  }
  return bodies;
}

// A form sent to the service, as a form or as the plain fields of a
// multipart one, and the answer it gets ("<state> <msg>").
struct SentForm {
  const char* name;
  std::string act;
  HttpParams params;
  bool multipart;
  std::string answer;
};

struct CommunityPeerTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  platform::HttpClient client{loop};
  lmtest::TempDir dir;
  std::string stateFile = (dir.path() / "community-service.db").string();

  std::unique_ptr<CommunityPeer> start(const std::string& file) {
    return std::make_unique<CommunityPeer>(CommunityPeer::Options{true, 0, clock, file});
  }

  // Sends `act` with `params` as a form (the app's POST) and returns the
  // reply; a failed call reads as the null value.
  JsonValue ask(CommunityPeer& peer, const std::string& act, HttpParams params) {
    params.insert(params.begin(), {"act", act});
    bool done = false;
    JsonValue reply;
    client.post(
        peer.apiBaseUrl(), params,
        [&](const JsonValue& r) {
          reply = r;
          done = true;
        },
        [&](const platform::HttpError&) { done = true; });
    EXPECT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60))) << act;
    return reply;
  }
  void expectOk(CommunityPeer& peer, const std::string& act, HttpParams params) {
    JsonValue reply = ask(peer, act, std::move(params));
    EXPECT_EQ(reply.text("state"), "ok") << act << ": " << reply.text("msg");
  }
  std::string fetch(const std::string& url) {
    bool done = false;
    std::string body;
    client.getData(
        url,
        [&](const std::string& b, int status) {
          body = status == 200 ? b : "status " + std::to_string(status);
          done = true;
        },
        [&](const platform::HttpError& e) {
          body = "failed: " + e.description;
          done = true;
        });
    EXPECT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60))) << url;
    return body;
  }
  // Posts `params` and `files` to `url` as a multipart form and returns
  // `show` of the JSON answer, or "failed: <why>".
  std::string postMultipart(const std::string& url, const HttpParams& params,
                            const std::vector<platform::HttpFilePart>& files,
                            const std::function<std::string(const JsonValue&)>& show) {
    bool done = false;
    std::string shown;
    client.postMultipart(
        url, params, files,
        [&](const JsonValue& r) {
          shown = show(r);
          done = true;
        },
        [&](const platform::HttpError& e) {
          shown = "failed: " + e.description;
          done = true;
        });
    EXPECT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60))) << url;
    return shown;
  }
  // Uploads `jpeg` as the app does and returns the answer's "msg" (the
  // picture's address when it was taken).
  std::string uploadPicture(CommunityPeer& peer, const std::string& jpeg = testpeers::tinyJpeg()) {
    return postMultipart(peer.uploadImageUrl(), {}, {{"file", "castle.jpg", "image/jpeg", jpeg}},
                         [](const JsonValue& r) { return r.text("msg"); });
  }
  // The answer to `act` as "<state> <msg>".
  std::string answer(CommunityPeer& peer, const std::string& act, HttpParams params) {
    JsonValue reply = ask(peer, act, std::move(params));
    return reply.text("state") + " " + reply.text("msg");
  }
  // The same, with `params` sent as the plain fields of a multipart form.
  std::string answerMultipart(CommunityPeer& peer, const std::string& act, HttpParams params) {
    params.insert(params.begin(), {"act", act});
    return postMultipart(peer.apiBaseUrl(), params, {},
                         [](const JsonValue& r) { return r.text("state") + " " + r.text("msg"); });
  }
  // The answer to `form` sent as it says.
  std::string answer(CommunityPeer& peer, const SentForm& form) {
    return form.multipart ? answerMultipart(peer, form.act, form.params)
                          : answer(peer, form.act, form.params);
  }
  // `user`'s rows of a user-centre list ("reply" messages or "dynamic"),
  // newest first, each as "<type> <userName>: <cont> 《<talkTitle>》".
  std::vector<std::string> centreRows(CommunityPeer& peer, int64_t user, const std::string& list) {
    JsonValue reply =
        list == "dynamic"
            ? ask(peer, "center", {{"id", user}, {"type", "dynamic"}})
            : ask(peer, "center", {{"id", user}, {"type", "message"}, {"messageType", list}});
    std::vector<std::string> rows;
    for (const auto& row :
         reply["dataObject"]["list"].array("data").value_or(std::vector<JsonValue>{}))
      rows.push_back(row.text("type") + " " + row.text("userName") + ": " + row.text("cont") +
                     " 《" + row.text("talkTitle") + "》");
    return rows;
  }
  JsonValue centreUser(CommunityPeer& peer, int64_t user) {
    return ask(peer, "center", {{"id", user}, {"type", "dynamic"}})["dataObject"]["user"];
  }
};

// Everything the acts accepted in one run is there, record for record, in
// the next run over the same file, on the same port: the avatar address the
// app saved in the first run loads, the changed password and the
// registered account log in. No password is in the file as typed.
TEST_F(CommunityPeerTest, APeerStartedAgainOverItsStateFileServesWhatTheLastOneAcceptedOnItsPort) {
  SampleData before;
  uint16_t port = 0;
  std::string avatar;
  {
    auto first = start(stateFile);
    ASSERT_EQ(first->stateError(), "");
    ASSERT_NE(first->port(), 0);
    EXPECT_TRUE(first->startedFromSample());
    port = first->port();
    avatar = uploadPicture(*first);
    ASSERT_THAT(avatar, HasSubstr(first->origin() + "/upload/"));
    expectOk(*first, "saveUser", {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}});
    expectOk(*first, "saveUser", {{"userId", 10001}, {"flag", "headImg"}, {"headImg", avatar}});
    expectOk(*first, "saveUser",
             {{"userId", 10001},
              {"flag", "password"},
              {"old_password", "123456"},
              {"new_password", "n3w-secret"}});
    expectOk(*first, "updateAddr", {{"id", 10001}, {"addr", "上海"}});
    expectOk(*first, "addTalk",
             {{"userId", 10001},
              {"forumId", 3},
              {"talkTypeid", 1},
              {"talkTitle", "我的第一台红石计算器"},
              {"content", "八位加法器已经能用了"}});
    expectOk(*first, "replyTalk",
             {{"userId", 10001},
              {"talkId", 506},
              {"postId", 9006},
              {"replyContext", "中继器最多延迟四格"}});
    expectOk(*first, "followTalk",
             {{"userId", 10001}, {"talkId", 502}, {"content", "我造的是一座灯塔"}});
    expectOk(*first, "addReplyByCenter",
             {{"loginId", 10001}, {"replyContent", "谢谢支持"}, {"cont2", "reply-10001-1"}});
    expectOk(*first, "toCollect", {{"userId", 10001}, {"talkId", 501}});
    expectOk(*first, "cancleCollect", {{"userId", 10001}, {"talkId", 506}});
    expectOk(*first, "daShang", {{"userId", 10001}, {"talkId", 505}});
    expectOk(*first, "attention", {{"ownerId", 10001}, {"otherId", 10005}});
    expectOk(*first, "cancleAttention", {{"ownerId", 10001}, {"otherId", 10002}});
    expectOk(*first, "register",
             {{"userName", "alex@example.com"}, {"passWord", "alex-pass"}, {"nickName", "新玩家"}});
    before = first->community()->read([](const SampleData& d) { return d; });
  }
  EXPECT_NE(before, SampleData::standard());

  auto second = start(stateFile);
  ASSERT_EQ(second->stateError(), "");
  EXPECT_FALSE(second->startedFromSample());
  EXPECT_EQ(second->port(), port) << "the addresses handed out name this port";
  EXPECT_TRUE(second->community()->read([&](const SampleData& d) { return d == before; }))
      << "every record of the first run, in its order";
  EXPECT_EQ(fetch(avatar), testpeers::tinyJpeg());
  JsonValue steve = ask(*second, "getUser", {{"userId", 10001}})["dataObject"];
  EXPECT_EQ(steve.text("nike"), "钻石史蒂夫");
  EXPECT_EQ(steve.text("headImg"), avatar);
  EXPECT_EQ(
      ask(*second, "userLogin", {{"userName", "steve"}, {"passWord", "123456"}}).text("state"),
      "error");
  EXPECT_EQ(
      ask(*second, "userLogin", {{"userName", "steve"}, {"passWord", "n3w-secret"}}).text("state"),
      "ok");
  JsonValue alex =
      ask(*second, "userLogin", {{"userName", "alex@example.com"}, {"passWord", "alex-pass"}});
  EXPECT_EQ(alex["dataObject"].text("nike"), "新玩家");
  EXPECT_EQ(
      readFrom(stateFile, "SELECT im_name || ' ' || im_token FROM users WHERE nike = '新玩家'"),
      alex["dataObject"].text("name") + " " + alex["dataObject"].text("token"))
      << "the messaging service reads the account there";
  second.reset();
  const std::string kept = fileBytes(stateFile);
  EXPECT_EQ(kept.find("n3w-secret"), std::string::npos);
  EXPECT_EQ(kept.find("alex-pass"), std::string::npos);
}

// A file the service did not write, or whose pages are damaged, stops the
// start with the reason, and stays as it was: nothing starts over from the
// sample in its place.
TEST_F(CommunityPeerTest, AStateFileOfAnotherKindOrDamagedIsRefusedWithItsReasonAndLeftAsItWas) {
  // A state file the service wrote and closed.
  auto written = [&](const std::string& path) { start(path).reset(); };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const Case cases[] = {
      {"notes.txt", [](const std::string& path) { std::ofstream(path) << "my notes\n"; },
       "not a state file of the community service (file is not a database)"},
      {"messaging-service.db",
       [](const std::string& path) {
         execOn(path, "CREATE TABLE counters(name TEXT PRIMARY KEY, value INTEGER)");
       },
       "not a state file of the community service (another program's database)"},
      {"later.db",
       [&](const std::string& path) {
         written(path);
         execOn(path, "PRAGMA user_version=3");
       },
       "a state file of another version of the community service (layout 3)"},
      {"damaged.db",
       [&](const std::string& path) {
         written(path);
         // Every page after the first overwritten.
         const auto size = std::filesystem::file_size(path);
         ASSERT_GT(size, 4096u);
         std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(4096);
         const std::string junk(size - 4096, '\x55');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       },
       "the state file is damaged ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / c.name).string();
    c.make(path);
    const std::string bytes = fileBytes(path);
    auto peer = start(path);
    EXPECT_THAT(peer->stateError(), HasSubstr(path + ": " + c.why));
    EXPECT_EQ(peer->port(), 0) << "nothing is served";
    peer.reset();
    EXPECT_EQ(fileBytes(path), bytes);
  }
}

// A second service on a state file that a live one keeps is refused before
// it reads or writes the file, saying which process keeps it; the first
// serves on, its changes kept; once it is gone, the file starts a service
// again with all of them.
TEST_F(CommunityPeerTest, AStateFileALiveServiceKeepsIsRefusedToASecondOne) {
  auto first = start(stateFile);
  ASSERT_EQ(first->stateError(), "");
  expectOk(*first, "saveUser", {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}});
  const std::string bytes = fileBytes(stateFile);

  auto second = start(stateFile);
  EXPECT_EQ(second->stateError(), stateFile + ": in use by another community service (process " +
                                      std::to_string(::getpid()) + ")");
  EXPECT_EQ(second->port(), 0) << "nothing is served";
  second.reset();
  EXPECT_EQ(fileBytes(stateFile), bytes);

  expectOk(*first, "updateAddr", {{"id", 10001}, {"addr", "上海"}});
  EXPECT_EQ(readFrom(stateFile, "SELECT nike || ' ' || addr FROM users WHERE id = 10001"),
            "钻石史蒂夫 上海");
  first.reset();
  auto third = start(stateFile);
  ASSERT_EQ(third->stateError(), "");
  JsonValue steve = ask(*third, "getUser", {{"userId", 10001}})["dataObject"];
  EXPECT_EQ(steve.text("nike") + " " + steve.text("addr"), "钻石史蒂夫 上海");
}

// A disk with no room left stops the start, saying so, whether the state
// file was kept before or is new; a kept file stays as it was.
TEST_F(CommunityPeerTest, AStartOnAFullDiskSaysTheDiskIsFull) {
  start(stateFile).reset();
  const std::string kept = fileBytes(stateFile);
  const std::string fresh = (dir.path() / "new.db").string();
  NoRoomOnDisk full;
  for (const std::string& path : {stateFile, fresh}) {
    SCOPED_TRACE(path);
    auto peer = start(path);
    EXPECT_THAT(peer->stateError(), HasSubstr(path + ": "));
    EXPECT_THAT(peer->stateError(), ::testing::EndsWith(": the disk is full"));
    EXPECT_EQ(peer->port(), 0) << "nothing is served";
  }
  EXPECT_EQ(fileBytes(stateFile), kept);
}

// What an act changes is what it writes: the rows of its records (a changed
// record's row deleted and written again), none of the others. Counted by
// triggers of the test's own in the file.
TEST_F(CommunityPeerTest, AChangeWritesTheRowsOfItsRecordsOnly) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  ASSERT_THAT(uploadPicture(*peer, jpegOfSize(64 * 1024)), HasSubstr("/upload/1.jpg"));
  expectOk(*peer, "attention", {{"ownerId", 10001}, {"otherId", 10005}});
  std::string count = "CREATE TABLE written(name TEXT NOT NULL, op TEXT NOT NULL);";
  for (const char* table : {"users", "forums", "thread_types", "talks", "posts", "messages",
                            "follows", "collects", "tips", "quick_replies", "pictures"})
    for (const auto& [when, op] : {std::pair{"INSERT", "+"}, std::pair{"DELETE", "-"}})
      count += std::string("CREATE TRIGGER ") + table + "_" + when + " AFTER " + when + " ON " + table +
               " BEGIN INSERT INTO written VALUES('" + table + "', '" + op + "'); END;";
  execOn(stateFile, count);

  struct Case {
    std::string act;
    HttpParams params;
    std::string written;  // "<table><+ or -><rows>", by table
  };
  const Case cases[] = {
      {"uploadImg", {}, "pictures+1"},
      {"saveUser",
       {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}},
       "users+1 users-1"},
      {"register",
       {{"userName", "alex@example.com"}, {"passWord", "alex-pass"}, {"nickName", "新玩家"}},
       "users+1"},
      // A post, its thread's count and time, and the writer's dynamic and
      // the starter's "@你" row after the rows before them.
      {"replyTalk",
       {{"userId", 10001},
        {"talkId", 506},
        {"postId", 9006},
        {"replyContext", "中继器最多延迟四格"}},
       "messages+2 posts+1 talks+1 talks-1"},
      {"attention", {{"ownerId", 10001}, {"otherId", 10006}}, "follows+1"},
      {"toCollect", {{"userId", 10001}, {"talkId", 501}}, "collects+1"},
      {"daShang", {{"userId", 10001}, {"talkId", 505}}, "tips+1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    execOn(stateFile, "DELETE FROM written");
    if (c.act == "uploadImg")
      EXPECT_THAT(uploadPicture(*peer, jpegOfSize(64 * 1024)), HasSubstr("/upload/2.jpg"));
    else
      expectOk(*peer, c.act, c.params);
    EXPECT_EQ(readFrom(stateFile,
                       "SELECT group_concat(name || op || n, ' ') FROM (SELECT name, op, count(*) AS n "
                       "FROM written GROUP BY name, op ORDER BY name, op)"),
              c.written);
  }
}

// The file and its log stay small while pictures are uploaded: a picture's
// bytes are kept beside the file, in its picture folder, and the file
// holds their rows, each written once, not again with every later one.
TEST_F(CommunityPeerTest, TheLogStaysSmallerThanWhatWasUploaded) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  constexpr size_t kMB = 1024 * 1024;
  const std::string large = jpegOfSize(12 * kMB);
  ASSERT_THAT(uploadPicture(*peer, large), HasSubstr("/upload/1.jpg"));
  std::string last;
  for (int i = 0; i < 8; ++i) last = uploadPicture(*peer, jpegOfSize(kMB + i));
  expectOk(*peer, "saveUser", {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}});
  EXPECT_LT(std::filesystem::file_size(stateFile + "-wal"), 8 * kMB)
      << "after a picture of 12 MB and 8 of 1 MB";
  EXPECT_LT(std::filesystem::file_size(stateFile), 2 * kMB) << "no picture's bytes in the file";
  EXPECT_TRUE(fetch(last) == jpegOfSize(kMB + 7)) << "the last picture served whole";
  peer.reset();
  auto again = start(stateFile);
  ASSERT_EQ(again->stateError(), "");
  EXPECT_TRUE(again->community()->read([&](const SampleData& d) {
    return d.uploads.size() == 9 &&
           d.uploads.at("/upload/1.jpg").size == static_cast<int64_t>(large.size());
  })) << "every picture kept";
  EXPECT_TRUE(fileBytes(stateFile + ".pictures/1.jpg") == large)
      << "the large one whole, beside the file";
}

// A state file of the older layout, whose pictures' bytes are in the file
// itself, opens and serves them as they were, byte for byte (read from the
// file, slice by slice), raised to this layout with its rows as they were;
// the pictures taken after are kept beside it and numbered on from its own.
TEST_F(CommunityPeerTest, AStateFileThatHoldsItsPicturesServesThemAndKeepsNewOnesBesideIt) {
  const std::string older = jpegOfSize(700 * 1024);  // three slices of a read
  {
    auto first = start(stateFile);
    ASSERT_EQ(first->stateError(), "");
  }
  // The older layout: its table of pictures, with their bytes.
  execOn(stateFile,
         "DROP TABLE pictures; CREATE TABLE uploads(path TEXT PRIMARY KEY, bytes BLOB NOT NULL); "
         "PRAGMA user_version=1;");
  {
    lmsdk::SqliteConnection db;
    ASSERT_EQ(db.open(stateFile), SQLITE_OK);
    lmsdk::SqliteStatement st = db.prepare("INSERT INTO uploads VALUES('/upload/1.jpg', ?1)");
    st.bindBlob(1, older);
    ASSERT_EQ(st.step(), SQLITE_DONE);
  }
  const std::string newer = jpegOfSize(300 * 1024);
  std::string address;
  {
    auto peer = start(stateFile);
    ASSERT_EQ(peer->stateError(), "");
    EXPECT_TRUE(fetch(peer->origin() + "/upload/1.jpg") == older) << "the file's own picture";
    address = uploadPicture(*peer, newer);
    EXPECT_EQ(address, peer->origin() + "/upload/2.jpg");
  }
  EXPECT_EQ(readFrom(stateFile, "PRAGMA user_version"), "2");
  EXPECT_EQ(readFrom(stateFile, "SELECT group_concat(path || ' ' || length(bytes)) FROM uploads"),
            "/upload/1.jpg " + std::to_string(older.size()))
      << "its row as it was";
  EXPECT_TRUE(fileBytes(stateFile + ".pictures/2.jpg") == newer);
  auto again = start(stateFile);
  ASSERT_EQ(again->stateError(), "");
  EXPECT_TRUE(fetch(again->origin() + "/upload/1.jpg") == older);
  EXPECT_TRUE(fetch(address) == newer);
}

// A picture counts as kept once its row is committed, and its file is on
// disk before that: while its answer is held both are there. A run that
// ended before the commit leaves a file no row names, or a spool of a
// picture still arriving: the next start removes the spool (and nothing
// else of the folder), serves every picture it handed out, and the next
// upload takes the unnamed picture's number with its own bytes. So does an
// upload whose commit failed.
TEST_F(CommunityPeerTest, APictureIsKeptWithItsRowAndARunCutShortLosesNothingItHandedOut) {
  const std::string folder = stateFile + ".pictures";
  const std::string first = jpegOfSize(1000);
  std::string address;
  {
    auto peer = start(stateFile);
    ASSERT_EQ(peer->stateError(), "");
    peer->holdNext("uploadImg");
    bool done = false;
    client.postMultipart(
        peer->uploadImageUrl(), {}, {{"file", "castle.jpg", "image/jpeg", first}},
        [&](const JsonValue& r) {
          address = r.text("msg");
          done = true;
        },
        [&](const platform::HttpError&) { done = true; });
    ASSERT_TRUE(peer->waitForHeld(1));
    EXPECT_TRUE(fileBytes(folder + "/1.jpg") == first) << "while the answer is held";
    EXPECT_EQ(readFrom(stateFile, "SELECT path || ' ' || size FROM pictures"),
              "/upload/1.jpg 1000");
    peer->release();
    ASSERT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60)));
    ASSERT_EQ(address, peer->origin() + "/upload/1.jpg");

    // A commit that fails: the picture's file is written, its row is not.
    execOn(stateFile,
           "CREATE TRIGGER refuse BEFORE INSERT ON pictures BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END");
    EXPECT_EQ(uploadPicture(*peer, jpegOfSize(2000)), testpeers::SampleCommunity::kNotKept);
    EXPECT_EQ(fetch(peer->origin() + "/upload/2.jpg"), testpeers::tinyJpeg())
        << "not a picture of the service";
    execOn(stateFile, "DROP TRIGGER refuse");
  }
  // What a run killed in an upload leaves: a picture without its row, and a
  // spool; and a file of someone else's.
  std::ofstream(folder + "/3.jpg") << jpegOfSize(3000);
  std::ofstream(folder + "/incoming.Ab12Cd.spool") << "half a picture";
  std::ofstream(folder + "/notes.txt") << "mine";
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/incoming.Ab12Cd.spool"));
  EXPECT_EQ(fileBytes(folder + "/notes.txt"), "mine");
  EXPECT_TRUE(fetch(address) == first);
  const std::string second = jpegOfSize(2500);
  const std::string third = jpegOfSize(3500);
  EXPECT_EQ(uploadPicture(*peer, second), peer->origin() + "/upload/2.jpg");
  EXPECT_EQ(uploadPicture(*peer, third), peer->origin() + "/upload/3.jpg");
  EXPECT_TRUE(fetch(peer->origin() + "/upload/2.jpg") == second);
  EXPECT_TRUE(fetch(peer->origin() + "/upload/3.jpg") == third);
}

// A kept picture's file is read only when it is asked for, and only when it
// is still a regular file of its own: a start does not read it (a pipe in
// its place would hold it), and one gone, made a pipe, or made a link (to
// a file outside the folder, or to another kept picture) is served as
// nothing, while the others serve on.
TEST_F(CommunityPeerTest, AKeptPictureThatIsNoLongerAFileOfItsOwnIsServedAsNothing) {
  const std::string folder = stateFile + ".pictures";
  const std::string outside = (dir.path() / "outside.jpg").string();
  std::ofstream(outside) << jpegOfSize(100);
  {
    auto peer = start(stateFile);
    ASSERT_EQ(peer->stateError(), "");
    for (int i = 1; i <= 5; ++i)
      ASSERT_EQ(uploadPicture(*peer, jpegOfSize(100)),
                peer->origin() + "/upload/" + std::to_string(i) + ".jpg");
  }
  std::filesystem::remove(folder + "/1.jpg");
  std::filesystem::remove(folder + "/2.jpg");
  ASSERT_EQ(::mkfifo((folder + "/2.jpg").c_str(), 0644), 0);
  std::filesystem::remove(folder + "/3.jpg");
  std::filesystem::create_symlink(outside, folder + "/3.jpg");
  std::filesystem::remove(folder + "/4.jpg");
  std::filesystem::create_symlink(folder + "/5.jpg", folder + "/4.jpg");
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  for (const char* gone : {"/upload/1.jpg", "/upload/2.jpg", "/upload/3.jpg", "/upload/4.jpg"}) {
    SCOPED_TRACE(gone);
    EXPECT_EQ(fetch(peer->origin() + gone), "failed: request failed: not found (404)");
  }
  EXPECT_TRUE(fetch(peer->origin() + "/upload/5.jpg") == jpegOfSize(100));
}

// While an act's answer is held back, the file read by another connection
// holds the change already: a registration's account (which the messaging
// service reads there) and a reply, counted.
TEST_F(CommunityPeerTest, AChangeIsInTheFileBeforeItsAnswerLeaves) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  struct Case {
    std::string act;
    HttpParams params;
    std::string sql;
    std::string held;
  };
  const Case cases[] = {
      {"register",
       {{"userName", "alex@example.com"}, {"passWord", "alex-pass"}, {"nickName", "新玩家"}},
       "SELECT nike || ' ' || im_name FROM users WHERE login_name = 'alex@example.com'",
       "新玩家 u10006"},
      {"replyTalk",
       {{"userId", 10001},
        {"talkId", 506},
        {"postId", 9006},
        {"replyContext", "中继器最多延迟四格"}},
       "SELECT (SELECT reply_num FROM talks WHERE id = 506) || ' ' || "
       "(SELECT count(*) FROM posts WHERE talk_id = 506 AND content = '中继器最多延迟四格')",
       "13 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    peer->holdNext(c.act);
    HttpParams params = c.params;
    params.insert(params.begin(), {"act", c.act});
    bool done = false;
    std::string state;
    client.post(
        peer->apiBaseUrl(), params,
        [&](const JsonValue& r) {
          state = r.text("state");
          done = true;
        },
        [&](const platform::HttpError&) { done = true; });
    ASSERT_TRUE(peer->waitForHeld(1));
    EXPECT_EQ(readFrom(stateFile, c.sql), c.held) << "while the answer is held";
    peer->release();
    ASSERT_TRUE(loop->runUntil([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_EQ(state, "ok");
  }
}

// A change the file refuses is answered as a failure, and the service goes
// on from what the file holds: nothing the answer did not tell shows later.
TEST_F(CommunityPeerTest, AChangeTheFileRefusesIsAnsweredAsAFailureAndForgotten) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  execOn(stateFile,
         "CREATE TRIGGER refuse BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'refused'); END");
  JsonValue refused =
      ask(*peer, "saveUser", {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}});
  EXPECT_EQ(refused.text("state"), "error");
  EXPECT_EQ(refused.text("msg"), testpeers::SampleCommunity::kNotKept);
  EXPECT_EQ(ask(*peer, "getUser", {{"userId", 10001}})["dataObject"].text("nike"), "方块小王子");

  execOn(stateFile, "DROP TRIGGER refuse");
  expectOk(*peer, "saveUser", {{"userId", 10001}, {"flag", "name"}, {"nickName", "钻石史蒂夫"}});
  EXPECT_EQ(ask(*peer, "getUser", {{"userId", 10001}})["dataObject"].text("nike"), "钻石史蒂夫");
}

// A reply or follow-up is one of its writer's dynamics and a message ("@你")
// of the thread's starter and of the replied post's writer, never of the
// writer himself; a quick reply from the user centre is a post of the
// thread it answers, counted and shown on the thread's page.
TEST_F(CommunityPeerTest, AReplyIsRecordedForItsWriterTheThreadsStarterAndTheRepliedPostsWriter) {
  auto peer = start("");
  auto lastPost = [&] {
    return peer->community()->read([](const SampleData& d) { return d.posts.back().id; });
  };
  const std::string title = " 《红石中继器延迟详解》";
  // 红石中继器延迟详解 (506) is 苦力怕克星's (10003); he has no messages.
  EXPECT_EQ(centreUser(*peer, 10003).integer("messageNum"), 0);
  expectOk(*peer, "followTalk",
           {{"userId", 10002}, {"talkId", 506}, {"content", "我也整理过一份延迟表"}});
  expectOk(*peer, "replyTalk",
           {{"userId", 10001},
            {"talkId", 506},
            {"postId", lastPost()},
            {"replyContext", "表里少了比较器"}});
  expectOk(*peer, "replyTalk",
           {{"userId", 10003},
            {"talkId", 506},
            {"postId", lastPost()},
            {"replyContext", "比较器下一篇讲"}});

  EXPECT_EQ(
      centreRows(*peer, 10003, "reply"),
      (std::vector<std::string>{"talk_reply_by_other 方块小王子: 表里少了比较器" + title,
                                "talk_reply_by_other 红石工程师: 我也整理过一份延迟表" + title}));
  EXPECT_EQ(centreRows(*peer, 10002, "reply").at(0),
            "talk_reply 方块小王子: 表里少了比较器" + title);
  EXPECT_EQ(centreRows(*peer, 10001, "reply").at(0),
            "talk_reply 苦力怕克星: 比较器下一篇讲" + title);
  EXPECT_EQ(centreRows(*peer, 10001, "dynamic").at(0),
            "talk_reply 方块小王子: 表里少了比较器" + title);
  EXPECT_EQ(centreRows(*peer, 10003, "dynamic").at(0),
            "talk_reply 苦力怕克星: 比较器下一篇讲" + title);
  JsonValue steve = centreUser(*peer, 10001);
  EXPECT_EQ(steve.integer("dynamicNum"), 4) << "the sample's 3 and the reply";
  EXPECT_EQ(steve.integer("messageNum"), 16) << "the sample's 15 and 苦力怕克星's answer";
  EXPECT_EQ(centreUser(*peer, 10003).integer("messageNum"), 2) << "not told of his own reply";
  EXPECT_EQ(centreUser(*peer, 10002).integer("messageNum"), 1);

  // 红石工程师 answers steve's reply from his centre's "@你" list.
  JsonValue row = ask(*peer, "center",
                      {{"id", 10002},
                       {"type", "message"},
                       {"messageType", "reply"}})["dataObject"]["list"]["data"][0];
  expectOk(*peer, "addReplyByCenter",
           {{"loginId", 10002}, {"replyContent", "比较器我来补"}, {"cont2", row.text("cont2")}});
  EXPECT_EQ(centreRows(*peer, 10001, "reply").at(0), "talk_reply 红石工程师: 比较器我来补" + title);
  EXPECT_EQ(centreRows(*peer, 10003, "reply").at(0),
            "talk_reply_by_other 红石工程师: 比较器我来补" + title);
  EXPECT_EQ(centreRows(*peer, 10002, "dynamic").at(0),
            "talk_reply 红石工程师: 比较器我来补" + title);
  const std::string page = fetch(peer->apiBaseUrl() + "act=talkOne&id=506&admin=all");
  EXPECT_THAT(page, HasSubstr("回复 16")) << "the sample's 12 and four";
  EXPECT_THAT(page, HasSubstr("5楼"));
  EXPECT_THAT(page, HasSubstr("比较器我来补"));
}

// A request that comes the moment a peer started again binds its port, as
// an app retrying its request does, is taken only once the acts are
// installed, and answered as any later one: an act as the act answers it
// (never "unknown act"), an uploaded picture with its own bytes (never the
// made-up one). Each start is on a port the file did not record, so the
// start writes it there (a commit) before the acts can be installed; a few
// starts a case, since a request that came too soon would be answered wrong
// only when it won that race.
TEST_F(CommunityPeerTest, ARequestThatComesAsThePeerStartsIsAnsweredAsAnyLaterOne) {
  const std::string castle = std::string("\xFF\xD8\xFF", 3) + "castle, not the made-up picture";
  std::string address;
  {
    auto first = start(stateFile);
    address = uploadPicture(*first, castle);
  }
  ASSERT_THAT(address, HasSubstr("/upload/"));
  struct Case {
    const char* what;
    std::string target;
    std::string answer;  // in the reply's body
  } cases[] = {
      {"an act", "/interface.do?act=isCollect&userId=10001&talkId=501", "\"state\":\"ok\""},
      {"an uploaded picture", address.substr(address.find("/upload/")), castle},
  };
  for (int restart = 0; restart < 10; ++restart) {
    const Case& c = cases[restart % 2];
    SCOPED_TRACE(c.what);
    const uint16_t port = portOf(sharingListener(0));  // free when this returns
    std::atomic<bool> abandon{false};
    std::string reply;
    std::thread early([&] {
      reply = askAsSoonAsListening(
          port, "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
          abandon);
    });
    auto peer =
        std::make_unique<CommunityPeer>(CommunityPeer::Options{true, port, clock, stateFile});
    if (peer->port() != port) abandon = true;
    early.join();
    ASSERT_EQ(peer->port(), port);
    const size_t head = reply.find("\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, head);
    const std::string body = head == std::string::npos ? "" : reply.substr(head + 4);
    ASSERT_NE(body.find(c.answer), std::string::npos) << body.substr(0, 60);
  }
}

// The peer's port is its own, even against a socket that offers to share it
// (SO_REUSEPORT): such a socket on the port asked for stops the start, on
// the port the state file recorded sends the peer to another one, and
// cannot bind the port of a running peer.
TEST_F(CommunityPeerTest, APortAnotherSocketHoldsIsNeverShared) {
  {
    SCOPED_TRACE("the port asked for");
    platform::UniqueFd other = sharingListener(0);
    ASSERT_TRUE(other);
    CommunityPeer peer(CommunityPeer::Options{true, portOf(other), clock});
    EXPECT_EQ(peer.port(), 0);
  }
  {
    SCOPED_TRACE("the port the state file recorded");
    uint16_t recorded = 0;
    {
      auto first = start(stateFile);
      recorded = first->port();
    }
    ASSERT_NE(recorded, 0);
    platform::UniqueFd other = sharingListener(recorded);
    ASSERT_TRUE(other);
    auto peer = start(stateFile);
    EXPECT_EQ(peer->stateError(), "");
    EXPECT_NE(peer->port(), 0);
    EXPECT_NE(peer->port(), recorded);
  }
  {
    SCOPED_TRACE("the port of a running peer");
    auto peer = start("");
    ASSERT_NE(peer->port(), 0);
    EXPECT_FALSE(sharingListener(peer->port()));
  }
}

// A nickname names one user: a rename or a registration with a nickname
// another user holds is refused in words, and nothing changes; one's own
// nickname may be saved again, and one given up may be taken.
TEST_F(CommunityPeerTest, ANicknameAnotherUserHoldsIsRefusedOnARenameAndARegistration) {
  auto peer = start("");
  auto rename = [](int64_t user, const std::string& nick) -> HttpParams {
    return {{"userId", user}, {"flag", "name"}, {"nickName", nick}};
  };
  auto registration = [](const std::string& mail, const std::string& nick) -> HttpParams {
    return {{"userName", mail}, {"passWord", "alex-pass"}, {"nickName", nick}};
  };
  struct Case {
    const char* name;
    std::string act;
    HttpParams params;
    std::string answer;
  };
  const Case cases[] = {
      {"steve renames himself 红石工程师", "saveUser", rename(10001, "红石工程师"), "error 昵称已被使用"},
      {"the QQ-made account's name", "saveUser", rename(10001, "QQ玩家"), "error 昵称已被使用"},
      {"a registration as 红石工程师", "register", registration("alex@example.com", "红石工程师"),
       "error 昵称已被使用"},
      {"his own name again", "saveUser", rename(10001, "方块小王子"), "ok "},
      {"a name nobody holds", "saveUser", rename(10001, "钻石史蒂夫"), "ok "},
      {"the name he gave up, registered", "register", registration("alex@example.com", "方块小王子"), "ok "},
      {"the new account renamed to steve's new name", "saveUser", rename(10006, "钻石史蒂夫"),
       "error 昵称已被使用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(*peer, c.act, c.params), c.answer);
  }
  std::vector<std::string> names;
  for (const auto& u : peer->community()->read([](const SampleData& d) { return d.users; }))
    names.push_back(std::to_string(u.id) + " " + u.nike);
  EXPECT_EQ(names, (std::vector<std::string>{"10001 钻石史蒂夫", "10002 红石工程师", "10003 苦力怕克星",
                                             "10004 像素画家", "10005 QQ玩家", "10006 方块小王子"}));
}

// A follow-up with pictures reads in its writer's dynamics and in the
// thread starter's "@你" as the sample's rows do: its text, without the
// pictures' addresses, which its thread page shows as pictures.
TEST_F(CommunityPeerTest, AFollowUpWithPicturesReadsInItsRowsAsItsTextAndItsPageShowsThePictures) {
  auto peer = start("");
  const std::string first = uploadPicture(*peer);
  const std::string second = uploadPicture(*peer);
  ASSERT_EQ(first, peer->origin() + "/upload/1.jpg");
  // The app appends the upload's "msg" to the text: two pictures of one
  // upload are joined by ";".
  expectOk(*peer, "followTalk",
           {{"userId", 10002}, {"talkId", 506}, {"content", "跟帖带图" + first + ";" + second}});
  const std::string title = " 《红石中继器延迟详解》";
  EXPECT_EQ(centreRows(*peer, 10002, "dynamic").at(0), "talk_reply 红石工程师: 跟帖带图" + title);
  EXPECT_EQ(centreRows(*peer, 10003, "reply").at(0),
            "talk_reply_by_other 红石工程师: 跟帖带图" + title);
  const std::string page = fetch(peer->apiBaseUrl() + "act=talkOne&id=506&admin=all");
  EXPECT_THAT(page, HasSubstr("<p>跟帖带图</p><p><img src=\"" + first + "\" alt=\"1.jpg\"></p><p></p><p><img src=\"" +
                              second + "\" alt=\"2.jpg\"></p><p></p>"));
}

// A post's title and text may be as long as a person types: 50,000
// characters (code points, whatever their bytes: Chinese, or emoji that are
// two units each in UTF-16), also past the 8 KB at which an HTTP layer
// refuses a form by default. One character more, in a reply, a follow-up, a
// quick reply or a new thread's title or text, is refused in words that say
// so, and nothing of it is kept, in the state file neither; so is a post's
// form over the service's limit for forms, and any other form over it is
// refused in words of its own. A picture keeps its own, larger limit: one
// over the form's is taken, one over its own is refused.
TEST_F(CommunityPeerTest, APostOfUpTo50000CharactersIsTakenALongerOneIsRefusedInWordsAndNothingKept) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  // The rows of posts and their records, in the file and in the service.
  auto rows = [&] {
    return readFrom(stateFile,
                    "SELECT (SELECT count(*) FROM posts) || ' ' || (SELECT count(*) FROM messages) || ' ' || "
                    "(SELECT count(*) FROM talks) || ' ' || (SELECT count(*) FROM quick_replies)") +
           peer->community()->read([](const SampleData& d) {
             return " / " + std::to_string(d.posts.size()) + " " + std::to_string(d.messages.size()) + " " +
                    std::to_string(d.talks.size()) + " " + std::to_string(d.quickReplies.size());
           });
  };
  const std::string cont2 = ask(*peer, "center", {{"id", 10001}, {"type", "message"}, {"messageType", "reply"}})
                                ["dataObject"]["list"]["data"][0]
                                    .text("cont2");
  ASSERT_FALSE(cont2.empty());
  const std::string contentTooLong = "error 内容太长，不能超过50000个字";
  const std::string titleTooLong = "error 标题太长，不能超过50000个字";
  const std::string longest = repeat("长", 50'000);
  const std::string tooLong = repeat("长", 49'999) + "😀😀";
  struct Case {
    const char* name;
    std::string act;
    HttpParams params;
    std::string answer;
  };
  const Case cases[] = {
      {"a reply of 1,000 characters (9 KB as a form)", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", repeat("长", 1000)}}, "ok 回复成功"},
      {"a reply of 50,000 characters", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", longest}}, "ok 回复成功"},
      {"a reply of 50,000 emoji", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", repeat("😀", 50'000)}}, "ok 回复成功"},
      {"a reply of 50,001 characters", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", tooLong}}, contentTooLong},
      {"a follow-up of 50,000 characters", "followTalk",
       {{"userId", 10001}, {"talkId", 502}, {"content", longest}}, "ok 跟贴成功"},
      {"a follow-up of 50,001 characters", "followTalk",
       {{"userId", 10001}, {"talkId", 502}, {"content", tooLong}}, contentTooLong},
      {"a quick reply of 50,001 characters", "addReplyByCenter",
       {{"loginId", 10001}, {"replyContent", tooLong}, {"cont2", cont2}}, contentTooLong},
      {"a quick reply of 50,000 characters", "addReplyByCenter",
       {{"loginId", 10001}, {"replyContent", longest}, {"cont2", cont2}}, "ok "},
      {"a thread of a 50,000-character title and text", "addTalk",
       {{"userId", 10001}, {"forumId", 3}, {"talkTypeid", 1}, {"talkTitle", longest}, {"content", longest}},
       "ok 发帖成功"},
      {"a thread of a 50,001-character title", "addTalk",
       {{"userId", 10001}, {"forumId", 3}, {"talkTypeid", 1}, {"talkTitle", tooLong}, {"content", "短"}},
       titleTooLong},
      {"a thread of a 50,001-character text", "addTalk",
       {{"userId", 10001}, {"forumId", 3}, {"talkTypeid", 1}, {"talkTitle", "短"}, {"content", tooLong}},
       contentTooLong},
      // A form over the limit is not read to its end; a post's is refused as
      // its title or text would be.
      {"a reply over the form's limit", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", std::string(CommunityPeer::kMaxFormBytes, 'a')}},
       contentTooLong},
      {"a thread whose title is over the form's limit", "addTalk",
       {{"userId", 10001},
        {"forumId", 3},
        {"talkTypeid", 1},
        {"talkTitle", std::string(CommunityPeer::kMaxFormBytes, 'a')},
        {"content", "短"}},
       titleTooLong},
      {"a profile over the form's limit", "saveUser",
       {{"userId", 10001}, {"flag", "name"}, {"nickName", std::string(CommunityPeer::kMaxFormBytes, 'a')}},
       "error " + std::string(CommunityPeer::kFormTooLarge)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = rows();
    EXPECT_EQ(answer(*peer, c.act, c.params), c.answer);
    if (c.answer.rfind("ok", 0) == 0) {
      EXPECT_NE(rows(), before);
    } else {
      EXPECT_EQ(rows(), before) << "nothing kept";
    }
  }
  EXPECT_THAT(fetch(peer->apiBaseUrl() + "act=talkOne&id=506&admin=all"),
              HasSubstr("<p>" + longest + "</p>"));

  const std::string picture = testpeers::tinyJpeg();
  EXPECT_EQ(uploadPicture(*peer, picture + std::string(CommunityPeer::kMaxBodyBytes, '\0')),
            CommunityPeer::kBodyTooLarge);
  EXPECT_TRUE(peer->community()->read([](const SampleData& d) { return d.uploads.empty(); }));
  EXPECT_EQ(uploadPicture(*peer, jpegOfSize(CommunityPeer::kMaxFormBytes + 1)), peer->origin() + "/upload/1.jpg")
      << "a picture over the form's limit, and the service goes on";
}

// A form whose plain text passes the form's bound (a field of 30 MB, as any
// client may send one) is refused as soon as it does, in the words it
// always had, holding no more of it than those words need: each plain
// field's first CommunityPeer::kRefusalFieldBytes of a multipart form, the
// body up to the bound of any other; the rest of the body is read and
// dropped, and the service takes the next request.
TEST_F(CommunityPeerTest, AFormPastItsBoundIsRefusedAsSoonAsItIsAndNotHeld) {
  const std::string huge(size_t{30} << 20, 'a');
  const std::string contentTooLong = "error 内容太长，不能超过50000个字";
  const SentForm cases[] = {
      {"a reply's text of 30 MB as multipart", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", huge}}, true, contentTooLong},
      {"a thread's title of 30 MB as multipart", "addTalk",
       {{"userId", 10001}, {"forumId", 3}, {"talkTypeid", 1}, {"talkTitle", huge}, {"content", "短"}},
       true, "error 标题太长，不能超过50000个字"},
      {"a rename of 30 MB as multipart", "saveUser",
       {{"userId", 10001}, {"flag", "name"}, {"nickName", huge}}, true,
       "error " + std::string(CommunityPeer::kFormTooLarge)},
      {"a reply's text of 30 MB as a form", "replyTalk",
       {{"userId", 10001}, {"talkId", 506}, {"replyContext", huge}}, false, contentTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = start("");
    EXPECT_EQ(answer(*peer, c), c.answer);
    // A multipart form's refusal sees the head of its long field and its
    // short fields whole.
    EXPECT_LE(peer->peakHeldFormBytes(),
              c.multipart ? CommunityPeer::kRefusalFieldBytes + 1024 : CommunityPeer::kMaxFormBytes);
    EXPECT_EQ(answer(*peer, "replyTalk", {{"userId", 10001}, {"talkId", 506}, {"replyContext", "短"}}),
              "ok 回复成功");
  }

  // The body read to its end, the connection answers the next request.
  auto peer = start("");
  const std::string form = "userId=10001&talkId=506&replyContext=" + huge;
  const std::vector<std::string> answers = answersOnOneConnection(
      peer->port(),
      {"POST /interface.do?act=replyTalk HTTP/1.1\r\nHost: 127.0.0.1\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form,
       "GET /interface.do?act=talkOne&id=506&admin=all HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(JsonValue::parse(answers[0]).value_or(JsonValue()).text("msg"), "内容太长，不能超过50000个字");
  EXPECT_THAT(answers[1], HasSubstr("红石中继器延迟详解"));
}

// A multipart form's parts do not cost the service a file each: its plain
// fields share one spool and each file lets its descriptor go once it has
// arrived, so a form held open holds two descriptors at most however many
// parts it has sent, and another client's picture is taken meanwhile. A
// form of more than CommunityPeer::kMaxParts parts is refused in words once
// its body has come, and nothing of it is kept.
TEST_F(CommunityPeerTest, AFormOfManyPartsHoldsTwoFilesAtMostAndOnePastItsBoundIsRefusedInWords) {
  const std::string tooMany = "error " + std::string(CommunityPeer::kTooManyParts);
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> fields;  // "name=value"
    size_t pictures;
    std::string answer;  // "<state> <msg>", or how it begins
  };
  auto fields = [](size_t n, const std::string& value) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back("extra" + std::to_string(i) + "=" + value);
    return out;
  };
  std::vector<std::string> reply = {"userId=10001", "talkId=506", "replyContext=短"};
  std::vector<std::string> longestReply = fields(CommunityPeer::kMaxParts - reply.size(), "x");
  longestReply.insert(longestReply.end(), reply.begin(), reply.end());
  const Case cases[] = {
      {"20,000 empty fields", "/interface.do?act=replyTalk", fields(20'000, ""), 0, tooMany},
      {"1,008 fields of one byte", "/interface.do?act=replyTalk", fields(1'008, "x"), 0, tooMany},
      {"a reply of as many fields as a form may have", "/interface.do?act=replyTalk", longestReply,
       0, "ok 回复成功"},
      {"as many pictures as a form may have", "/group.do?act=uploadImg", {},
       CommunityPeer::kMaxParts, "ok http://"},
      {"one picture more", "/group.do?act=uploadImg", {}, CommunityPeer::kMaxParts + 1, tooMany},
  };
  const std::string boundary = "ManyPartsBoundary";
  const std::string jpeg = jpegOfSize(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = start("");
    std::string parts;
    for (const std::string& field : c.fields) {
      const size_t equals = field.find('=');
      parts += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
               field.substr(0, equals) + "\"\r\n\r\n" + field.substr(equals + 1) + "\r\n";
    }
    for (size_t i = 0; i < c.pictures; ++i)
      parts += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file" +
               std::to_string(i) + "\"; filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
               jpeg + "\r\n";
    const std::string end = "--" + boundary + "--\r\n";
    RawClient form(peer->port());
    ASSERT_TRUE(form.send(
        "POST " + c.target +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nContent-Length: " + std::to_string(parts.size() + end.size()) + "\r\n\r\n" + parts));

    // While every part but the form's end is in, another user uploads.
    EXPECT_THAT(uploadPicture(*peer), ::testing::StartsWith(peer->origin() + "/upload/"));
    ASSERT_TRUE(form.send(end));
    const auto json = JsonValue::parse(form.answer().value_or(""));
    ASSERT_TRUE(json);
    EXPECT_THAT(json->text("state") + " " + json->text("msg"), ::testing::StartsWith(c.answer));
    // Two requests read at once, two descriptors each at most.
    EXPECT_LE(peer->community()->pictures()->peakOpenSpools(), 4u);
    if (c.answer == tooMany) {
      EXPECT_EQ(peer->community()->read([](const SampleData& d) { return d.uploads.size(); }), 1u)
          << "only the other user's picture is kept";
    }
  }
}

// Clients that send a byte now and then, stop in the middle of a body or
// say nothing at all each hold their own connection and nothing else: with
// two dozen of them open, more than the threads a small pool would have,
// another user's reply and picture are answered at once. The service then
// closes a connection kept alive after its answer once it has been silent
// for CommunityPeer::kIdleTime, and every one of the slow ones, unanswered,
// once the clock passes CommunityPeer::kRequestTime.
TEST_F(CommunityPeerTest, SlowStoppedOrSilentClientsHoldOnlyTheirOwnConnections) {
  auto peer = start("");
  const std::string form =
      "POST /interface.do?act=replyTalk HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 100000\r\n\r\nuserId=10001&talkId=506&replyContext=";
  const std::string picture =
      "POST /group.do?act=uploadImg HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: multipart/form-data; boundary=B\r\n"
      "Content-Length: 100000\r\n\r\n--B\r\nContent-Disposition: form-data; "
      "name=\"file\"; filename=\"c.jpg\"\r\n\r\n" +
      testpeers::tinyJpeg();
  struct Kind {
    const char* name;
    size_t count;
    std::string sent;  // before anything more, or nothing more
    bool trickles;     // then a byte every tenth of a second
  };
  const Kind kinds[] = {
      {"a form's body a byte at a time", 8, form, true},
      {"a picture a byte at a time", 4, picture, true},
      {"a request's head a byte at a time", 4, "GET /interface.do?act=talkOne&id=506&x=", true},
      {"a body stopped midway", 8, form + "ab", false},
      {"nothing after connecting", 4, "", false},
  };
  std::vector<std::unique_ptr<RawClient>> slow;
  std::vector<const RawClient*> trickling;
  for (const Kind& kind : kinds)
    for (size_t i = 0; i < kind.count; ++i) {
      slow.push_back(std::make_unique<RawClient>(peer->port()));
      ASSERT_TRUE(slow.back()->send(kind.sent)) << kind.name;
      if (kind.trickles) trickling.push_back(slow.back().get());
    }
  std::mutex mutex;
  std::condition_variable stop;
  bool stopping = false;
  std::thread trickle([&] {
    std::unique_lock lock(mutex);
    while (!stop.wait_for(lock, std::chrono::milliseconds(100), [&] { return stopping; }))
      for (const RawClient* client : trickling) (void)client->send("a");
  });

  EXPECT_EQ(
      answer(*peer, "replyTalk", {{"userId", 10001}, {"talkId", 506}, {"replyContext", "短"}}),
      "ok 回复成功");
  EXPECT_THAT(uploadPicture(*peer), ::testing::StartsWith(peer->origin() + "/upload/"));
  RawClient keptAlive(peer->port());
  ASSERT_TRUE(
      keptAlive.send("GET /interface.do?act=talkOne&id=506 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_THAT(keptAlive.answer().value_or(""), HasSubstr("红石中继器延迟详解"));
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stop.notify_all();
  trickle.join();
  for (const auto& client : slow) EXPECT_FALSE(client->closed(std::chrono::milliseconds(0)));

  // Time moves a silence at a time until the kept-alive connection is
  // closed (the service starts its silence as it finishes the answer, which
  // may come after the first step), never as far as a request's time: the
  // slow ones stay open.
  platform::Clock::Duration moved{};
  while (!keptAlive.closed(std::chrono::milliseconds(0)) &&
         moved + CommunityPeer::kIdleTime < CommunityPeer::kRequestTime) {
    loop->advance(CommunityPeer::kIdleTime);
    moved += CommunityPeer::kIdleTime;
    (void)keptAlive.closed(std::chrono::seconds(5));
  }
  EXPECT_TRUE(keptAlive.closed(std::chrono::milliseconds(0))) << "closed after its silence";
  for (const auto& client : slow) EXPECT_FALSE(client->closed(std::chrono::milliseconds(0)));

  // Past a request's time every slow one is closed, without an answer. (A
  // second step only for a connection whose service thread first read the
  // clock after it had moved.)
  auto allClosed = [&] {
    return std::all_of(slow.begin(), slow.end(),
                       [](const auto& client) { return client->closed(std::chrono::seconds(5)); });
  };
  for (int step = 0; step < 2; ++step) {
    loop->advance(CommunityPeer::kRequestTime);
    if (allClosed()) break;
  }
  for (const auto& client : slow) {
    EXPECT_TRUE(client->closed(std::chrono::milliseconds(0)));
    EXPECT_EQ(client->answer(), std::nullopt);
  }
}

// A nickname is a name, and a city a place: each has a bound (30 and 200
// characters, code points whatever their bytes), past which a rename, a
// registration or a city is refused in words, sent as a form or as the
// fields of a multipart one, and nothing of it is kept, in the state file
// neither. A QQ profile's nickname, which the user did not type, makes his
// account cut to the bound.
TEST_F(CommunityPeerTest, ANicknameOrACityOverItsBoundIsRefusedInWordsAndNothingKept) {
  auto peer = start(stateFile);
  ASSERT_EQ(peer->stateError(), "");
  // The accounts, in the file and in the service.
  auto accounts = [&] {
    return readFrom(stateFile,
                    "SELECT group_concat(id || ' ' || nike || ' ' || addr || ' ' || head_img || ' ' || "
                    "login_name || ' ' || qq_open_id, ' / ') FROM users") +
           " | " + peer->community()->read([](const SampleData& d) {
             std::string out;
             for (const auto& u : d.users)
               out += std::to_string(u.id) + " " + u.nike + " " + u.addr + " " + u.headImg + " " +
                      u.loginName + " " + u.qqOpenId + " / ";
             return out;
           });
  };
  const std::string nicknameTooLong = "error 昵称太长，不能超过30个字";
  const std::string cityTooLong = "error 地址太长，不能超过200个字";
  auto rename = [](const std::string& nick) -> HttpParams {
    return {{"userId", 10001}, {"flag", "name"}, {"nickName", nick}};
  };
  auto registration = [](const std::string& nick,
                         const std::string& mail = "alex@example.com") -> HttpParams {
    return {{"userName", mail}, {"passWord", "alex-pass"}, {"nickName", nick}};
  };
  auto avatar = [](const std::string& address) -> HttpParams {
    return {{"userId", 10001}, {"flag", "headImg"}, {"headImg", address}};
  };
  auto qqLogin = [](const std::string& openId) -> HttpParams {
    return {{"accessToken", "token"}, {"openId", openId}, {"nickName", "QQ新人"}};
  };
  const std::string longAddress = "http://img.example.com/" + std::string(1973, 'a') + ".png";
  auto city = [](const std::string& addr) -> HttpParams { return {{"id", 10001}, {"addr", addr}}; };
  const SentForm cases[] = {
      {"a rename of 31 characters", "saveUser", rename(repeat("长", 31)), false, nicknameTooLong},
      {"a rename of 31 characters as multipart", "saveUser", rename(repeat("长", 31)), true,
       nicknameTooLong},
      {"a rename of 1 MB as multipart", "saveUser", rename(std::string(1 << 20, 'a')), true,
       nicknameTooLong},
      {"a rename past the form's limit as multipart", "saveUser",
       rename(std::string(CommunityPeer::kMaxFormBytes + 1, 'a')), true,
       "error " + std::string(CommunityPeer::kFormTooLarge)},
      {"a registration of 31 characters", "register", registration(repeat("长", 31)), false,
       nicknameTooLong},
      {"a registration of 31 characters as multipart", "register", registration(repeat("😀", 31)),
       true, nicknameTooLong},
      {"a city of 201 characters", "updateAddr", city(repeat("北", 201)), false, cityTooLong},
      {"a city of 201 characters as multipart", "updateAddr", city(repeat("北", 201)), true,
       cityTooLong},
      {"a registration with an e-mail address of 255 characters", "register",
       registration("新人", std::string(243, 'a') + "@example.com"), false,
       "error 邮箱太长，不能超过254个字"},
      {"an avatar's address of 2,001 characters", "saveUser", avatar(longAddress + "x"), false,
       "error 头像无效"},
      {"a QQ login with an open id of 129 characters", "login", qqLogin(std::string(129, 'q')),
       false, "error 登录失败"},
      {"a rename of 30 characters", "saveUser", rename(repeat("😀", 30)), false, "ok "},
      {"an avatar's address of 2,000 characters", "saveUser", avatar(longAddress), false, "ok "},
      {"a registration of 30 characters", "register", registration(repeat("长", 30)), true, "ok "},
      {"a city of 200 characters", "updateAddr", city(repeat("北", 200)), false, "ok "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = accounts();
    EXPECT_EQ(answer(*peer, c), c.answer);
    if (c.answer == "ok ") {
      EXPECT_NE(accounts(), before);
    } else {
      EXPECT_EQ(accounts(), before) << "nothing kept";
    }
  }
  JsonValue steve = ask(*peer, "getUser", {{"userId", 10001}})["dataObject"];
  EXPECT_EQ(steve.text("nike"), repeat("😀", 30));
  EXPECT_EQ(steve.text("addr"), repeat("北", 200));

  JsonValue qq =
      ask(*peer, "login",
          {{"accessToken", "token"}, {"openId", "new-open-id"}, {"nickName", repeat("长", 40)}});
  EXPECT_EQ(qq.text("state"), "ok");
  EXPECT_EQ(qq["dataObject"].text("nike"), repeat("长", 30)) << "a QQ profile's nickname, cut";
  // Ill-formed bytes (which only the fields of a multipart form carry as
  // they are) are cut as the characters they count as, each stray
  // continuation byte one, so none of them take a nickname past its bound.
  const std::string stray = "长" + std::string(100'000, '\x80');
  ASSERT_EQ(
      answerMultipart(*peer, "login",
                      {{"accessToken", "token"}, {"openId", "stray-open-id"}, {"nickName", stray}}),
      "ok ");
  EXPECT_EQ(peer->community()->read([](const SampleData& d) {
    for (const auto& u : d.users)
      if (u.qqOpenId == "stray-open-id") return u.nike;
    return std::string();
  }),
            stray.substr(0, 3 + 29))
      << "cut to 30 characters";
}

// A post's text counts what was typed: the addresses of the service's own
// pictures, which the app appends to it (joined by ";"), are not counted,
// up to the four pictures a post carries, in a follow-up or a new thread.
// An address of a picture the service does not keep, or past the fourth, is
// text like any other.
TEST_F(CommunityPeerTest, ThePicturesOfAPostDoNotCountAgainstItsText) {
  auto peer = start("");
  const std::string first = uploadPicture(*peer);
  const std::string second = uploadPicture(*peer);
  ASSERT_EQ(second, peer->origin() + "/upload/2.jpg");
  const std::string pictures = first + ";" + second;
  // A post carries up to four pictures: a fifth address is text.
  std::string four = pictures;
  for (int i = 0; i < 2; ++i) four += ";" + uploadPicture(*peer);
  const std::string five = four + ";" + uploadPicture(*peer);
  const std::string notKept = peer->origin() + "/upload/9.jpg";
  auto followUp = [](const std::string& content) -> HttpParams {
    return {{"userId", 10001}, {"talkId", 502}, {"content", content}};
  };
  auto thread = [](const std::string& content) -> HttpParams {
    return {{"userId", 10001},
            {"forumId", 3},
            {"talkTypeid", 1},
            {"talkTitle", "带图的帖子"},
            {"content", content}};
  };
  const std::string tooLong = "error 内容太长，不能超过50000个字";
  struct Case {
    const char* name;
    std::string act;
    HttpParams params;
    std::string answer;
  };
  const Case cases[] = {
      {"a follow-up of 50,000 characters and a picture", "followTalk",
       followUp(repeat("长", 50'000) + first), "ok 跟贴成功"},
      {"a follow-up of 50,000 characters and two pictures", "followTalk",
       followUp(repeat("长", 50'000) + pictures), "ok 跟贴成功"},
      {"a follow-up of 50,000 characters and four pictures", "followTalk",
       followUp(repeat("长", 50'000) + four), "ok 跟贴成功"},
      {"a follow-up of 50,000 characters and five pictures", "followTalk",
       followUp(repeat("长", 50'000) + five), tooLong},
      {"a follow-up of 50,001 characters and a picture", "followTalk",
       followUp(repeat("长", 50'001) + first), tooLong},
      {"a follow-up of 50,000 characters and an address of no picture kept", "followTalk",
       followUp(repeat("长", 50'000) + notKept), tooLong},
      {"a thread of 50,000 characters and two pictures", "addTalk",
       thread(repeat("长", 50'000) + pictures), "ok 发帖成功"},
      {"a thread of 50,001 characters and a picture", "addTalk",
       thread(repeat("长", 50'001) + first), tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(*peer, c.act, c.params), c.answer);
  }
}

// The service as it runs on its own (community_peer), killed (SIGKILL) at
// random moments while pictures are uploaded, one after another, each of
// its own bytes: a kill may land while a picture arrives, between its file
// and its row, or between its commit and its answer. Started again over its
// state file, it serves every picture whose address it answered, byte for
// byte, and takes the next ones. LM_CRASH_RUNS asks for more kills.
TEST_F(CommunityPeerTest, AServiceKilledWhilePicturesArriveServesEveryPictureItAnswered) {
  const char* wanted = std::getenv("LM_CRASH_RUNS");
  const int runs = std::max(wanted ? std::atoi(wanted) : 0, 12);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> uploadsBeforeKill(0, 6);
  // Long enough to land anywhere in an upload's handling; real time, so
  // that a busy machine stretches it no more than the service's own work.
  std::uniform_int_distribution<int> microsecondsBeforeKill(0, 3000);
  std::uniform_int_distribution<size_t> pictureSize(1000, 400 * 1024);
  std::map<std::string, std::string> answered;  // address -> bytes
  uint16_t port = 0;
  int sent = 0;
  for (int run = 0; run < runs; ++run) {
    ServiceProcess service(stateFile);
    ASSERT_NE(service.port(), 0) << "run " << run;
    if (port != 0) {
      EXPECT_EQ(service.port(), port) << "the addresses answered name it";
    }
    port = service.port();
    for (const auto& [address, bytes] : answered) {
      ASSERT_TRUE(fetch(address) == bytes) << "run " << run << ": " << address << " lost";
    }
    const int before = uploadsBeforeKill(random);
    const auto delay = std::chrono::microseconds(microsecondsBeforeKill(random));
    // The killer sleeps until its request is sent, not spinning: a spinning
    // thread would take a busy core's turns from the service it waits on.
    std::atomic<int> requestsSent{0};
    std::thread killer([&] {
      for (int n = requestsSent; n < before + 1; n = requestsSent) requestsSent.wait(n);
      platform::RealClock().sleepFor(delay);
      service.kill();
    });
    const auto count = [&](int n) {
      requestsSent = n;
      requestsSent.notify_one();
    };
    for (;;) {
      std::string jpeg = jpegOfSize(pictureSize(random));
      jpeg[3] = static_cast<char>(++sent);  // each its own bytes
      const std::string address = postPicture(port, jpeg, [&] { count(requestsSent + 1); });
      if (address.empty()) break;
      answered.emplace(address, jpeg);
    }
    // An upload that ended before the killer's turn (a refusal) ends the
    // wait for it: the run ends in a kill, never in a hang.
    count(before + 1);
    killer.join();
  }
  ServiceProcess last(stateFile);
  ASSERT_NE(last.port(), 0);
  for (const auto& [address, bytes] : answered)
    EXPECT_TRUE(fetch(address) == bytes) << address << " lost";
  EXPECT_GT(answered.size(), 0u);
}

}  // namespace
