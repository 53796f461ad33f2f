/*
 * Builds the dark veil laid over a picture while it sends: a spinner above a percentage label,
 * both kept centred. make builds the parts and centres them once; setFrame re-centres them
 * whenever the veil is resized.
 */
#include "imkit/cells/LMImageMsgProgressView.h"

namespace imkit {

std::shared_ptr<LMImageMsgProgressView> LMImageMsgProgressView::make(const platform::Rect& frame) {
  auto v = std::make_shared<LMImageMsgProgressView>();
  // The base setFrame is used because the parts do not exist yet; centreParts runs at the end
  // instead.
  v->View::setFrame(frame);
  v->label_ = std::make_shared<platform::Label>(platform::Rect(0, 0, 50, 30));
  v->label_->setTextAlignment(platform::TextAlignment::Center);
  v->label_->setBackgroundColor(platform::Color::clear());
  v->label_->setTextColor(platform::Color::white());
  v->label_->setText("0%");
  v->addSubview(v->label_);
  v->setBackgroundColor(platform::Color::black());
  v->setAlpha(0.7);
  v->indicatorView_ = std::make_shared<platform::ActivityIndicatorView>(platform::Rect(0, 0, 30, 30));
  v->indicatorView_->color = platform::Color::white();
  v->addSubview(v->indicatorView_);
  v->centreParts();
  return v;
}

// No clamping: 150 shows as "150%".
void LMImageMsgProgressView::setProgress(long percent) { label_->setText(std::to_string(percent) + "%"); }

void LMImageMsgProgressView::startActive() { indicatorView_->startAnimating(); }

void LMImageMsgProgressView::stopActive() { indicatorView_->stopAnimating(); }

void LMImageMsgProgressView::setFrame(const platform::Rect& frame) {
  View::setFrame(frame);
  centreParts();
}

// For a 106 x 100 veil, the spinner is centred at (53, 37) and the label at (53, 63). The null
// checks cover frames set before make has built the parts.
void LMImageMsgProgressView::centreParts() {
  double w = frame().width(), h = frame().height();
  if (label_) label_->setCenter({w / 2, h / 2 + 13});
  if (indicatorView_) indicatorView_->setCenter({w / 2, h / 2 - 13});
}

}  // namespace imkit
