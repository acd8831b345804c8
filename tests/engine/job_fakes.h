#pragma once
// Stand-ins for everything the recovery job talks to: a view that records
// each call as a line, a synchroniser that checks the job goes through it, a
// shell and a power switch that only record, and an opener that hands out a
// prepared volume or a prepared failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/recovery_thread.h"
#include "support/fake_desktop.h"
#include "support/fake_opener.h"
#include "support/memory_volume.h"
#include "support/temp_folder.h"

namespace bw::test {

class TRecordingSynchronizer : public ISynchronizer {
 public:
  bool Synchronize(const std::function<void()>& fn) override {
    EXPECT_FALSE(inside) << "synchronised calls must not nest";
    if (closed) return false;
    inside = true;
    fn();
    inside = false;
    return true;
  }
  void Close() override { closed = true; }
  bool inside = false;
  bool closed = false;
};

class TRecordingView : public IRecoveryView {
 public:
  explicit TRecordingView(const TRecordingSynchronizer& sync) : sync_(sync) {}

  void JobStarted() override { Record("started"); }
  void JobEnded(const TJobEnd& end) override {
    static const char* const kEndings[] = {"completed", "aborted", "failed"};
    Record(std::string("ended ") + kEndings[static_cast<int>(end.ending)]);
    endFailure = end.failure;
    if (onEnded) onEnded();
  }
  void UpdateRecoveryStatus(const std::string& text) override { Record("status " + text); }
  void UpdateStatus(const std::string& text) override { Record("status bar " + text); }
  void ShowUnreadableRange(const TUnreadableRange& range) override {
    Record("unreadable " + std::to_string(range.offset) + "+" + std::to_string(range.length));
  }
  void ShowProgress(const TProgressReport& p) override {
    Record("progress " + std::to_string(p.barPosition));
    reports.push_back(p);
    if (onProgress) onProgress(p);
  }
  void ShowDonationDialog() override { Record("donation"); }
  void ShowMessageBox(const std::string& caption, const std::string& text,
                      std::function<void()> closed) override {
    Record("message " + caption);
    messageText = text;
    if (holdBoxes)
      heldBox = std::move(closed);
    else if (closed)
      closed();
  }

  // Calls without the progress lines, which depend on the block count.
  std::vector<std::string> CallsWithoutProgress() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("progress", 0) != 0) out.push_back(c);
    return out;
  }

  std::vector<std::string> calls;
  std::vector<TProgressReport> reports;
  std::string messageText;
  // The box stays open until the test calls (or drops) heldBox.
  bool holdBoxes = false;
  std::function<void()> heldBox;
  std::function<void(const TProgressReport&)> onProgress;
  std::function<void()> onEnded;
  std::string endFailure;
  // Off when the job goes through another synchronizer than the recording one.
  bool checkSynchronized = true;

 private:
  void Record(const std::string& call) {
    if (checkSynchronized) {
      EXPECT_TRUE(sync_.inside) << call << " was made outside Synchronize";
    }
    calls.push_back(call);
  }
  const TRecordingSynchronizer& sync_;
};

// Lends a volume that the test keeps: the job closes (destroys) what it
// opened, the test still looks at the volume afterwards.
class TLentVolume : public IVolume {
 public:
  explicit TLentVolume(std::shared_ptr<IVolume> volume) : volume_(std::move(volume)) {}
  uint64_t Size() const override { return volume_->Size(); }
  uint32_t SectorSize() const override { return volume_->SectorSize(); }
  TReadResult ReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return volume_->ReadAt(offset, buffer, n);
  }
  size_t RetryUnit() const override { return volume_->RetryUnit(); }
  TReadResult RetryReadAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    return volume_->RetryReadAt(offset, buffer, n);
  }

 private:
  std::shared_ptr<IVolume> volume_;
};

// Everything a job needs, wired together.
struct TJobRig {
  TRecordingSynchronizer sync;
  TRecordingView view{sync};
  TRecordingShell shell;
  TRecordingPower power;
  TFakeOpener opener;
  std::vector<char> resolvedLetters;
  std::string devicePathForLetters = "/dev/fake";

  // A job over "/images/card.img" into outputFolder; adjust changes the
  // options before the job is made. `opened`: a volume handed to the job.
  std::unique_ptr<TRecoveryThread> MakeJob(
      const std::string& outputFolder, const std::function<void(TRecoveryOptions&)>& adjust = {},
      std::unique_ptr<IVolume> opened = nullptr) {
    TRecoveryOptions options;
    options.SourcePath = "/images/card.img";
    options.OutputFolder = outputFolder;
    if (adjust) adjust(options);
    return std::make_unique<TRecoveryThread>(TRecoveryServices{sync, view, opener, shell, power,
                                                               [this](char letter) {
                                                                 resolvedLetters.push_back(letter);
                                                                 return devicePathForLetters;
                                                               }},
                                             options, std::move(opened));
  }
};

}  // namespace bw::test
