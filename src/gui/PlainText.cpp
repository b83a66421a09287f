#include "gui/PlainText.h"

#include <QLabel>
#include <algorithm>
#include <string_view>

#include "logging/LogEscape.h"

namespace gui {

QString plainText(const std::string& text, int maxChars) {
    // No character takes more than four bytes (an escape's source byte one): what lies beyond
    // cannot be shown. The logs' escaping makes it valid UTF-8 with nothing hidden in it.
    const size_t bytes = std::min(text.size(), static_cast<size_t>(maxChars) * 4 + 4);
    const std::string safe = logging::escapeControl(std::string_view(text).substr(0, bytes));
    const QString decoded = QString::fromUtf8(safe.data(), static_cast<qsizetype>(safe.size()));
    const QList<uint> chars = decoded.toUcs4();
    if (chars.size() <= maxChars)
        return decoded;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), maxChars) +
           QChar(0x2026);  // …
}

QString byteKey(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string keyBytes(const QString& key) {
    return key.toLatin1().toStdString();
}

void setPlainLabel(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

}  // namespace gui
