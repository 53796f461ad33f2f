// Text rows of the chat list.
//
// chat_text_row_heights_vs_measure: a list of 1,000 configured text rows is
// reloaded and asks every row's height, against measuring the same 1,000
// texts at 160 points: rows keep their layout, so a reload detects and
// measures nothing again.
//
// chat_text_row_long_vs_short_per_unit: configuring a text row and
// hit-testing 100 points in its text, per UTF-16 unit, for a 5,000-unit
// text against a 500-unit one, both made of the same words, links and
// numbers: nothing in configuring or hit-testing grows faster than the text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of `rounds` runs of `f`, in seconds.
template <class F>
double best(int rounds, F f) {
  double fastest = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    f();
    fastest = std::min(fastest, secondsSince(start));
  }
  return fastest;
}

class NobodyClient : public imkit::LMMessageCellClient {
 public:
  void getUserInfo(const std::string&, UserCompletion, ErrorCallback error) override {
    if (error) error(404);
  }
  bool setMessageReceivedStatus(int64_t, uint64_t) override { return true; }
};

std::shared_ptr<imlib::LMMessage> textMessage(const std::string& text, int64_t id) {
  auto m = std::make_shared<imlib::LMMessage>();
  m->conversationType = 1;
  m->targetId = "peer";
  m->messageId = id;
  m->messageDirection = id % 2 ? 1 : 2;
  m->senderUserId = id % 2 ? "me" : "peer";
  m->sentStatus = 30;
  m->content = imlib::LMTextMessage::messageWithContent(text);
  return m;
}

std::shared_ptr<imkit::LMTextMessageCell> configured(const std::shared_ptr<imlib::LMMessage>& m) {
  auto cell = imkit::LMMessageCell::make<imkit::LMTextMessageCell>(m->messageDirection == 1);
  cell->configWithMessage(m);
  return cell;
}

// Texts as chats have them: words, a link now and then, a number.
std::string chatText(size_t units, int seed) {
  static const char* words[] = {"hello", "see", "the", "new", "map", "at", "www.brick.cn/t/42", "or",
                                "call", "13812345678", "tonight", "矿工", "茶馆", "ok"};
  std::string out;
  size_t k = static_cast<size_t>(seed);
  while (platform::AttributedText(out).length() + 20 < units) {
    out += words[k % 14];
    out += ' ';
    k = k * 7 + 3;
  }
  while (platform::AttributedText(out).length() < units) out += 'x';
  return out;
}

class Rows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  std::vector<std::shared_ptr<imkit::LMTextMessageCell>> cells;
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(cells.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath p) override {
    return cells[static_cast<size_t>(p.row)];
  }
  double heightForRow(platform::TableView&, platform::IndexPath p) override {
    return cells[static_cast<size_t>(p.row)]->frame().height();
  }
};

}  // namespace

int main() {
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::Clock::setShared(clock);
  platform::MainLoop::setShared(std::make_shared<platform::MainLoop>(clock));
  platform::Device::setCurrent(platform::phoneProfile320x480());
  platform::Bundle bundle = platform::Bundle::main();
  bundle.resourcePath = LM_APP_RESOURCE_DIR;
  platform::Bundle::setMain(bundle);
  imkit::LMMessageCellClient::setShared(std::make_shared<NobodyClient>());

  // --- heights as a reload asks them, against measuring the texts ---
  const int kRows = benchmode::Size(1000, 20);
  std::vector<std::string> texts;
  for (int i = 0; i < kRows; ++i) texts.push_back(chatText(20 + (i * 37) % 120, i));
  auto rows = std::make_shared<Rows>();
  for (int i = 0; i < kRows; ++i) rows->cells.push_back(configured(textMessage(texts[static_cast<size_t>(i)], i + 1)));
  auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 480));
  table->setDataSource(rows);
  table->setDelegate(rows);
  table->layoutIfNeeded();
  const int rounds = benchmode::Size(15, 1);
  double reload = best(rounds, [&] {
    table->reloadData();
    table->layoutIfNeeded();
  });
  double measure = best(rounds, [&] {
    double sink = 0;
    for (auto& t : texts) sink += platform::TextMetrics::measure(t, platform::Font::system(16), 160).height;
    if (sink < 0) std::printf("%f", sink);
  });
  std::printf("BENCH chat_text_row_heights_vs_measure %.3f ratio\n", reload / measure);

  // --- configuring and hit-testing, per unit, long against short ---
  auto perUnit = [&](size_t units) {
    std::string text = chatText(units, 3);
    double length = static_cast<double>(platform::AttributedText(text).length());
    double seconds = best(benchmode::Size(7, 1), [&] {
      auto cell = configured(textMessage(text, 2));
      auto label = cell->msgContentLabel();
      platform::Rect b = label->bounds();
      int hits = 0;
      for (int i = 0; i < 100; ++i) {
        platform::Point p{b.width() * ((i * 37) % 100) / 100.0, b.height() * ((i * 61) % 100) / 100.0};
        if (label->textInfoAtPoint(p)) ++hits;
      }
      if (hits < 0) std::printf("%d", hits);
    });
    return seconds / length;
  };
  double shortUnit = perUnit(benchmode::Size<size_t>(500, 50));
  double longUnit = perUnit(benchmode::Size<size_t>(5000, 100));
  std::printf("BENCH chat_text_row_long_vs_short_per_unit %.3f ratio\n", longUnit / shortUnit);
  return 0;
}
