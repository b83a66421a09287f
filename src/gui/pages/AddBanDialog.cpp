/*
 * Builds a dialog whose editable combo box offers every account name, with each item's data
 * holding the name's byte key, and starts on the edited ban's text when there is one. On Okay,
 * banText turns the field into bytes and okay hands them to the owner's ban table. It either adds
 * a new ban or edits the one whose text matches the edited text. A refusal is shown and the dialog
 * stays open; otherwise the dialog is accepted.
 */
#include "gui/pages/AddBanDialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"
#include "gui/Widgets.h"

namespace gui {

namespace {

// An address or an account name; nothing longer can be either.
constexpr int kMaxBanChars = 255;

}  // namespace

AddBanDialog::AddBanDialog(app::Owner& owner, std::optional<std::string> editing, QWidget* parent)
    : QDialog(parent), owner_(owner), editing_(std::move(editing)) {
    setObjectName("addBanDialog");
    setWindowTitle("Add ban");
    ban_ = new QComboBox;
    ban_->setObjectName("banField");
    ban_->setEditable(true);
    // NoInsert keeps typed text out of the drop-down, so its items stay the account names added
    // below.
    ban_->setInsertPolicy(QComboBox::NoInsert);
    ban_->setMaxVisibleItems(20);
    ban_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Wide enough for the whole hint; a cut hint reads as a broken dialog.
    const QString hint = "Choose either an IP address or an user account";
    ban_->setMinimumContentsLength(int(hint.size()) + 2);
    ban_->lineEdit()->setMaxLength(kMaxBanChars);
    ban_->setToolTip(hint);
    ban_->lineEdit()->setPlaceholderText(hint);
    for (const accounts::AccountRow& row : owner_.accounts().rows())
        ban_->addItem(plainText(row.name), byteKey(row.name));
    ban_->setCurrentText(editing_ ? plainText(*editing_) : QString());

    // Every ban made here is for good: the unban date cannot be set.
    auto* unban = new QGroupBox("Unban on");
    unban->setObjectName("unbanOnGroup");
    unban->setCheckable(true);
    unban->setChecked(false);
    auto* date = new QDateEdit(QDate::currentDate());
    auto* time = new QTimeEdit(QTime::currentTime());
    auto* unbanRow = new QHBoxLayout(unban);
    unbanRow->addWidget(date);
    unbanRow->addWidget(time);
    unban->setEnabled(false);

    auto [buttons, okay] = makeOkayCancel(this);
    connect(okay, &QPushButton::clicked, this, &AddBanDialog::okay);

    auto* form = new QFormLayout;
    form->addRow("Ban", ban_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(unban);
    layout->addWidget(buttons);
}

std::string AddBanDialog::banText() const {
    // An item chosen and left unchanged yields its stored key, decoded back to the account's exact
    // bytes. Once the text differs from the item's, for example after an account is picked and a
    // letter is typed, the typed text is used as UTF-8 instead.
    const int chosen = ban_->currentIndex();
    if (chosen >= 0 && ban_->itemText(chosen) == ban_->currentText())
        return keyBytes(ban_->itemData(chosen).toString());
    return ban_->currentText().toStdString();
}

void AddBanDialog::okay() {
    policy::BanTable& bans = owner_.bans();
    const auto isAccount = [this](const std::string& name) {
        return owner_.accounts().find(name) != nullptr;
    };
    const std::string text = banText();
    policy::Refusal refusal;
    if (!editing_) {
        refusal = bans.addBan(text, isAccount);
    } else {
        // The list may have changed since the dialog opened: edit the ban by its text.
        ptrdiff_t index = -1;
        for (size_t i = 0; i < bans.size() && index < 0; ++i)
            if (bans.at(i).text == *editing_)
                index = static_cast<ptrdiff_t>(i);
        // If no ban has the edited text any more, index stays -1 and nothing is edited. Refusal
        // then stays empty, so the dialog is accepted.
        if (index >= 0)
            refusal = bans.editBan(static_cast<size_t>(index), text, isAccount);
    }
    if (refusal) {
        showRefusal(this, *refusal);
        return;
    }
    accept();
}

}  // namespace gui
