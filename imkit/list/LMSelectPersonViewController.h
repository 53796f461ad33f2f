// LMSelectPersonViewController: the modal screen on which the user picks
// friends (the data centre's friend list) to start a chat or a discussion
// or to add members. Friends are listed in sections "A".."Z" (always all 26,
// headers only over sections with people) and "#" (names whose pinyin
// reading starts with anything else), sorted by the upper-cased reading.
// Friends with an empty name are left out. People already in the
// conversation (preSelectedUserIds) carry the disabled mark and cannot be
// ticked. The right button "确定[n]" shows while n ≥ 1 rows are ticked.
//
// Confirming hands the ticked people (table order) to the delegate after
// dismissing, when preSelected + chosen ≤ limit - 1 (the user counts as
// one); otherwise the alert "人数已达上线，无法邀请成员加入" and the ticks stay.
// "取消" dismisses without telling the delegate. Ticks are kept per section
// and row for any number of friends. With nobody to pick, the list shows an
// empty-list picture rather than a blank page (showEmptyList).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/core/LMBasicViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imlib/model/LMDiscussion.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

namespace imkit {

class LMSelectPersonViewController;
class LMURLImageView;

class LMSelectPersonViewControllerDelegate {
 public:
  virtual ~LMSelectPersonViewControllerDelegate() = default;
  virtual void didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons,
                                  LMSelectPersonViewController& picker) {
    (void)persons, (void)picker;
  }
};

class SelectPersonTableViewCell : public platform::TableViewCell {
 public:
  // A row with its views (check box, portrait, name, disabled mark).
  static std::shared_ptr<SelectPersonTableViewCell> make(std::string reuseIdentifier);
  explicit SelectPersonTableViewCell(std::string reuseIdentifier)
      : platform::TableViewCell(Style::Default, std::move(reuseIdentifier)) {}
  std::string className() const override { return "SelectPersonTableViewCell"; }
  // 0: corner radius 4; 1: 22.5; other values keep the radius.
  void setPortraitStyle(int64_t style);
  void cellDidSelect(bool ticked);

  std::shared_ptr<platform::ImageView> checkBoxImageView;
  std::shared_ptr<platform::ImageView> disableSelectView;
  std::shared_ptr<LMURLImageView> portraitImageView;
  std::shared_ptr<platform::Label> personNameLabel;
  int64_t portraitStyle = 0;

 private:
  void build();
};

class LMSelectPersonViewController : public LMBasicViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
 public:
  struct Section {
    std::string capital;  // "A".."Z" or "#"
    std::vector<LMKitUserInfo> people;
  };

  std::string className() const override { return "LMSelectPersonViewController"; }

  std::weak_ptr<LMSelectPersonViewControllerDelegate> delegate;
  bool isMultiSelect = false;
  int64_t portaitStyle = 0;
  std::vector<std::string> preSelectedUserIds;
  // Kept for the caller.
  int64_t useMode = 0;
  // What the list shows while it holds nobody to pick (no friends, or none
  // with a name), given by the presenter before the picker loads (the app's
  // empty-list background); none: the kit's own empty-list picture
  // ("no_message_img", centred across, 60 points above the middle, as the
  // kit's lists show it). Either way the table's background, behind no rows.
  std::function<void(const std::shared_ptr<platform::TableView>& table)> showEmptyList;
  std::optional<imlib::LMDiscussion> discussionInfo_invite;

  int64_t discussion_members_limit() const { return limit_; }
  // Kept within 2..500.
  void setDiscussion_members_limit(int64_t limit);

  const std::vector<Section>& personList() const { return personList_; }
  const std::vector<imlib::LMUserInfo>& selectedPersonList() const { return selectedPersonList_; }
  const std::shared_ptr<platform::TableView>& personTableView() const { return table_; }
  const std::shared_ptr<platform::Button>& rightButton() const { return rightButton_; }
  bool isTicked(int section, int row) const;

  void viewDidLoad() override;
  void leftBarButtonItemPressed();
  void rightBarButtonItemPressed();
  bool isUserExist(const LMKitUserInfo& person) const;

  // --- table ---
  int numberOfSections(platform::TableView&) override { return static_cast<int>(personList_.size()); }
  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  // A person by user id.
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  std::string titleForHeader(platform::TableView&, int section) override;
  std::vector<std::string> sectionIndexTitles(platform::TableView&) override;
  double heightForRow(platform::TableView&, platform::IndexPath) override { return 63; }
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  void initNavigationItem();
  void getPersonListFromProvider();
  void initPersonArray(std::vector<LMKitUserInfo> people);
  // The empty list's background when nobody is listed.
  void showNobody();
  size_t tickCount() const;

  int64_t limit_ = 50;
  std::vector<Section> personList_;
  // Tick flags by section and row, sized with the sections.
  std::vector<std::vector<bool>> ticks_;
  std::vector<imlib::LMUserInfo> selectedPersonList_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::Button> rightButton_;
};

}  // namespace imkit
