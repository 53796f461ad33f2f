/*
 * Builds the friend picker: on load it reads the data centre's friend list and turns each named
 * friend into a row with a pinyin reading. It sorts the rows into 26 letter sections plus an
 * optional "#" section, each sorted by reading. A parallel grid, ticks_, holds one flag per
 * section and row. Every table callback and the confirm action index personList_ and ticks_ by the
 * same section and row, so the two are always rebuilt together. Tapping a row flips its flag; in
 * single-select mode this also clears every other flag. Confirming collects the ticked people in
 * table order, checks the member limit and passes them to the delegate after dismissing.
 */
#include "imkit/list/LMSelectPersonViewController.h"

#include <algorithm>
#include <cctype>

#include "imkit/cells/LMURLImageView.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/list/LMEmptyListPicture.h"
#include "platform/core/Device.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"

namespace imkit {

namespace {

constexpr const char* kCellIdentifier = "selectPersonCell";
constexpr int kDefaultStatusBarStyle = 0;

// Upper-cases byte by byte; each char is cast to unsigned char first because std::toupper is
// undefined for negative values, which non-ASCII bytes of UTF-8 text produce where char is signed.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// --- the row ---

std::shared_ptr<SelectPersonTableViewCell> SelectPersonTableViewCell::make(std::string reuseIdentifier) {
  auto cell = std::make_shared<SelectPersonTableViewCell>(std::move(reuseIdentifier));
  cell->build();
  return cell;
}

// The check box and the disabled mark share one 30 x 30 frame at x 10, so the mark, added last,
// covers the box when it is shown.
void SelectPersonTableViewCell::build() {
  checkBoxImageView = std::make_shared<platform::ImageView>(nullptr);
  checkBoxImageView->setFrame(platform::Rect(10, 12.5, 30, 30));
  disableSelectView = std::make_shared<platform::ImageView>(kitImage("disable_select"));
  disableSelectView->setFrame(platform::Rect(10, 12.5, 30, 30));
  disableSelectView->setHidden(true);
  portraitImageView = std::make_shared<LMURLImageView>();
  portraitImageView->setFrame(platform::Rect(55, 7, 45, 45));
  portraitImageView->layer().cornerRadius = 4;
  portraitImageView->setClipsToBounds(true);
  portraitImageView->setContentMode(platform::ContentMode::ScaleToFill);
  personNameLabel = std::make_shared<platform::Label>(platform::Rect(120, 10, 180, 40));
  auto content = contentView();
  content->addSubview(checkBoxImageView);
  content->addSubview(portraitImageView);
  content->addSubview(personNameLabel);
  content->addSubview(disableSelectView);
  setBackgroundColor(platform::Color::clear());
  selectionStyle = SelectionStyle::None;
}

// Radius 22.5 is half the 45-point portrait, which makes it a circle; 4 only rounds the corners.
void SelectPersonTableViewCell::setPortraitStyle(int64_t style) {
  portraitStyle = style;
  if (style == 0) portraitImageView->layer().cornerRadius = 4;
  if (style == 1) portraitImageView->layer().cornerRadius = 22.5;
}

// cellForRow calls this for every row it fills, so a reused cell never keeps the previous row's
// tick image.
void SelectPersonTableViewCell::cellDidSelect(bool ticked) {
  checkBoxImageView->setImage(kitImage(ticked ? "checkbox_selected" : "checkbox_unselected"));
}

// --- the picker ---

void LMSelectPersonViewController::setDiscussion_members_limit(int64_t limit) {
  // Example: 1 becomes 2 and 1000 becomes 500; rightBarButtonItemPressed compares the member count
  // against this value minus one.
  limit_ = std::clamp<int64_t>(limit, 2, 500);
}

void LMSelectPersonViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  initNavigationItem();
  setNavigationTitle("选择联系人", platform::Color::white());
  // The data comes before the table exists, so initPersonArray skips its own reload here; the
  // reloadData below, after the data source is set, is the first fill.
  getPersonListFromProvider();
  table_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Plain);
  table_->setAutoresizingMask(platform::kFlexibleHeight);
  table_->rowHeight = 63;
  table_->setDataSource(selfAs<platform::TableViewDataSource>());
  table_->setDelegate(selfAs<platform::TableViewDelegate>());
  view()->addSubview(table_);
  table_->reloadData();
  // showNobody needs table_ for the background, so it runs only after the table is built.
  showNobody();
  if (isSystem7OrLater()) platform::Application::shared().statusBarStyle = kDefaultStatusBarStyle;
}

void LMSelectPersonViewController::showNobody() {
  // std::all_of is true on an empty range. So an absent or empty friend list (personList_ never
  // filled) counts as nobody. So does a list of only nameless friends (26 empty sections, no "#").
  const bool nobody = std::all_of(personList_.begin(), personList_.end(),
                                  [](const Section& s) { return s.people.empty(); });
  if (!nobody) return;
  // A presenter-supplied handler replaces the kit picture entirely; when anyone is listed, neither
  // is applied.
  if (showEmptyList) {
    showEmptyList(table_);
    return;
  }
  table_->setBackgroundView(makeEmptyListPicture(table_->bounds()));
}

