/*
 * Keeps per-state titles, title colours, images and background images in maps and shows the
 * current state's values through a title label and an image view. Every setter stores or erases an
 * entry and then calls refresh(), which copies the current values into the subviews and lays them
 * out at once. The current* getters fall back to the normal state's entry, while the plain getters
 * read only the exact state asked for.
 */
#include "platform/ui/Button.h"

namespace platform {

Button::Button(ButtonType type) : type_(type) {
  titleLabel_ = std::make_shared<Label>();
  // System buttons get a 15-point font and the blue title colour; other types get an 18-point font
  // and white, and currentTitleColor() repeats this default.
  titleLabel_->setFont(Font::system(type == ButtonType::System ? 15 : 18));
  titleLabel_->setTextColor(type == ButtonType::System ? Color::rgba(0, 0.478, 1) : Color::white());
  imageView_ = std::make_shared<ImageView>();
}

std::shared_ptr<Button> Button::make(ButtonType type, Rect frame) {
  auto b = std::make_shared<Button>(type);
  b->setFrame(frame);
  // Attaches the subviews once the shared pointer exists, then pushes the current values into
  // them.
  b->addSubview(b->imageView_);
  b->addSubview(b->titleLabel_);
  b->refresh();
  return b;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
  // An absent title erases the state's entry, so currentTitle() falls back to the normal state's
  // title.
  if (title)
    titles_[state] = std::move(title);
  else
    titles_.erase(state);
  refresh();
}

std::optional<std::string> Button::title(unsigned state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::nullopt : it->second;
}

std::string Button::currentTitle() const {
  auto t = lookup(titles_, state());
  // lookup() returns an optional of the stored optional; both must hold a value, else the title is
  // empty.
  return t && *t ? **t : std::string();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
  if (color)
    titleColors_[state] = color;
  else
    titleColors_.erase(state);
  refresh();
}

std::optional<Color> Button::titleColor(unsigned state) const {
  auto it = titleColors_.find(state);
  return it == titleColors_.end() ? std::nullopt : it->second;
}

Color Button::currentTitleColor() const {
  auto c = lookup(titleColors_, state());
  if (c && *c) return **c;
  return type_ == ButtonType::System ? Color::rgba(0, 0.478, 1) : Color::white();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    images_[state] = std::move(image);
  else
    images_.erase(state);
  refresh();
}

std::shared_ptr<Image> Button::image(unsigned state) const {
  auto it = images_.find(state);
  return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<Image> Button::currentImage() const {
  auto i = lookup(images_, state());
  return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    backgroundImages_[state] = std::move(image);
  else
    backgroundImages_.erase(state);
  refresh();
}

std::shared_ptr<Image> Button::backgroundImage(unsigned state) const {
  auto it = backgroundImages_.find(state);
  return it == backgroundImages_.end() ? nullptr : it->second;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
  auto i = lookup(backgroundImages_, state());
  return i ? *i : nullptr;
}

void Button::refresh() {
  // Before make() attached them, the subviews are not ours yet.
  if (titleLabel_->superview().get() != this) {
    addSubview(imageView_);
    addSubview(titleLabel_);
  }
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
  setNeedsLayout();
  // Lays out right away, so the subview frames match the new values as soon as a setter returns.
  layoutSubviews();
}

void Button::layoutSubviews() {
  // Recopies the current values, so a change of control state since the last setter shows up in
  // the layout.
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
  Rect content = contentInsets_.apply(bounds());
  Size imageSize = imageView_->image() ? imageView_->image()->size() : Size{0, 0};
  Size titleSize = titleLabel_->sizeThatFits({1e9, 1e9});
  double total = imageSize.width + titleSize.width;
  // The image and title are centred as one group across the content rect, and each is centred
  // vertically. Example: a content rect at x 0 and 100 wide, with a 20-wide image and a 40-wide
  // title, gives a total of 60, so the image starts at 20 and the title at 40.
  double x = content.x() + (content.width() - total) / 2;
  Rect imageFrame(x, content.y() + (content.height() - imageSize.height) / 2, imageSize.width, imageSize.height);
  Rect titleFrame(x + imageSize.width, content.y() + (content.height() - titleSize.height) / 2, titleSize.width,
                  titleSize.height);
  // Image and title insets shift each frame after centring, and neither moves the other.
  imageView_->setFrame(imageInsets_.apply(imageFrame));
  titleLabel_->setFrame(titleInsets_.apply(titleFrame));
}

// Ignores the limit: the size is the image plus the measured title side by side, plus the content
// insets, while title and image insets do not count. Example: a 20×20 image, a 40×18 title and
// insets of 5 all round give 70×30.
Size Button::sizeThatFits(Size) const {
  Size imageSize = currentImage() ? currentImage()->size() : Size{0, 0};
  Size titleSize = TextMetrics::measure(currentTitle(), titleLabel_->font());
  return {imageSize.width + titleSize.width + contentInsets_.left + contentInsets_.right,
          std::max(imageSize.height, titleSize.height) + contentInsets_.top + contentInsets_.bottom};
}

bool Button::describesSubview(const View& sub) const {
  // Leaves out the image view and every label, the title label and any others, since
  // describeSelf() prints the other labels' text itself.
  return &sub != imageView_.get() && !dynamic_cast<const Label*>(&sub);
}

void Button::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  std::string t = currentTitle();
  // An empty title is left out of the line.
  if (!t.empty()) out += " title=" + quoted(t);
  if (auto i = currentImage()) out += " image=" + i->describe();
  if (auto b = currentBackgroundImage()) out += " background=" + b->describe();
  // Labels laid on the button (a caption under its title) read with it.
  for (const auto& sub : subviews())
    if (auto label = std::dynamic_pointer_cast<Label>(sub);
        label && label != titleLabel_ && !label->isHidden() && !label->text().empty())
      out += " text=" + quoted(label->text());
}

}  // namespace platform
