#pragma once
// The toolkit's own texts (the buttons and titles of its standard dialogs) in
// the window's language: the system's qtbase translation of that language,
// where the system has one.
#include <QString>
#include <memory>
#include <string_view>

class QObject;
class QTranslator;

namespace bw {

class TToolkitTranslation {
 public:
  // `folder`: where the translation files lie; empty: the toolkit's own
  // translations folder. The translation installed is a child of `owner`
  // (the window whose language it follows) while it is installed.
  explicit TToolkitTranslation(QString folder = {}, QObject* owner = nullptr);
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
  QObject* owner_;
  std::unique_ptr<QTranslator> installed_;
};

}  // namespace bw
