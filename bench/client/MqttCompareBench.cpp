// The raw KMTP publish -> PUBACK rate against an MQTT client publishing
// QoS 1 through a private broker (started here on a free loopback port),
// with the same count, payload size and window. Both sides publish only: the
// KMTP server keeps no frame log and the broker no persistence and no log.
// The two loops run three rounds each, alternating (MQTT, KMTP, KMTP, MQTT,
// MQTT, KMTP), and their medians are compared.
//
// Prints (medians):
//   BENCH kmtp_publish_rate <n> msg/s
//   BENCH mqtt_qos1_publish_rate <n> msg/s
//   BENCH kmtp_publish_vs_mosquitto_qos1 <r> ratio
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <fstream>
#include <thread>

#include "bench/client/KmtpLoops.h"

extern char** environ;

namespace {

using namespace benchsupport;

int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A broker of its own: loopback only, no persistence, no log.
class PrivateBroker {
 public:
  PrivateBroker() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lmmqtt-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreeLoopbackPort();
      std::ofstream(dir_ / "broker.conf")
          << "listener " << port_ << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
          << "log_dest none\nmax_inflight_messages " << kWindow << "\nset_tcp_nodelay true\n";
      std::string conf = (dir_ / "broker.conf").string();
      const char* argv[] = {"mosquitto", "-c", conf.c_str(), nullptr};
      pid_t pid = 0;
      if (posix_spawnp(&pid, "mosquitto", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return;
      // Up to 5 s for the broker to listen (the port may also have been taken).
      for (int i = 0; i < 500 && !Listening(port_); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (Listening(port_)) {
        pid_ = pid;
      } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~PrivateBroker() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool Running() const { return pid_ > 0; }
  int port() const { return port_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

struct MqttState {
  Window* window = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  int connected = -1;
};

double MqttPublishRate(int port) {
  mosquitto_lib_init();
  MqttState state;
  mosquitto* m = mosquitto_new("lm-bench", true, &state);
  if (m == nullptr) return -1;
  mosquitto_int_option(m, MOSQ_OPT_SEND_MAXIMUM, kWindow);
  mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(m, [](mosquitto*, void* obj, int rc) {
    auto* s = static_cast<MqttState*>(obj);
    std::lock_guard lock(s->mutex);
    s->connected = rc;
    s->cv.notify_all();
  });
  mosquitto_publish_callback_set(m, [](mosquitto*, void* obj, int) {
    static_cast<MqttState*>(obj)->window->Done(true);
  });
  double rate = -1;
  if (mosquitto_connect(m, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
      mosquitto_loop_start(m) == MOSQ_ERR_SUCCESS) {
    bool up = false;
    {
      std::unique_lock lock(state.mutex);
      state.cv.wait_for(lock, std::chrono::seconds(10), [&] { return state.connected >= 0; });
      up = state.connected == 0;
    }
    if (up) {
      const std::string body(kPayloadBytes, 'x');
      rate = RunWindowed("mqtt publish", kMessages, kWindow, [&](int, Window& w) {
        state.window = &w;
        if (mosquitto_publish(m, nullptr, "bench/target", kPayloadBytes, body.data(), 1, false) !=
            MOSQ_ERR_SUCCESS)
          w.Done(false);
      });
    }
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, false);
  }
  mosquitto_destroy(m);
  mosquitto_lib_cleanup();
  return rate;
}

}  // namespace

int main() {
  PrivateBroker broker;
  if (!broker.Running()) {
    std::fprintf(stderr, "bench: no MQTT broker could be started (is mosquitto installed?)\n");
    return 1;
  }
  constexpr int kRounds = 3;
  std::vector<double> mqttRates;
  std::vector<double> kmtpRates;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) mqttRates.push_back(MqttPublishRate(broker.port()));
    kmtpRates.push_back(RawKmtpPublishRate());
    if (round % 2 == 1) mqttRates.push_back(MqttPublishRate(broker.port()));
    if (mqttRates.back() <= 0 || kmtpRates.back() <= 0) return 1;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double mqtt = median(mqttRates);
  const double kmtp = median(kmtpRates);
  std::printf("BENCH kmtp_publish_rate %.0f msg/s\n", kmtp);
  std::printf("BENCH mqtt_qos1_publish_rate %.0f msg/s\n", mqtt);
  std::printf("BENCH kmtp_publish_vs_mosquitto_qos1 %.2f ratio\n", kmtp / mqtt);
  return 0;
}