void LMSelectPersonViewController::initNavigationItem() {
  // The button actions hold the picker weakly, so they never keep it alive, and a press after it
  // is gone does nothing.
  std::weak_ptr<LMSelectPersonViewController> weak =
      std::static_pointer_cast<LMSelectPersonViewController>(shared_from_this());
  auto cancel = titledBarButton("取消", 50);
  cancel->addAction(platform::kTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->leftBarButtonItemPressed();
  });
  rightButton_ = titledBarButton("确定", 65);
  rightButton_->addAction(platform::kTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->rightBarButtonItemPressed();
  });
  // Stays hidden until didSelectRow counts at least one tick.
  rightButton_->setHidden(true);
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(cancel));
  navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(rightButton_));
}

void LMSelectPersonViewController::getPersonListFromProvider() {
  auto friends = LMKitDataCenter::shareData().friendList();
  // With no friends, personList_ stays as it was (empty on first load) and nothing is rebuilt.
  if (!friends || friends->empty()) return;
  std::vector<LMKitUserInfo> people;
  for (const auto& f : *friends) {
    const std::string name = f.name();
    if (name.empty()) continue;
    LMKitUserInfo person;
    person.userId = f.userId();
    person.portraitUri = f.portraitUri();
    person.name = name;
    // Every person starts with the default portrait; cellForRow sets it as the placeholder and
    // loads portraitUri over it.
    person.portaitImage = kitImage("default_portrait");
    // The pinyin reading decides both the section letter and the sort order in initPersonArray.
    person.quanPin = platform::pinyinReading(name);
    people.push_back(std::move(person));
  }
  initPersonArray(std::move(people));
}

void LMSelectPersonViewController::initPersonArray(std::vector<LMKitUserInfo> people) {
  personList_.clear();
  // Compares whole upper-cased readings, so "li" and "Li" tie, and stable_sort keeps their
  // friend-list order; a missing reading compares as an empty string and so sorts first.
  auto byReading = [](const LMKitUserInfo& a, const LMKitUserInfo& b) {
    return upper(a.quanPin.value_or("")) < upper(b.quanPin.value_or(""));
  };
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Section section{std::string(1, letter), {}};
    // stable_partition moves the people whose reading starts with this letter (in either case) to
    // the back, keeping their order. They are then moved into the section and erased, so each pass
    // sees only people not yet placed. Example: for readings "wang", "li", "1abc" and "", pass 'L'
    // takes "li" and pass 'W' takes "wang"; "1abc" and "" remain for "#".
    auto under = std::stable_partition(people.begin(), people.end(), [letter](const LMKitUserInfo& p) {
      const std::string& key = p.quanPin.value_or("");
      return key.empty() || std::toupper(static_cast<unsigned char>(key[0])) != letter;
    });
    section.people.assign(std::make_move_iterator(under), std::make_move_iterator(people.end()));
    people.erase(under, people.end());
    std::stable_sort(section.people.begin(), section.people.end(), byReading);
    personList_.push_back(std::move(section));
  }
  // Leftovers are readings that start with a non-letter or are empty or missing; "#" exists only
  // when there are some, so there are 26 or 27 sections.
  if (!people.empty()) {
    std::stable_sort(people.begin(), people.end(), byReading);
    personList_.push_back({"#", std::move(people)});
  }
  // Each rebuild resets every flag to false and gives ticks_ exactly the shape of personList_.
  ticks_.assign(personList_.size(), {});
  for (size_t s = 0; s < personList_.size(); ++s) ticks_[s].assign(personList_[s].people.size(), false);
  if (table_) table_->reloadData();
}

bool LMSelectPersonViewController::isTicked(int section, int row) const {
  // An out-of-range section or row reads as not ticked rather than failing.
  if (section < 0 || static_cast<size_t>(section) >= ticks_.size()) return false;
  const auto& rows = ticks_[section];
  return row >= 0 && static_cast<size_t>(row) < rows.size() && rows[row];
}

bool LMSelectPersonViewController::isUserExist(const LMKitUserInfo& person) const {
  // A person without a user id is looked up as the empty string.
  const std::string id = person.userId.value_or("");
  return std::find(preSelectedUserIds.begin(), preSelectedUserIds.end(), id) != preSelectedUserIds.end();
}

int LMSelectPersonViewController::numberOfRows(platform::TableView&, int section) {
  return static_cast<int>(personList_[section].people.size());
}

std::string LMSelectPersonViewController::identityForRow(platform::TableView&, platform::IndexPath path) {
  const auto& person = personList_[static_cast<size_t>(path.section)].people[static_cast<size_t>(path.row)];
  return person.userId && !person.userId->empty() ? "user " + *person.userId : "";
}

