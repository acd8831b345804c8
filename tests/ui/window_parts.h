#pragma once
// What the tests read of a window beyond its controls, found among the
// window's own objects: the run controller, the update check's glue, the
// toolkit translation installed, and the language ids the picker's items
// keep.
#include <QComboBox>
#include <QTranslator>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/run_controller.h"
#include "ui/update_front_end.h"

namespace bw::test {

inline TRunController& RunsOf(const QWidget& form) {
  auto* runs = form.findChild<TRunController*>();
  if (!runs) qFatal("the window has no run controller");
  return *runs;
}

// The update check of the start has not returned yet.
inline bool UpdateCheckRunning(const QWidget& form) {
  const auto* updater = form.findChild<TUpdateFrontEnd*>();
  return updater && updater->Running();
}

inline QComboBox& LanguagePicker(const QWidget& form) {
  auto* picker = form.findChild<QComboBox*>(QStringLiteral("cbb1"));
  if (!picker) qFatal("the window has no language picker");
  return *picker;
}

// The language of the picker's selected item; after a load, the one loaded.
inline std::string PickerLanguage(const QWidget& form) {
  return LanguagePicker(form).currentData().toString().toStdString();
}

// The languages the picker offers, item by item.
inline std::vector<std::string> OfferedLanguages(const QWidget& form) {
  const QComboBox& picker = LanguagePicker(form);
  std::vector<std::string> ids;
  for (int i = 0; i < picker.count(); ++i)
    ids.push_back(picker.itemData(i).toString().toStdString());
  return ids;
}

// The toolkit translation file the last load installed; empty: none.
inline QString ToolkitTranslationFile(const QWidget& form) {
  const auto* installed = form.findChild<QTranslator*>();
  return installed ? installed->filePath() : QString();
}

}  // namespace bw::test
