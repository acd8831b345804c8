// The recovery options through a start of the window and later changes, with
// stand-ins for the Settings page's controls that follow the window's rules:
// a change of state raises the control's click, whose handler saves the
// option; setting the state a control already has raises nothing, and neither
// does clearing the radio group's selection.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/temp_folder.h"
#include "settings/file_bytes.h"
#include "settings/option_store.h"

namespace bw {
namespace {

using test::ReadBytes;
using test::TTempFolder;
using test::WriteFile;

// SetChecked raises onClick only when the state really changes, so loading a value equal to the
// layout's state saves nothing.
struct TCheckBox {
  std::string name;
  bool checked = false;  // the layout's state
  // A no-op default lets a box be set before a handler is attached.
  std::function<void()> onClick = [] {};

  void SetChecked(bool value) {
    if (value == checked) return;
    checked = value;
    onClick();
  }
};

// Starts like the layout: four items, with item 2 selected.
struct TRadioGroup {
  std::string name;
  int32_t items = 4;
  int32_t itemIndex = 2;  // the layout's selection
  std::function<void()> onClick = [] {};

  void SetItemIndex(int32_t value) {
    // Clamps before comparing: 7 with four items becomes 3, and -5 becomes -1.
    value = ClampItemIndex(value, items);
    if (value == itemIndex) return;
    itemIndex = value;
    // A cleared selection (-1) is stored but raises no click, so it is never saved.
    if (value >= 0) onClick();
  }
};

// The window's part: the options' load and save, and the start sequence.
class TSettingsPage {
 public:
  // settings_ is declared before store_, so it is constructed first and can be passed to store_.
  // Every failure report only increments failureReports.
  explicit TSettingsPage(const std::string& path)
      : settings_(path, [this](const std::string&) { ++failureReports; }), store_(settings_) {
    chkCam.onClick = [this] { OptionClick(chkCam); };
    chkApp.onClick = [this] { OptionClick(chkApp); };
    grpSort.onClick = [this] { OptionClick(grpSort); };
  }

  // Language is written and saved before any option is loaded, so in a new file it comes first.
  // Each loaded value that differs from the layout then raises a click, and its save is appended
  // after Language.
  void Start() {
    // The language loader resolves the language and writes it back first.
    settings_.Ini().WriteString("main", "Language", "ENGLISH");
    settings_.Save();
    LoadOption(chkCam);
    LoadOption(chkApp);
    LoadOption(grpSort);
  }

  // A recovery start with no sort mode selected picks "Sort by Month".
  void StartRecovery() {
    // Acts only when nothing is selected; the change from -1 to 2 raises the click, which saves 2.
    if (grpSort.itemIndex < 0) grpSort.SetItemIndex(2);
  }

  TCheckBox chkCam{"chkCam"};
  TCheckBox chkApp{"chkApp"};
  TRadioGroup grpSort{"grpSort"};
  // Counts handler runs, so tests can show that a repeated or cleared state raised none.
  int clicks = 0;
  int failureReports = 0;

 private:
  // The loaded state goes through SetChecked, so only a value that differs from the layout is
  // written back.
  void LoadOption(TCheckBox& box) { box.SetChecked(store_.LoadCheckBox(box.name)); }
  void LoadOption(TRadioGroup& group) {
    // Passes the item count so the loaded index is limited to existing items.
    group.SetItemIndex(store_.LoadRadioGroup(group.name, group.items));
  }
  void OptionClick(const TCheckBox& box) {
    ++clicks;
    store_.SaveCheckBox(box.name, box.checked);
  }
  void OptionClick(const TRadioGroup& group) {
    ++clicks;
    store_.SaveRadioGroup(group.name, group.itemIndex);
  }