std::string LMSelectPersonViewController::titleForHeader(platform::TableView&, int section) {
  // Empty sections get no header text, though sectionIndexTitles still lists their letters.
  return personList_[section].people.empty() ? std::string() : personList_[section].capital;
}

std::vector<std::string> LMSelectPersonViewController::sectionIndexTitles(platform::TableView&) {
  std::vector<std::string> titles;
  // Includes empty sections, so the index always shows A to Z, plus "#" when that section exists.
  for (const auto& s : personList_) titles.push_back(s.capital);
  return titles;
}

std::shared_ptr<platform::TableViewCell> LMSelectPersonViewController::cellForRow(platform::TableView& table,
                                                                                  platform::IndexPath path) {
  // A reused cell keeps the corner radius it was given when made, because setPortraitStyle runs
  // only for new cells. So portaitStyle has to be set before the first rows are built.
  auto cell = std::dynamic_pointer_cast<SelectPersonTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
  if (!cell) {
    cell = SelectPersonTableViewCell::make(kCellIdentifier);
    cell->setPortraitStyle(portaitStyle);
  }
  const auto& person = personList_[path.section].people[path.row];
  // Every part of the row is reset on each call, because a reused cell may still show another
  // person.
  cell->disableSelectView->setHidden(!isUserExist(person));
  cell->cellDidSelect(isTicked(path.section, path.row));
  cell->portraitImageView->setPlaceholderImage(person.portaitImage);
  cell->portraitImageView->setImageURL(person.portraitUri.value_or(""));
  cell->personNameLabel->setText(person.name.value_or(""));
  return cell;
}

size_t LMSelectPersonViewController::tickCount() const {
  size_t n = 0;
  // Sums the true flags of every section's row vector.
  for (const auto& rows : ticks_) n += static_cast<size_t>(std::count(rows.begin(), rows.end(), true));
  return n;
}

void LMSelectPersonViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  // Deselects at once; the check box image, not the table's selection, shows the choice.
  table.deselectRow(path, false);
  const auto& person = personList_[path.section].people[path.row];
  // Pre-selected people can be neither ticked nor unticked; the tap ends after the deselect.
  if (isUserExist(person)) return;
  const bool ticked = !ticks_[path.section][path.row];
  ticks_[path.section][path.row] = ticked;
  // Only a visible cell is updated in place; an off-screen row picks up its flag later in
  // cellForRow.
  if (auto cell = std::dynamic_pointer_cast<SelectPersonTableViewCell>(table.cellForRow(path)))
    cell->cellDidSelect(ticked);
  // Single-select: ticking clears every other flag and reloads the whole table, so the previously
  // ticked row redraws unticked. Unticking leaves the other flags alone.
  if (!isMultiSelect && ticked) {
    for (size_t s = 0; s < ticks_.size(); ++s)
      for (size_t r = 0; r < ticks_[s].size(); ++r)
        if (static_cast<int>(s) != path.section || static_cast<int>(r) != path.row) ticks_[s][r] = false;
    table.reloadData();
  }
  // Example: three ticks give the title with [3]; zero ticks hide the button.
  const size_t count = tickCount();
  rightButton_->setHidden(count == 0);
  if (count) rightButton_->setTitle("确定[" + std::to_string(count) + "]");
}

void LMSelectPersonViewController::leftBarButtonItemPressed() { dismissViewController(true); }

void LMSelectPersonViewController::rightBarButtonItemPressed() {
  // Rebuilt from ticks_ on each press, in section-then-row order; after a rejected press it still
  // holds the rejected choice.
  selectedPersonList_.clear();
  for (size_t s = 0; s < ticks_.size(); ++s)
    for (size_t r = 0; r < ticks_[s].size(); ++r)
      if (ticks_[s][r]) {
        const auto& p = personList_[s].people[r];
        selectedPersonList_.emplace_back(p.userId.value_or(""), p.name.value_or(""), p.portraitUri.value_or(""));
      }
  // Example with the default limit of 50: 3 pre-selected plus 47 ticked makes 50, which is above
  // 49, so the alert shows and the picker stays. With 46 ticked the total is 49, and it passes.
  const auto members = static_cast<int64_t>(preSelectedUserIds.size() + selectedPersonList_.size());
  if (members > limit_ - 1) {
    platform::LegacyAlertView::make("", "人数已达上线，无法邀请成员加入", {}, "确定")->show();
    return;
  }
  // keep holds a strong reference, so the picker outlives its own dismissal until the delegate
  // call, which receives *this, has returned.
  auto keep = std::static_pointer_cast<LMSelectPersonViewController>(shared_from_this());
  dismissViewController(true);
  // The delegate hears of the choice only after the dismissal has started; an expired delegate is
  // not called.
  if (auto d = delegate.lock()) d->didSelectedPersons(selectedPersonList_, *this);
}

}  // namespace imkit
