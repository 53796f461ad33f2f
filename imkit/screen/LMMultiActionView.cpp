/*
 * Builds a row of four labelled action buttons whose slots follow the order make() adds them,
 * since addItem places each one by the running actionButtonNum count. Only the location and call
 * labels get tags, which the two hiding setters use to find them again.
 */
#include "imkit/screen/LMMultiActionView.h"

#include "imkit/core/LMKitUtility.h"

namespace imkit {

std::shared_ptr<LMMultiActionView> LMMultiActionView::make(const platform::Rect& frame) {
  auto panel = std::make_shared<LMMultiActionView>(frame);
  panel->setBackgroundColor(platform::Color::clear());
  panel->albumBtn = panel->addItem("actionbar_picture_icon", "相册", 0);
  panel->cameraBtn = panel->addItem("actionbar_camera_icon", "拍照", 0);
  panel->locationBtn = panel->addItem("actionbar_location_icon", "位置", kLocationLabelTag);
  panel->phoneCallBtn = panel->addItem("actionbar_call_icon", "语音通话", kCallLabelTag);
  return panel;
}

// Slot n = actionButtonNum puts the button at x = 80n + 15 and its label 8 points below it at y
// 73; a tag of 0 leaves the label untagged.
std::shared_ptr<platform::Button> LMMultiActionView::addItem(const char* image, const char* text, int labelTag) {
  const double x = 80.0 * actionButtonNum + 15;
  auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect(x, 15, 50, 50));
  button->setImage(LMKitUtility::imageNamed(image, kLMKitBundleName));
  button->setAccessibilityLabel(text);
  addSubview(button);
  auto label = generateUILabel(platform::Rect(x, 73, 50, 13), platform::Color::clear(), platform::Font::system(11),
                               platform::Color::rgba(102.0 / 255, 102.0 / 255, 102.0 / 255),
                               platform::TextAlignment::Center);
  label->setText(text);
  if (labelTag) label->setTag(labelTag);
  addSubview(label);
  ++actionButtonNum;
  return button;
}

void LMMultiActionView::setPhonecallBtnHidden(bool hidden) {
  phoneCallBtn->setHidden(hidden);
  if (auto label = viewWithTag(kCallLabelTag)) label->setHidden(hidden);
}

void LMMultiActionView::setLocationBtnHidden(bool hidden) {
  // Showing again is ignored, and a hidden call item is not moved.
  if (!hidden) return;
  locationBtn->setHidden(true);
  if (auto label = viewWithTag(kLocationLabelTag)) label->setHidden(true);
  if (phoneCallBtn->isHidden()) return;
  // With four items the call moves to x = 4 * 80 - 145 = 175, the location's slot 2; its label
  // follows at y = 15 + 50 + 8 = 73.
  platform::Rect frame(actionButtonNum * 80.0 - 145, 15, 50, 50);
  phoneCallBtn->setFrame(frame);
  if (auto label = viewWithTag(kCallLabelTag)) label->setFrame({frame.x(), frame.y() + frame.height() + 8, 50, 13});
}

std::shared_ptr<platform::Label> LMMultiActionView::generateUILabel(const platform::Rect& frame,
                                                                   const platform::Color& bgColor,
                                                                   const platform::Font& font,
                                                                   const platform::Color& textColor,
                                                                   platform::TextAlignment alignment) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(bgColor);
  label->setFont(font);
  label->setTextColor(textColor);
  label->setTextAlignment(alignment);
  return label;
}

}  // namespace imkit
