#include "gui/SettingControls.h"

#include <QSignalBlocker>

#include "app/Owner.h"

namespace gui {

namespace {

// Longer texts than this are no setting a person types.
constexpr int kMaxSettingChars = 1024;

}  // namespace

SettingCheckBox::SettingCheckBox(app::Owner& owner, config::setting::Id id, const QString& caption)
    : QCheckBox(caption), owner_(owner), id_(id) {
    load();
    // A click is the owner's change; loading a value is not.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        owner_.changeSetting(id_, on);
        load();
    });
}

void SettingCheckBox::load() {
    const QSignalBlocker block(this);
    setChecked(std::get<bool>(owner_.setting(id_)));
}

SettingSpinBox::SettingSpinBox(app::Owner& owner, config::setting::Id id) : owner_(owner), id_(id) {
    const config::SettingRule& rule = config::settingDef(id).rule;
    setRange(rule.min, rule.max);
    load();
    connect(this, &QSpinBox::valueChanged, this,
            [this](int value) { owner_.changeSetting(id_, static_cast<int32_t>(value)); });
}

void SettingSpinBox::load() {
    const QSignalBlocker block(this);
    setValue(std::get<int32_t>(owner_.setting(id_)));
}

SettingLineEdit::SettingLineEdit(app::Owner& owner, config::setting::Id id)
    : owner_(owner), id_(id) {
    setMaxLength(kMaxSettingChars);
    load();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A text the row refuses (a line break pasted in) is not stored; the field shows
        // what is.
        if (!owner_.changeSetting(id_, text.toStdString()))
            load();
    });
}

void SettingLineEdit::load() {
    const QSignalBlocker block(this);
    const QString stored = QString::fromStdString(std::get<std::string>(owner_.setting(id_)));
    if (text() != stored)
        setText(stored);
}

}  // namespace gui
