#pragma once
// One update check against the test's own server: a program folder holding a
// stand-in program, a key pair, a view that records what the window would
// show, and a script start that only records.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/synchronizer.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/update_publisher.h"
#include "support/update_server.h"
#include "update/app_folder.h"
#include "update/update_error.h"
#include "update/update_manifest.h"
#include "update/update_view.h"
#include "update/updater_thread.h"

namespace bw::test {

class TRecordingView : public IUpdateView {
 public:
  void UpdateRecoveryStatus(const std::string& text) override {
    label = text;
    barText = text;
    log.push_back("status: " + text);
  }
  void UpdateStatus(const std::string& text) override {
    barText = text;
    log.push_back("bar: " + text);
  }
  void ShowProgress(const TProgressReport& report) override {
    position = report.barPosition;
    progress.push_back(report);
  }
  void CloseForUpdate() override {
    closed = true;
    log.push_back("close");
  }

  std::string label;    // the status line
  std::string barText;  // the status bar
  int position = 0;     // the progress bar
  bool closed = false;
  std::vector<TProgressReport> progress;
  std::vector<std::string> log;  // texts and the close, in order
};

// A listed file as the manifest gives it.
using TListed = TPublishedFile;

inline std::string ReadBytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TUpdateRig {
 public:
  TUpdateRig() {
    WriteFile(app / "prog", "the program as it runs");
    ::chmod((app / "prog").c_str(), 0755);
    settings.appPath = app.Folder();
    settings.programPath = app / "prog";
    settings.base = server.Base();
    settings.publicKey = key.PublicKey();
    settings.selfUpdate = true;
  }

  void ServeVersion(const std::string& text, const std::string& how = "") {
    server.Serve("brindlewick_1/version.txt", text, how);
  }
  // The manifest with its signature beside it.
  void ServeManifestText(const std::string& text, const std::string& how = "") {
    ServeSignedManifest(server, key, text, how);
  }
  std::string FileAddress(const std::string& name) const { return server.Address("files/" + name); }
  void ServeManifest(const std::vector<TListed>& files, const std::string& version = "2.0.0.0") {
    ServeManifestText(ManifestText(server, version, files));
  }
  // A listed file with its signature, made under its name, beside it.
  void ServeFile(const std::string& name, const std::string& content, const std::string& how = "") {
    ServeSignedFile(server, key, name, content, how);
  }
  // A version that brings a new copy of the program, to be started.
  void ServeNewProgram(const std::string& version = "2.0.0.0") {
    Publish(server, key, version, {{"prog", 1, "the new program"}});
  }

  // Runs the check to its end.
  void Run() {
    TUpdaterThread updater(synchronizer, view, settings, [this](const TAppFolder& folder) {
      filesAtScriptStart = FilesIn(folder.Path());
      ++scriptStarts;
      if (scriptFails) throw EUpdateFailed("the shell is missing");
    });
    updater.LocalVersion = localVersion;
    updater.Start();
    updater.Join();
    failureReason = updater.FailureReason();
    error = updater.Error();
  }

  std::vector<std::string> FilesLeft() const { return FilesIn(app.Folder()); }

  TUpdateServer server;
  TTempFolder app;
  TSigningKey key;
  TRecordingView view;
  TLockedSynchronizer synchronizer;
  TUpdaterSettings settings;
  std::string localVersion = "1.9.1.0";
  bool scriptFails = false;
  int scriptStarts = 0;
  std::vector<std::string> filesAtScriptStart;
  std::string failureReason;
  std::exception_ptr error;
};

}  // namespace bw::test
