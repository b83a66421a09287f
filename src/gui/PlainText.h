// Text that may come from a client (account names, file names, addresses, messages) made safe
// for a widget: the logs' escaping (control characters, bytes that are not UTF-8, direction
// overrides and marks shown as visible escapes), then cut to a length a view can hold. Widgets
// show it as plain text only.
#pragma once

#include <QString>
#include <string>

class QLabel;

namespace gui {

inline constexpr int kMaxShownChars = 512;
// A message box shows long texts whole, up to this many characters.
inline constexpr int kMessageChars = 4000;

QString plainText(const std::string& text, int maxChars = kMaxShownChars);
// A model key that keeps an owner's byte string exactly (one char per byte), for looking the
// item up again; never shown.
QString byteKey(const std::string& bytes);
std::string keyBytes(const QString& key);

// A label that never reads its text as markup.
void setPlainLabel(QLabel* label, const QString& text);

}  // namespace gui
