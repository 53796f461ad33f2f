// Emptying a full text input, as the terminal's `clear` does (a select-all
// and delete: one edit of the whole text), in the two inputs a person fills
// most: the chat field (its delegate caps it at 5,000 UTF-16 units and sizes
// the bar) and the thread page's quick-reply bar (no cap of its own; the
// community service takes replies of up to 50,000 characters; its page
// scrolls the caret into view on each change).
//
// text_clear_<input>_<size>: one clear, from the full input to the empty one
// settled (Driver::deleteBackward of every character, as `clear` calls it).
// text_clear_floor_<size>: one pass over the same text finding its UTF-16
// length, the least an edit of the whole text does (the delegate's range is
// in UTF-16 units); text_clear_reply_50k_vs_floor compares the two.
// text_clear_reply_50k_vs_5k: ten times the text, ten times the time for an
// edit that is linear in the text.
// text_delete_keys_<input>_<size>: the same text emptied one delete key at a
// time, one edit per character, each decoding and measuring what is left
// (how `clear` worked before it was one edit): quadratic in the text. At
// 50,000 characters only the first 1,000 keys are timed
// (text_delete_keys_reply_50k_first_1000); the whole would take minutes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "bench/HeadlessUi.h"
#include "bench/store/BenchSupport.h"
#include "imkit/screen/LMChatSessionInputBarView.h"
#include "platform/core/TextMetrics.h"
#include "platform/core/Utf8.h"
#include "platform/ui/Driver.h"
#include "shell/pages/ThreadPages.h"
#include "talk/TalkDetail.h"
#include "talk/TalkScenes.h"

namespace {

// `characters` characters of a reply as people write them: Chinese with
// some ASCII words and spaces, wrapping over many lines.
std::string textOf(size_t characters) {
  const std::u32string sample = U"红石中继器的延迟是 0.1 秒 per tick，四格就是 0.4 秒。";
  std::u32string text;
  while (text.size() < characters) text += sample;
  text.resize(characters);
  return platform::encodeUtf8(text);
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "text_clear_bench: %s\n", why.c_str());
  std::exit(2);
}

// The input filled with `text` and focused, as after typing it.
void fill(const std::shared_ptr<platform::TextView>& input, const std::string& text) {
  if (!input->isFirstResponder() && !input->becomeFirstResponder()) fail("the input takes no focus");
  input->setText("");
  if (!platform::Driver::typeText(text) || input->text() != text) fail("the input did not take the text");
}

// Seconds of one clear of the full input.
double clearSeconds(const std::shared_ptr<platform::TextView>& input, const std::string& text) {
  fill(input, text);
  const size_t characters = platform::codePointCount(text);
  const double seconds = storebench::SecondsOf([&] {
    if (!platform::Driver::deleteBackward(characters)) fail("the clear was refused");
  });
  if (!input->text().empty()) fail("the clear left text");
  return seconds;
}

// Seconds of `keys` presses of the delete key on the full input.
double deleteKeysSeconds(const std::shared_ptr<platform::TextView>& input, const std::string& text, size_t keys) {
  fill(input, text);
  const double seconds = storebench::SecondsOf([&] {
    for (size_t k = 0; k < keys; ++k)
      if (!platform::Driver::deleteBackward()) fail("a delete key was refused");
  });
  if (platform::codePointCount(input->text()) != platform::codePointCount(text) - keys) fail("keys went missing");
  return seconds;
}

double floorSeconds(const std::string& text) {
  size_t units = 0;
  const double seconds = storebench::SecondsOf([&] { units = platform::utf16Length(text); });
  if (units == 0) fail("an empty text");
  return seconds;
}

template <class Fn>
double median(int rounds, Fn&& fn) {
  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) seconds.push_back(fn());
  return storebench::Median(seconds);
}

}  // namespace

int main() {
  benchui::Ui ui(LM_APP_RESOURCE_DIR);
  const auto nav = benchui::showNavigation();

  const size_t small = benchmode::Size<size_t>(5000, 500);
  const size_t large = benchmode::Size<size_t>(50000, 5000);
  const size_t firstKeys = benchmode::Size<size_t>(1000, 100);
  const int rounds = benchmode::Size(9, 1);
  const std::string smallText = textOf(small), largeText = textOf(large);

  // The chat field: its bar on a page, as the chat screen shows it.
  auto chatPage = std::make_shared<platform::ViewController>();
  nav->pushViewController(chatPage, false);
  platform::Driver::settle();
  auto bar = imkit::LMChatSessionInputBarView::make(platform::Rect(0, 432, 320, 48), {});
  chatPage->view()->addSubview(bar);
  platform::Driver::settle();
  auto chat = std::static_pointer_cast<platform::TextView>(bar->msgColumnTextView);
  const double chatClear = median(rounds, [&] { return clearSeconds(chat, smallText); });
  const double chatKeys = deleteKeysSeconds(chat, smallText, small);
  chat->resignFirstResponder();

  // The quick-reply bar of a thread page (its page loads nothing here).
  talk::registerTalkScenes();
  shell::TalkDetail::showTalkDetailPage(nav, "506");
  ui.advance(1);
  auto page = std::dynamic_pointer_cast<talk::TalkDetail>(nav->topViewController());
  if (!page || !page->textView) fail("no thread page");
  auto reply = page->textView;
  const double replyClearSmall = median(rounds, [&] { return clearSeconds(reply, smallText); });
  const double replyClearLarge = median(rounds, [&] { return clearSeconds(reply, largeText); });
  const double replyKeysSmall = deleteKeysSeconds(reply, smallText, small);
  const double replyKeysLargeFirst = deleteKeysSeconds(reply, largeText, firstKeys);
  const double floorLarge = median(rounds * 11, [&] { return floorSeconds(largeText); });

  storebench::Print("text_clear_chat_5k", chatClear * 1e3, "ms");
  storebench::Print("text_clear_reply_5k", replyClearSmall * 1e3, "ms");
  storebench::Print("text_clear_reply_50k", replyClearLarge * 1e3, "ms");
  storebench::Print("text_clear_floor_50k", floorLarge * 1e3, "ms");
  storebench::Print("text_clear_reply_50k_vs_floor", replyClearLarge / floorLarge, "ratio");
  storebench::Print("text_clear_reply_50k_vs_5k", replyClearLarge / replyClearSmall, "ratio");
  storebench::Print("text_delete_keys_chat_5k", chatKeys * 1e3, "ms");
  storebench::Print("text_delete_keys_reply_5k", replyKeysSmall * 1e3, "ms");
  storebench::Print("text_delete_keys_reply_50k_first_1000", replyKeysLargeFirst * 1e3, "ms");
  return 0;
}
