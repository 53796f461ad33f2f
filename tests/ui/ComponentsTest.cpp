// The paged tab container, collection views and the photo pickers.
#include <gmock/gmock.h>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PagedTabContainer.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TextInput.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// A page that writes "<title> load" when its view loads and "<title> current" when the container
// makes it current. Every page writes into one log shared with the test.
class ForumPage : public ViewController, public PagedTabPage {
 public:
  ForumPage(std::string title, std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {
    setTitle(std::move(title));
  }
  void viewDidLoad() override { log_->push_back(title() + " load"); }
  void pageDidBecomeCurrent() override { log_->push_back(title() + " current"); }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

TEST_F(UiTest, PagedTabsLoadEveryPageAndFollowTapsAndSwipes) {
  auto log = std::make_shared<std::vector<std::string>>();
  auto parent = std::make_shared<ViewController>();
  auto w = showWindow(NavigationController::make(parent));
  std::vector<std::shared_ptr<ViewController>> pages;
  // The first title holds a newline; the tab button keeps it whole as its title.
  for (const char* t : {"矿工\n茶馆", "A", "B", "C", "D", "E"}) pages.push_back(std::make_shared<ForumPage>(t, log));
  // Making the container under parent makes parent its parentViewController and sets parent's
  // edgesForExtendedLayout to none.
  auto tabs = PagedTabContainer::make(pages, parent, false);
  tabs->onTabSelected = [&](size_t i) { log->push_back("tab " + std::to_string(i)); };
  tabs->onSwipeSettled = [&](size_t i) { log->push_back("settled " + std::to_string(i)); };
  EXPECT_EQ(parent->edgesForExtendedLayout, kRectEdgeNone);
  EXPECT_EQ(tabs->parentViewController(), parent);
  // Six entries, all of them loads: no page, not even the first, reports becoming current at
  // creation.
  EXPECT_EQ(log->size(), 6u);  // every page's view loaded at once
  log->clear();
  // The container is 320 wide: a 60-point tab strip above a 340-point page area.
  EXPECT_EQ(tabs->view()->frame(), Rect(0, 0, 320, 60 + 340));
  auto buttons = tabs->tabButtons();
  ASSERT_EQ(buttons.size(), 6u);
  EXPECT_EQ(buttons[2]->frame(), Rect(155, 5, 50, 50));
  EXPECT_EQ(buttons[0]->currentTitle(), "矿工\n茶馆");
  EXPECT_TRUE(buttons[0]->isSelected());

  // A tap fires onTabSelected first and then the page's pageDidBecomeCurrent. It scrolls the page
  // area to index times width: 2 x 320 = 640.
  ASSERT_TRUE(Driver::tap(buttons[2]));
  EXPECT_THAT(*log, ElementsAre("tab 2", "B current"));
  EXPECT_EQ(tabs->pageArea()->contentOffset().x, 640);
  EXPECT_TRUE(buttons[2]->isSelected());
  EXPECT_FALSE(buttons[0]->isSelected());
  log->clear();

  // 5 x 320 - 100 = 1500 stops 100 short of the last page's origin at 1600, and the area snaps to
  // page 5. This path reports through onSwipeSettled rather than onTabSelected.
  Driver::scrollTo(tabs->pageArea(), {5 * 320 - 100, 0});  // snaps to the last page
  EXPECT_THAT(*log, ElementsAre("settled 5", "E current"));
  EXPECT_EQ(tabs->selectedIndex(), 5u);
  // The strip scrolled to keep the selected tab in view.
  Rect last = buttons[5]->frame();
  // The selected button's right edge must lie inside the strip's visible span, from its offset to
  // offset + 320.
  EXPECT_LE(last.maxX(), tabs->tabStrip()->contentOffset().x + 320);
}

// Serves count items. Each cell comes from the reuse queue registered under "CollectionCell", and
// each selection and identity request is recorded by row.
class Tiles : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int numberOfItems(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath) override {
    return cv.dequeueReusableCell("CollectionCell");
  }
  void didSelectItem(CollectionView&, IndexPath p) override { tapped.push_back(p.row); }
  std::string identityForItem(CollectionView&, IndexPath p) override {
    // The row is recorded on every request, so the test can see how many times and in what order
    // each item was named.
    named.push_back(p.row);
    return "tile " + std::to_string(p.row);
  }
  int count = 0;
  std::vector<int> tapped;
  std::vector<int> named;  // items whose identity was asked, in order
};

TEST_F(UiTest, CollectionFlowsItemsIntoLinesAndReusesCells) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  FlowLayout layout;
  layout.itemSize = {90, 100};
  layout.sectionInset = {10, 10, 10, 10};
  auto cv = std::make_shared<CollectionView>(Rect(0, 0, 320, 250), layout);
  int made = 0;
  // The factory counts the cells it makes, which shows how far cells are reused once scrolling
  // begins.
  cv->registerClass("CollectionCell", [&] {
    ++made;
    return std::make_shared<CollectionViewCell>();
  });
  auto tiles = std::make_shared<Tiles>();
  tiles->count = 10;
  cv->setDataSource(tiles);
  cv->setDelegate(tiles);
  root->view()->addSubview(cv);
  Driver::settle();
  // Three per line: 10 + 90 + 10 + 90 + 10 + 90 = 300 <= 310; a fourth does not fit.
  EXPECT_EQ(cv->frameForItem({0, 2}), Rect(210, 10, 90, 100));
  // The fourth item opens the second line at y = 10 + 100 + 10 = 120.
  EXPECT_EQ(cv->frameForItem({0, 3}), Rect(10, 120, 90, 100));
  // Ten items make four lines (3, 3, 3, 1): 10 + 400 + 30 + 10 = 450.
  EXPECT_EQ(cv->contentSize().height, 10 + 4 * 100 + 3 * 10 + 10);
  // The line at 230 starts inside the 250-point height; the fourth line, at 340, does not.
  EXPECT_EQ(cv->visibleCells().size(), 9u);  // lines at 10, 120 and 230 show
  // Items are named only in view, each once while it stays there.
  EXPECT_THAT(tiles->named, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
  // At the end the offset is 450 - 250 = 200. The first line (10 to 110) leaves view and the
  // fourth (340 to 440) enters it.
  Driver::scrollToEnd(cv);
  // Nine cells cover ten items: the cell freed by the first line serves item 9.
  EXPECT_EQ(made, 9);
  // Only item 9 is newly named; items 3 to 8 stayed in view and are not asked again.
  EXPECT_THAT(tiles->named, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(cv->identityOfItem({0, 9}), "tile 9");
  EXPECT_EQ(cv->identityOfItem({0, 0}), "") << "the first line went out of view";
  // "tile 0" is kept although its item is out of view, while "tile 10", whose item was never
  // named, is dropped.
  EXPECT_THAT(cv->listedIdentities({"tile 0", "tile 10"}), ElementsAre("tile 0"));
  ASSERT_TRUE(cv->cellForItem({0, 9}));
  // Tapping the cell reaches the delegate's didSelectItem with row 9.
  EXPECT_TRUE(Driver::tap(cv->cellForItem({0, 9})));
  EXPECT_THAT(tiles->tapped, ElementsAre(9));
}

class Picked : public PhotoPickerDelegate {
 public:
  void photoPickerDidFinish(PhotoPickerController&, const std::vector<PhotoAsset>& p) override {
    for (auto& a : p) {
      ids.push_back(a.identifier);
      // An asset without an image still records an empty name, so ids and names stay aligned by
      // index.
      names.push_back(a.image ? a.image->label() : "");
    }
    finished = true;
  }
  void photoPickerDidCancel(PhotoPickerController&) override { cancelled = true; }
  std::vector<std::string> ids;
  std::vector<std::string> names;  // the picked pictures' own names
  bool finished = false;
  bool cancelled = false;
};

// A photo picker presented over `page`, telling the returned delegate.
std::pair<std::shared_ptr<PhotoPickerController>, std::shared_ptr<Picked>> presentPicker(ViewController& page) {
  auto picker = std::make_shared<PhotoPickerController>();
  auto picked = std::make_shared<Picked>();
  picker->setDelegate(picked);
  page.presentViewController(picker, false);
  return {picker, picked};
}

TEST_F(UiTest, PhotoPickerSelectsUpToItsMaximumInTheOrderChosen) {
  std::vector<PhotoAsset> assets;
  for (int i = 0; i < 6; ++i)
    assets.push_back({"p" + std::to_string(i), Image::placeholder({100, 100}, 1, "p" + std::to_string(i))});
  PhotoLibrary::shared().setAssets(assets);
  auto page = std::make_shared<ViewController>();
  auto w = showWindow(page);
  auto [picker, d] = presentPicker(*page);
  // Four selections are accepted and a fifth refused, so the default maximum here is four.
  for (size_t i : {4u, 1u, 2u, 0u}) EXPECT_TRUE(picker->userToggle(i));
  EXPECT_FALSE(picker->userToggle(5));  // a fifth is refused
  // Deselecting a chosen asset frees a slot. The result keeps the choosing order without it: 4, 2,
  // 0, then 5.
  EXPECT_TRUE(picker->userToggle(1));   // deselect
  EXPECT_TRUE(picker->userToggle(5));
  picker->userDone();
  EXPECT_FALSE(d->finished);  // after the dismissal
  // After the transition completes, the delegate has the assets and the page no longer presents
  // the picker.
  advance(kTransitionDuration);
  EXPECT_THAT(d->ids, ElementsAre("p4", "p2", "p0", "p5"));
  EXPECT_EQ(page->presentedViewController(), nullptr);

  // Without access to the library the picker lists nothing.
  PhotoLibrary::shared().authorized = false;
  auto denied = std::make_shared<PhotoPickerController>();
  EXPECT_TRUE(denied->assets().empty());
  EXPECT_FALSE(denied->userToggle(0));
  EXPECT_FALSE(ImagePickerController::isSourceAvailable(ImagePickerController::Source::Camera));
  // The library is a shared object, so it is reset to keep its assets and access out of later
  // tests.
  PhotoLibrary::shared().reset();
}

TEST_F(UiTest, APhotoPickersAssetsAndButtonsAreReachedByAFinger) {
  PhotoLibrary::shared().setAssets({{"IMG_1", Image::colorImage(Color::white(), {40, 30})},
                                    {"IMG_2", Image::colorImage(Color::black(), {40, 30})},
                                    {"IMG_3", Image::colorImage(Color::white(), {30, 40})}});
  auto page = std::make_shared<ViewController>();
  auto w = showWindow(page);
  auto picker = std::make_shared<PhotoPickerController>();
  auto d = std::make_shared<Picked>();
  picker->setDelegate(d);
  picker->maximumNumberOfSelection = 2;
  page->presentViewController(picker, false);
  // Tapping an asset's text selects it, with IMG_3 chosen before IMG_1.
  ASSERT_TRUE(Driver::tapText("IMG_3"));
  ASSERT_TRUE(Driver::tapText("IMG_1"));
  auto button = [](const std::string& title) {
    auto v = Driver::findText(title);
    // findText may find the label inside a button, so its superview is taken. If the view is
    // already a Button, or nothing is found, it is used as is, and the cast yields null when no
    // Button is reached.
    return std::dynamic_pointer_cast<Button>(v && !std::dynamic_pointer_cast<Button>(v) ? v->superview() : v);
  };
  auto third = button("IMG_3");
  auto second = button("IMG_2");
  ASSERT_TRUE(third && second);
  EXPECT_TRUE(third->isSelected());
  EXPECT_FALSE(second->isSelected());
  // Freeing IMG_3 leaves room under the maximum of two for IMG_2, giving IMG_1 then IMG_2.
  ASSERT_TRUE(Driver::tapText("IMG_3"));  // deselects
  ASSERT_TRUE(Driver::tapText("IMG_2"));
  ASSERT_TRUE(Driver::tapText("完成"));
  advance(kTransitionDuration);
  EXPECT_THAT(d->ids, ElementsAre("IMG_1", "IMG_2"));

  auto again = std::make_shared<PhotoPickerController>();
  again->setDelegate(d);
  page->presentViewController(again, false);
  // The cancel button is found by its title; the delegate hears of the cancel once the transition
  // ends.
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(kTransitionDuration);
  EXPECT_TRUE(d->cancelled);
  PhotoLibrary::shared().reset();
}

// A picture picked from the library is known by its asset's name, as
// wherever it is shown next (a thumbnail on a posting page) names it; one
// that has a name of its own keeps it.
TEST_F(UiTest, PickedPhotosAreNamedByTheirAssetsUnlessNamedAlready) {
  // An 8x8 RGBA buffer with every byte 77 gives an image with no label of its own.
  std::vector<uint8_t> rgba(8 * 8 * 4, 77);
  PhotoLibrary::shared().setAssets({{"castle.jpg", Image::fromPixels(8, 8, 1, rgba)},
                                    {"IMG_2", Image::placeholder({8, 8}, 1, "its own")}});
  auto page = std::make_shared<ViewController>();
  auto w = showWindow(page);
  auto [picker, d] = presentPicker(*page);
  ASSERT_TRUE(picker->userToggle(0));
  ASSERT_TRUE(picker->userToggle(1));
  picker->userDone();
  advance(kTransitionDuration);
  EXPECT_THAT(d->names, ElementsAre("castle.jpg", "its own"));
  EXPECT_EQ(PhotoLibrary::shared().assets()[0].image->label(), "") << "the library's own picture is unchanged";
  PhotoLibrary::shared().reset();
}

TEST_F(UiTest, ButtonStatesFallBackToTheNormalState) {
  auto b = Button::make();
  auto normalImage = Image::colorImage(Color::white());
  auto selectedBackground = Image::colorImage(Color::black());
  b->setTitle("LV.7");
  b->setTitleColor(Color::white());
  // Only the title has a selected variant, and only the background image is set just for the
  // selected state.
  b->setTitle("已选", kStateSelected);
  b->setImage(normalImage);
  b->setBackgroundImage(selectedBackground, kStateSelected);
  struct Case {
    bool selected, enabled, highlighted;
    const char* title;
    bool background;
  };
  // Disabled and highlighted alone fall back to the normal entries. Selected and highlighted
  // together also get the normal title and no background, since there is no exact entry for that
  // combined state and the fallback goes to normal, not to selected.
  for (const auto& c : {Case{false, true, false, "LV.7", false}, Case{true, true, false, "已选", true},
                        Case{false, false, false, "LV.7", false}, Case{false, true, true, "LV.7", false},
                        Case{true, true, true, "LV.7", false}}) {
    b->setSelected(c.selected);
    b->setEnabled(c.enabled);
    b->setHighlighted(c.highlighted);
    EXPECT_EQ(b->currentTitle(), c.title);
    EXPECT_EQ(b->currentImage(), normalImage);  // only the normal image was set
    EXPECT_EQ(b->currentBackgroundImage() != nullptr, c.background);
    EXPECT_EQ(b->currentTitleColor(), Color::white());
  }
  EXPECT_EQ(b->title(kStateHighlighted), std::nullopt);  // exact lookups do not fall back
}

TEST_F(UiTest, ClearButtonShowsByModeAndAsksItsDelegate) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  struct Case {
    ViewMode mode;
    bool editing;
    bool shown;
  };
  for (const auto& c : {Case{ViewMode::Never, true, false}, Case{ViewMode::WhileEditing, true, true},
                        Case{ViewMode::WhileEditing, false, false}, Case{ViewMode::UnlessEditing, false, true},
                        Case{ViewMode::Always, false, true}}) {
    auto f = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    root->view()->addSubview(f);
    f->setText("abc");
    f->clearButtonMode = c.mode;
    // Editing here means the field is first responder.
    if (c.editing) f->becomeFirstResponder();
    EXPECT_EQ(f->isClearButtonShown(), c.shown);
    // The tap succeeds only when the button is shown, and only then is the text cleared.
    EXPECT_EQ(f->tapClearButton(), c.shown);
    EXPECT_EQ(f->text().empty(), c.shown);
    // Each field resigns and is removed so the next case starts with no focus and one field on
    // screen.
    f->resignFirstResponder();
    f->removeFromSuperview();
  }
}

TEST_F(UiTest, SegmentsChangeByUserTapsWithValueChangedAndByCodeWithout) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"最新", "精华", "推荐"});
  seg->setFrame(Rect(0, 0, 300, 40));
  std::vector<int> changes;
  // The action reads the index after the change, so it records the new selection.
  seg->addTarget(kValueChanged, [&](Control& c) { changes.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); });
  root->view()->addSubview(seg);
  EXPECT_EQ(seg->selectedSegmentIndex(), 0);
  EXPECT_TRUE(Driver::tapText("精华"));
  EXPECT_TRUE(Driver::tapAt({250, 20}));  // the third segment
  EXPECT_TRUE(Driver::tapText("推荐"));   // already selected: no change
  seg->setSelectedSegmentIndex(0);         // by code: no actions
  // Only the two user taps that moved the selection are recorded.
  EXPECT_THAT(changes, ElementsAre(1, 2));
  EXPECT_EQ(seg->selectedSegmentIndex(), 0);
}

