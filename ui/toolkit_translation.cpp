/*
 * Keeps at most one toolkit translator installed. Load always removes the previous one first, so a
 * language without a usable file leaves none installed. The file name comes from the language's
 * table entry and is looked up in folder_.
 */
#include "ui/toolkit_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "i18n/language_info.h"

namespace bw {

TToolkitTranslation::TToolkitTranslation(QString folder, QObject* owner)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : std::move(folder)),
      owner_(owner) {}

TToolkitTranslation::~TToolkitTranslation() { Remove(); }

void TToolkitTranslation::Remove() {
  if (!installed_) return;
  // The translator is removed from the application before it is deleted.
  QCoreApplication::removeTranslator(installed_.get());
  installed_.reset();
}

QString TToolkitTranslation::Load(std::string_view id) {
  Remove();
  const TLanguageInfo* info = FindLanguageInfo(id);
  if (!info || info->toolkitTranslation.empty()) return {};
  const QString file = QDir(folder_).filePath(QString::fromUtf8(
      info->toolkitTranslation.data(), static_cast<qsizetype>(info->toolkitTranslation.size())));
  auto translator = std::make_unique<QTranslator>(owner_);
  // On failure the translator is destroyed as it leaves scope, and nothing stays installed.
  if (!translator->load(file)) return {};
  if (!QCoreApplication::installTranslator(translator.get())) return {};
  installed_ = std::move(translator);
  return file;
}

}  // namespace bw
