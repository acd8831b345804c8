#pragma once
// Puts a language's captions and hints on the window's controls by their
// names. Tables are lists of lines "key=value" as the language loader reads
// them; a control without an entry keeps its text.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace bw {

class TRadioGroup;

// How a table's "#13#" is shown on this platform.
inline constexpr char kShownLineBreak[] = "\n";

// Visits the named controls below `parent` (not `parent` itself): its
// children from the last to the first, each one before the controls inside
// it. Helper widgets that are no controls are passed through, so the pages
// inside a tab widget are reached.
void ForEachControlLastToFirst(QWidget* parent, const std::function<void(QWidget*)>& visit);

// The text a table holds for `key`, with every "#13#" shown as a line break;
// nothing when the table has no entry (an empty entry clears the text).
std::optional<QString> TableText(const std::vector<std::string>& table, const QString& key);

// Applies both tables to every control below `parent`: hint, caption, and a
// radio group's items from the keys <name>_items_1, _2, ... up to the first
// missing number. A group keeps its selected item while it still exists,
// else its last item is selected. Returns the groups whose selection moved so.
std::vector<TRadioGroup*> TranslateControls(QWidget* parent,
                                            const std::vector<std::string>& captions,
                                            const std::vector<std::string>& hints);

}  // namespace bw
