#include "gui/PlainText.h"

#include <QLabel>
#include <algorithm>

namespace gui {

namespace {

// Characters that move or hide text around them: C0/C1 controls, bidirectional embeddings,
// overrides and isolates, and the marks that steer them.
bool isHidden(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

QString escaped(char32_t c) {
    switch (c) {
        case '\r':
            return QStringLiteral("\\r");
        case '\n':
            return QStringLiteral("\\n");
        case '\t':
            return QStringLiteral("\\t");
        default:
            break;
    }
    return c < 0x100 ? QString::asprintf("\\x%02X", unsigned(c))
                     : QString::asprintf("\\u%04X", unsigned(c));
}

}  // namespace

QString plainText(const std::string& text, int maxChars) {
    // No character takes more than four bytes: what lies beyond cannot be shown.
    const size_t bytes = std::min(text.size(), static_cast<size_t>(maxChars) * 4 + 4);
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes));
    QString out;
    out.reserve(std::min<qsizetype>(decoded.size(), maxChars) + 8);
    int shown = 0;
    for (char32_t c : decoded.toUcs4()) {
        if (shown >= maxChars) {
            out += QChar(0x2026);  // …
            break;
        }
        if (isHidden(c))
            out += escaped(c);
        else
            out += QString::fromUcs4(&c, 1);
        ++shown;
    }
    return out;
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
