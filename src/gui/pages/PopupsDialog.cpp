/*
 * Edits a popup appearance: two gradient colours, a display time and the cascade flag, starting
 * from the appearance given to the constructor. Each colour combo stores its colour packed into
 * one int as item data, and preset entries, chooser picks and chosen() all use that same key.
 * okay() validates the seconds and only then overwrites appearance_ and accepts. Until then,
 * appearance() still returns the starting values.
 */
#include "gui/pages/PopupsDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/Widgets.h"

namespace gui {

namespace {

struct NamedColour {
    const char* name;
    notify::PopupColor colour;
};

const NamedColour kColours[] = {
    {"Sky blue", {153, 204, 255}}, {"White", {255, 255, 255}}, {"Silver", {192, 192, 192}},
    {"Grey", {128, 128, 128}},     {"Black", {0, 0, 0}},       {"Red", {255, 0, 0}},
    {"Maroon", {128, 0, 0}},       {"Yellow", {255, 255, 0}},  {"Olive", {128, 128, 0}},
    {"Lime", {0, 255, 0}},         {"Green", {0, 128, 0}},     {"Aqua", {0, 255, 255}},
    {"Teal", {0, 128, 128}},       {"Blue", {0, 0, 255}},      {"Navy", {0, 0, 128}},
    {"Fuchsia", {255, 0, 255}},    {"Purple", {128, 0, 128}},  {"Cream", {255, 251, 240}},
};

QIcon swatch(notify::PopupColor c) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(c.red, c.green, c.blue));
    return QIcon(pixmap);
}

// Packs a colour as 0xRRGGBB. For example, Sky blue (153, 204, 255) gives 153*65536 + 204*256 +
// 255 = 10079487.
int colourKey(notify::PopupColor c) {
    return (c.red << 16) | (c.green << 8) | c.blue;
}

}  // namespace

PopupsDialog::PopupsDialog(const notify::PopupAppearance& current, QWidget* parent)
    : QDialog(parent), appearance_(current) {
    setObjectName("popupsDialog");
    setWindowTitle("Popups");
    colour1_ = makeColourChoice("colour1Choice", current.color1);
    colour2_ = makeColourChoice("colour2Choice", current.color2);
    seconds_ = new QLineEdit(QString::number(current.seconds));
    seconds_->setObjectName("secondsField");
    seconds_->setMaxLength(10);
    seconds_->setMaximumWidth(80);
    cascade_ = new QCheckBox("Cascade popups");
    cascade_->setObjectName("cascadeBox");
    cascade_->setChecked(current.cascade);

    auto* grid = new QGridLayout;
    int row = 0;
    for (int which : {1, 2}) {
        auto* other = new QPushButton("&Other...");
        other->setObjectName(which == 1 ? "other1Button" : "other2Button");
        connect(other, &QPushButton::clicked, this, [this, which] {
            // The chooser opens on the combo's current colour. QColorDialog::getColor returns an
            // invalid colour when cancelled, and that leaves the selection unchanged.
            const notify::PopupColor now = chosen(colour(which));
            const QColor picked =
                QColorDialog::getColor(QColor(now.red, now.green, now.blue), this);
            if (picked.isValid())
                chooseColour(which, {picked.red(), picked.green(), picked.blue()});
        });
        grid->addWidget(new QLabel(which == 1 ? "Gradient color 1" : "Gradient color 2"), row, 0);
        grid->addWidget(colour(which), row, 1);
        grid->addWidget(other, row, 2);
        ++row;
    }
    auto* display = new QHBoxLayout;
    display->addWidget(new QLabel("Display for"));
    display->addWidget(seconds_);
    display->addWidget(new QLabel("seconds"));
    display->addStretch();

    auto [buttons, okay] = makeOkayCancel(this);
    connect(okay, &QPushButton::clicked, this, &PopupsDialog::okay);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(display);
    layout->addWidget(cascade_);
    layout->addWidget(buttons);
}

QComboBox* PopupsDialog::makeColourChoice(const char* objectName, notify::PopupColor current) {
    auto* choice = new QComboBox;
    choice->setObjectName(objectName);
    for (const NamedColour& c : kColours)
        choice->addItem(swatch(c.colour), c.name, colourKey(c.colour));
    // A starting colour outside the presets is appended as an extra entry labelled by formatColor,
    // so the combo can still show it.
    const int at = choice->findData(colourKey(current));
    if (at >= 0) {
        choice->setCurrentIndex(at);
    } else {
        choice->addItem(swatch(current), QString::fromStdString(notify::formatColor(current)),
                        colourKey(current));
        choice->setCurrentIndex(choice->count() - 1);
    }
    return choice;
}

void PopupsDialog::chooseColour(int which, notify::PopupColor c) {
    QComboBox* choice = colour(which);
    // An entry with the same key is reused, so picking one custom colour twice adds no second row.
    int at = choice->findData(colourKey(c));
    if (at < 0) {
        choice->addItem(swatch(c), QString::fromStdString(notify::formatColor(c)), colourKey(c));
        at = choice->count() - 1;
    }
    choice->setCurrentIndex(at);
}

notify::PopupColor PopupsDialog::chosen(const QComboBox* choice) const {
    const int key = choice->currentData().toInt();
    // Masking each shifted byte with 0xff unpacks the key; for example, 10079487 gives back 153,
    // 204 and 255.
    return {(key >> 16) & 0xff, (key >> 8) & 0xff, key & 0xff};
}

void PopupsDialog::okay() {
    bool whole = false;
    const QString text = seconds_->text().trimmed();
    // toInt sets whole to false for empty text, fractions or other non-digit text, so "1.5" or ""
    // is refused like an out-of-range number.
    const int seconds = text.toInt(&whole);
    if (!whole || seconds < notify::kMinPopupSeconds || seconds > notify::kMaxPopupSeconds) {
        // The message quotes the field as typed, before trimming.
        showRefusal(this, seconds_->text().toStdString() + " isn't a valid number");
        return;
    }
    // A refusal returns before this line, so the previous appearance stays intact.
    appearance_ = {chosen(colour1_), chosen(colour2_), seconds, cascade_->isChecked()};
    accept();
}

}  // namespace gui
