// The detached threads of the signalling operations, counted so that tests
// can end once none is left.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "protocol-stack/Voip/Voip.h"
#include "protocol-stack/lmsdk/CThread.h"

namespace lmvoip {

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
int g_running = 0;

class OperationThread final : public lmsdk::CThread {
 public:
  explicit OperationThread(std::function<void()> work) : work_(std::move(work)) {}

 protected:
  void Run() override { work_(); }
  void OnFinished() override {
    work_ = nullptr;  // lets go of the callback before the count drops
    std::lock_guard lock(g_mutex);
    --g_running;
    g_changed.notify_all();
  }

 private:
  std::function<void()> work_;
};

}  // namespace

bool StartVoipThread(std::function<void()> work) {
  {
    std::lock_guard lock(g_mutex);
    ++g_running;
  }
  auto thread = std::make_shared<OperationThread>(std::move(work));
  if (thread->Start() == 0) return true;
  std::lock_guard lock(g_mutex);
  --g_running;
  g_changed.notify_all();
  return false;
}

bool WaitForVoipThreads(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_mutex);
  return g_changed.wait_for(lock, limit, [] { return g_running == 0; });
}

}  // namespace lmvoip
