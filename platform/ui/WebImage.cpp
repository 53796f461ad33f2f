/*
 * Loads pictures for image views and buttons, one load per view and slot name, with each slot kept
 * on the view through setAssociated. Each public setter shows the placeholder at once, then calls
 * start. start stores a fresh Slot under the key and hands the downloader a callback. The callback
 * applies the picture and runs the completion only while that same Slot is still stored under the
 * key. cancelImageLoad clears the same keys the setters build, so the two must spell them alike.
 */
#include "platform/ui/WebImage.h"

#include "platform/image/ImageDownloader.h"

namespace platform {

namespace {

// One load per (view, slot): a generation counter guards against a load
// whose token was already replaced.
struct Slot {
  // The downloader's token for the load; the slot holds it only while it stays associated with the
  // view.
  std::shared_ptr<ImageDownloader::Load> load;
  // The value g_generation had at start; the callback compares it with the slot now stored under
  // its key.
  uint64_t generation = 0;
};

// Shared by every view and key; each start takes the next value, so a replacement slot never
// matches an older callback.
uint64_t g_generation = 0;

void start(const std::shared_ptr<View>& view, const std::string& key, const std::string& url,
           std::function<void(const std::shared_ptr<Image>&)> apply, ImageCompletion completion) {
  auto slot = std::make_shared<Slot>();
  slot->generation = ++g_generation;
  // Replacing the slot drops the earlier load's token, and with it its
  // completion.
  view->setAssociated(key, slot);
  std::weak_ptr<View> weakView = view;
  uint64_t gen = slot->generation;
  // The view is held weakly so a pending load does not keep it alive; when the view is gone, the
  // picture is skipped but the completion still runs.
  auto done = [weakView, key, gen, apply, completion](std::shared_ptr<Image> image) {
    auto v = weakView.lock();
    if (v) {
      auto cur = std::static_pointer_cast<Slot>(v->associated(key));
      if (!cur || cur->generation != gen) return;  // replaced meanwhile
      // Clearing the slot releases the token, and a second delivery for this generation then stops
      // at the check above.
      v->setAssociated(key, nullptr);
      if (image) apply(image);
    }
    if (completion) completion(image);
  };
  slot->load = ImageDownloader::shared()->load(url, done);
}

}  // namespace

void setImageWithUrl(const std::shared_ptr<ImageView>& view, const std::string& url,
                     std::shared_ptr<Image> placeholder, ImageCompletion completion) {
  if (!view) return;
  view->setImage(placeholder);
  std::weak_ptr<ImageView> weak = view;
  start(view, "webimage", url, [weak](const std::shared_ptr<Image>& img) {
    if (auto v = weak.lock()) v->setImage(img);
  }, std::move(completion));
}

void setImageWithUrl(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                     std::shared_ptr<Image> placeholder, ImageCompletion completion) {
  if (!button) return;
  button->setImage(placeholder, state);
  std::weak_ptr<Button> weak = button;
  // One key per state, with different prefixes for image and background, so loads for different
  // states or layers never replace one another.
  start(button, "webimage.image." + std::to_string(state), url, [weak, state](const std::shared_ptr<Image>& img) {
    if (auto b = weak.lock()) b->setImage(img, state);
  }, std::move(completion));
}

void setBackgroundImageWithUrl(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                               std::shared_ptr<Image> placeholder, ImageCompletion completion) {
  if (!button) return;
  button->setBackgroundImage(placeholder, state);
  std::weak_ptr<Button> weak = button;
  start(button, "webimage.background." + std::to_string(state), url,
        [weak, state](const std::shared_ptr<Image>& img) {
          if (auto b = weak.lock()) b->setBackgroundImage(img, state);
        },
        std::move(completion));
}

void cancelImageLoad(const std::shared_ptr<View>& view) {
  if (!view) return;
  view->setAssociated("webimage", nullptr);
  // Only these four states are cleared; a load started under any other state value keeps running.
  for (unsigned s : {kStateNormal, kStateHighlighted, kStateDisabled, kStateSelected}) {
    view->setAssociated("webimage.image." + std::to_string(s), nullptr);
    view->setAssociated("webimage.background." + std::to_string(s), nullptr);
  }
}

}  // namespace platform
