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
struct TListed {
  TListed(std::string name, int runValue, std::string address = {})
      : localName(std::move(name)), run(runValue), remoteFile(std::move(address)) {}
  std::string localName;
  int run = 0;
  std::string remoteFile;  // empty: the server's files/<localName>
};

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
  void ServeManifestText(const std::string& text, const std::string& how = "") {
    server.Serve("brindlewick_1/update.ini", text, how);
  }
  std::string FileAddress(const std::string& name) const { return server.Address("files/" + name); }
  void ServeManifest(const std::vector<TListed>& files) {
    std::string text = "[main]\r\nfiles=" + std::to_string(files.size()) + "\r\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string section = ManifestSection(static_cast<int32_t>(i + 1));
      const std::string address =
          files[i].remoteFile.empty() ? FileAddress(files[i].localName) : files[i].remoteFile;
      text += "[" + section + "]\r\nlocalname=" + files[i].localName + "\r\nremotefile=" + address +
              "\r\nrun=" + std::to_string(files[i].run) + "\r\n";
    }
    ServeManifestText(text);
  }
  // A listed file with its signature beside it.
  void ServeFile(const std::string& name, const std::string& content, const std::string& how = "") {
    server.Serve("files/" + name, content, how);
    server.Serve("files/" + name + ".minisig", key.Sign(content));
  }
  // A newer version that brings a new copy of the program, to be started.
  void ServeNewProgram() {
    ServeVersion("2.0.0.0");
    ServeManifest({{"prog", 1}});
    ServeFile("prog", "the new program");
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
