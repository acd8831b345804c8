#pragma once
// A UI service that answers from a script and writes down what was asked of
// it: no dialog is shown, nothing is opened, nothing powers off.
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/ui_service.h"

namespace bw::test {

class TFakeUiService final : public IUiService {
 public:
  struct TBox {
    QString caption;
    QString text;
    TBoxButtons buttons = TBoxButtons::Ok;
    TBoxIcon icon = TBoxIcon::Information;
  };

  // Answers, taken from the front; an empty script cancels.
  std::deque<std::optional<QString>> folderAnswers;
  std::deque<TBoxAnswer> boxAnswers;

  std::vector<QString> folderTitles;
  std::vector<TBox> boxes;
  std::vector<TBox> notices;
  std::vector<std::function<void()>> openNotices;
  std::vector<QString> donationHeadings;
  std::vector<QString> openedFolders;
  std::vector<QString> openedAddresses;
  int powerOffs = 0;
  int closeBoxesCalls = 0;
  // Runs while the picker is "open", before it answers.
  std::function<void()> whilePicking;
  // Runs when a notice box has been shown.
  std::function<void()> whileNotice;

  std::optional<QString> PickFolder(QWidget*, const QString& title) override {
    folderTitles.push_back(title);
    if (whilePicking) whilePicking();
    if (folderAnswers.empty()) return std::nullopt;
    const bool cancelled = !folderAnswers.front().has_value();
    const QString folder = folderAnswers.front().value_or(QString());
    folderAnswers.pop_front();
    if (cancelled) return std::nullopt;
    return folder;
  }

  TBoxAnswer ShowMessageBox(QWidget*, const QString& caption, const QString& text,
                            TBoxButtons buttons, TBoxIcon icon) override {
    boxes.push_back({caption, text, buttons, icon});
    if (boxAnswers.empty()) return TBoxAnswer::Cancel;
    const TBoxAnswer answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
  }

  void ShowNoticeBox(QWidget*, const QString& caption, const QString& text,
                     std::function<void()> onClosed) override {
    notices.push_back({caption, text, TBoxButtons::Ok, TBoxIcon::Information});
    openNotices.push_back(std::move(onClosed));
    if (whileNotice) whileNotice();
  }

  void CloseBoxes() override {
    ++closeBoxesCalls;
    std::vector<std::function<void()>> closing;
    closing.swap(openNotices);
    for (const auto& onClosed : closing)
      if (onClosed) onClosed();
  }

  void ShowDonationDialog(QWidget*, const QString& heading) override {
    donationHeadings.push_back(heading);
  }
  void OpenFolder(const QString& path) override { openedFolders.push_back(path); }
  void OpenAddress(const QString& address) override { openedAddresses.push_back(address); }
  void PowerOff() override { ++powerOffs; }
};

}  // namespace bw::test
