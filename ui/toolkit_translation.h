#pragma once
// The toolkit's own texts (the buttons and titles of its standard dialogs) in
// the window's language: the system's qtbase translation of that language,
// where the system has one.
#include <QString>
#include <memory>
#include <string_view>

class QTranslator;

namespace bw {

class TToolkitTranslation {
 public:
  // `folder`: where the translation files lie; empty: the toolkit's own
  // translations folder.
  explicit TToolkitTranslation(QString folder = {});
  ~TToolkitTranslation();
  TToolkitTranslation(const TToolkitTranslation&) = delete;
  TToolkitTranslation& operator=(const TToolkitTranslation&) = delete;

  // Drops the translation loaded before and installs the one of the language
  // `id`. Returns the file installed; empty when there is none for it (the
  // toolkit then speaks English).
  QString Load(std::string_view id);

 private:
  void Remove();

  QString folder_;
  std::unique_ptr<QTranslator> installed_;
};

}  // namespace bw