  TSettingsFile settings_;
  TOptionStore store_;
};

// chkCam=2 reads true, which differs from the layout's false, so it is saved as 1. grpSort=7
// clamps to 3, differs from 2 and is saved. grpSort=-5 clamps to -1, which raises no click, so -5
// stays in the file. 0x2 and $2 read as 2, equal to the layout, so their text is kept. "yes" reads
// false and stays, while "two" reads 0 and is replaced. Comments are dropped by the save.
TEST(OptionStart, LoadsTheOptionsAndWritesBackWhatDiffersFromTheLayout) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string after;
    bool chkCam;
    bool chkApp;
    int32_t grpSort;
  } cases[] = {
      {"first start without a file", std::nullopt,
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n", false, false, 0},
      {"stored as the layout shows them", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n\r\n", false, false, 2},
      {"both boxes ticked", "[main]\r\nLanguage=ENGLISH\r\nchkCam=1\r\nchkApp=1\r\ngrpSort=3\r\n",
       "[main]\r\nLanguage=ENGLISH\r\nchkCam=1\r\nchkApp=1\r\ngrpSort=3\r\n\r\n", true, true, 3},
      {"a boolean other than 1 is written back as 1",
       "[main]\r\nLanguage=ENGLISH\r\nchkCam=2\r\ngrpSort=0\r\n",
       "[main]\r\nLanguage=ENGLISH\r\nchkCam=1\r\ngrpSort=0\r\n\r\n", true, false, 0},
      {"a sort mode past the last item selects the last",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=7\r\n",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\n\r\n", false, false, 3},
      {"a sort mode below -1 selects nothing and stays",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-5\r\n",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-5\r\n\r\n", false, false, -1},
      {"hexadecimal with 0x", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0x2\r\n",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0x2\r\n\r\n", false, false, 2},
      {"hexadecimal with $", "[main]\r\nLanguage=ENGLISH\r\ngrpSort=$2\r\n",
       "[main]\r\nLanguage=ENGLISH\r\ngrpSort=$2\r\n\r\n", false, false, 2},
      {"a key in another case", "[main]\r\nLanguage=ENGLISH\r\nCHKCAM=1\r\ngrpSort=0\r\n",
       "[main]\r\nLanguage=ENGLISH\r\nCHKCAM=1\r\ngrpSort=0\r\n\r\n", true, false, 0},
      {"values that are no integers take the defaults",
       "[main]\r\nLanguage=ENGLISH\r\nchkCam=yes\r\ngrpSort=two\r\n",
       "[main]\r\nLanguage=ENGLISH\r\nchkCam=yes\r\ngrpSort=0\r\n\r\n", false, false, 0},
      {"unknown entries stay, comments go",
       "; written by hand\r\n[main]\r\n; a note\r\nLanguage=ENGLISH\r\nWindowLeft=10\r\n"
       "grpSort=1\r\n[update]\r\nUpdateBase=https://example.org/\r\n",
       "[main]\r\nLanguage=ENGLISH\r\nWindowLeft=10\r\ngrpSort=1\r\n\r\n"
       "[update]\r\nUpdateBase=https://example.org/\r\n\r\n",
       false, false, 1},
      {"a file without the language", "[main]\r\nchkApp=1\r\n",
       "[main]\r\nchkApp=1\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n", false, true, 0},
  };
  for (const Case& c : cases) {
    TTempFolder dir;
    const std::string path = dir / "settings.ini";
    // The case without text starts with no file at all.
    if (c.before) WriteFile(path, *c.before);
    TSettingsPage page(path);
    page.Start();
    EXPECT_EQ(ReadBytes(path), c.after) << c.what;
    EXPECT_EQ(page.chkCam.checked, c.chkCam) << c.what;
    EXPECT_EQ(page.chkApp.checked, c.chkApp) << c.what;
    EXPECT_EQ(page.grpSort.itemIndex, c.grpSort) << c.what;
    // No case may report a failure, including ones where nothing is written after Start.
    EXPECT_EQ(page.failureReports, 0) << c.what;
  }
}

// Each change is saved at once. The file is then removed, so any later save would show up by
// recreating it; setting the same states again, or clearing the selection, must leave both the
// click count and the missing file unchanged.
TEST(OptionStart, EachChangeIsSavedInPlaceAndRepeatsSaveNothing) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  TSettingsPage page(path);
  page.Start();
  page.chkCam.SetChecked(true);
  // A new key is appended after the entries already in the section.
  EXPECT_EQ(ReadBytes(path), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
  page.grpSort.SetItemIndex(3);
  page.chkCam.SetChecked(false);
  EXPECT_EQ(ReadBytes(path), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=0\r\n\r\n");

  const int clicks = page.clicks;
  std::filesystem::remove(path);  // anything written now would bring it back
  page.chkCam.SetChecked(false);
  page.grpSort.SetItemIndex(3);
  page.grpSort.SetItemIndex(-1);  // clearing the selection saves nothing either
  EXPECT_EQ(page.clicks, clicks);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OptionStart, ALaterSaveKeepsTheKeysSpelling) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  WriteFile(path, "[MAIN]\r\nCHKCAM=1\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n");
  TSettingsPage page(path);
  page.Start();
  page.chkCam.SetChecked(false);
  // The save updates CHKCAM in place with its stored spelling instead of adding a chkCam line.
  EXPECT_EQ(ReadBytes(path), "[MAIN]\r\nCHKCAM=0\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n");
}

TEST(OptionStart, ARecoveryWithoutSortModeStoresMonth) {
  TTempFolder dir;
  const std::string path = dir / "settings.ini";
  // -5 loads as no selection and is not saved by Start, so only StartRecovery's pick replaces it.
  WriteFile(path, "[main]\r\nLanguage=ENGLISH\r\ngrpSort=-5\r\n");
  TSettingsPage page(path);
  page.Start();
  page.StartRecovery();
  EXPECT_EQ(page.grpSort.itemIndex, 2);
  EXPECT_EQ(ReadBytes(path), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=2\r\n\r\n");
}

TEST(OptionStart, AnUnwritableFileIsReportedOnceAndTheOptionsStillWork) {
  TTempFolder dir;
  WriteFile(dir / "blocker", "");
  // The parent path is a regular file, so every save fails.
  TSettingsPage page(dir / "blocker/settings.ini");
  page.Start();
  page.chkApp.SetChecked(true);
  page.grpSort.SetItemIndex(1);
  // Start's save fails and is reported; the failed saves from the two later clicks add no more
  // reports.
  EXPECT_EQ(page.failureReports, 1);
  EXPECT_TRUE(page.chkApp.checked);
  // The controls keep their new states even though nothing could be saved.
  EXPECT_EQ(page.grpSort.itemIndex, 1);
}

// Below -1 gives -1, and past the last item gives items - 1. INT32_MIN and INT32_MAX clamp without
// overflow, and zero items always give -1.
TEST(ClampItemIndex, KeepsTheIndexWithinTheItems) {
  struct Case {
    int32_t index, items, clamped;
  } cases[] = {{-5, 4, -1}, {-1, 4, -1},        {0, 4, 0},         {3, 4, 3},
               {7, 4, 3},   {INT32_MIN, 4, -1}, {INT32_MAX, 4, 3}, {0, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(ClampItemIndex(c.index, c.items), c.clamped) << c.index;
}

}  // namespace
}  // namespace bw