class MenuEvents : public SideMenuDelegate {
 public:
  void sideMenuWillShowMenu(SideMenuController&, ViewController&) override { log.push_back("willShow"); }
  void sideMenuDidShowMenu(SideMenuController&, ViewController&) override { log.push_back("didShow"); }
  void sideMenuWillHideMenu(SideMenuController&, ViewController&) override { log.push_back("willHide"); }
  void sideMenuDidHideMenu(SideMenuController&, ViewController&) override { log.push_back("didHide"); }
  std::vector<std::string> log;
};

TEST_F(UiTest, SideMenuTellsItsDelegateAroundTheAnimation) {
  auto side = std::make_shared<SideMenuController>(std::make_shared<ViewController>(),
                                                   std::make_shared<ViewController>(), nullptr);
  auto events = std::make_shared<MenuEvents>();
  side->setDelegate(events);
  side->contentViewShadowEnabled = true;
  // The background image's label shows up in the screen dump as "image=sidemenu_bg".
  side->setBackgroundImage(Image::placeholder({320, 480}, 1, "sidemenu_bg"));
  auto w = showWindow(side);
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("image=sidemenu_bg"));
  side->presentLeftMenuViewController();
  side->presentLeftMenuViewController();  // showing already: nothing more
  // Will-show fires as soon as the menu is presented; did-show waits for the animation, so only
  // one entry exists before the clock advances.
  EXPECT_THAT(events->log, ElementsAre("willShow"));
  advance(kTransitionDuration);
  EXPECT_TRUE(side->isLeftMenuVisible());
  side->hideMenuViewController();
  advance(kTransitionDuration);
  // Hiding follows the same pattern: will-hide at once, did-hide after the animation.
  EXPECT_THAT(events->log, ElementsAre("willShow", "didShow", "willHide", "didHide"));
  EXPECT_FALSE(side->isLeftMenuVisible());
}

}  // namespace
}  // namespace platform::testing
