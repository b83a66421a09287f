/*
 * Builds the five-page new-account wizard as a stacked widget whose page index drives the heading,
 * the Back button, the Next/Finish label and the focused field. next validates before moving: a
 * blank name stops any step, a missing home directory stops leaving index 2, and on index 4 it
 * calls finish. finish asks the owner's account administration to create the account and closes
 * the dialog only on success. restart empties every field and box and returns to index 0; the
 * constructor ends by calling it.
 */
#include "gui/pages/WizardDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "accounts/AccountEditing.h"
#include "app/Owner.h"
#include "gui/Widgets.h"
#include "gui/pages/NewUserDialog.h"
#include "gui/pages/PasswordDialog.h"
#include "platform/DrivePath.h"

namespace gui {

namespace {

// Indexed by page number 0..4, so this order must match the order the pages are added to the stack
// and the index checks in showPage and next.
const char* const kHeadings[5] = {
    "Account name (1/5)", "Account password (2/5)", "Account home directory (3/5)",
    "Account home directory permissions (4/5)", "Account complete (5/5)"};

// Each page is a word-wrapped explanation above its widgets, with a stretch at the bottom so short
// pages keep their content at the top.
QWidget* pageOf(std::initializer_list<QWidget*> widgets, const QString& text) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return page;
}

// Zero margins let a field and its button line up with the page's other widgets instead of being
// inset by the nested layout.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        layout->addWidget(x);
    return w;
}

// A path that cannot be converted to a POSIX path counts as missing; the error_code overload makes
// a failing filesystem query return false instead of throwing.
bool directoryExists(const std::string& driveDir) {
    const auto posix = platform::posixFromDrive(driveDir);
    std::error_code ec;
    return posix && std::filesystem::is_directory(*posix, ec);
}

}  // namespace

WizardDialog::WizardDialog(app::Owner& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    setObjectName("wizardDialog");
    setWindowTitle("New user wizard");
    heading_ = new QLabel;
    heading_->setObjectName("wizardHeading");
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading_->setFont(bold);
    name_ = new QLineEdit;
    name_->setObjectName("usernameField");
    name_->setMaxLength(250);
    password_ = new QLineEdit;
    password_->setObjectName("passwordField");
    password_->setMaxLength(250);
    home_ = new QLineEdit;
    home_->setObjectName("homeField");
    download_ = new QCheckBox("Allow download");
    download_->setObjectName("downloadBox");
    upload_ = new QCheckBox("Allow upload");
    upload_->setObjectName("uploadBox");
    delete_ = new QCheckBox("Allow delete");
    delete_->setObjectName("deleteBox");
    makeDir_ = new QCheckBox("Allow create directory");
    makeDir_->setObjectName("makeDirBox");
    auto* make = new QPushButton("Make password");
    make->setObjectName("makePasswordButton");
    connect(make, &QPushButton::clicked, this, [this] {
        PasswordDialog::offer(this, [this](const QString& p) { password_->setText(p); });
    });
    auto* browse = new QPushButton("Browse");
    browse->setObjectName("browseButton");
    connect(browse, &QPushButton::clicked, this, [this] {
        // An empty result leaves the typed directory untouched.
        const QString dir = chooseHomeDirectory(this, home_->text());
        if (!dir.isEmpty())
            home_->setText(dir);
    });
    // Enter in any of the text fields acts as Next, so the same validation runs as for the button.
    for (QLineEdit* field : {name_, password_, home_})
        connect(field, &QLineEdit::returnPressed, this, &WizardDialog::next);

    pages_ = new QStackedWidget;
    pages_->addWidget(pageOf({name_}, "The name the user logs in with."));
    pages_->addWidget(pageOf({row({password_, make})}, "The user's password."));
    pages_->addWidget(
        pageOf({row({home_, browse})}, "The directory the user starts in. It must exist."));
    pages_->addWidget(pageOf({download_, upload_, delete_, makeDir_},
                             "What the user may do in the home directory."));
    pages_->addWidget(pageOf({},
                             "The account is ready. Choose Finish to create it; its other "
                             "settings are on the Accounts page."));

    back_ = new QPushButton("< Back");
    back_->setObjectName("backButton");
    // With autoDefault off, neither button becomes the dialog's default, so Enter in a field is
    // handled by the returnPressed connections rather than also clicking a button.
    back_->setAutoDefault(false);
    next_ = new QPushButton("Next >");
    next_->setObjectName("nextButton");
    next_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, &WizardDialog::back);
    connect(next_, &QPushButton::clicked, this, &WizardDialog::next);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    resize(460, 300);
    // Puts the dialog into its starting state: fields empty, boxes clear, heading and focus for
    // index 0.
    restart();
}

void WizardDialog::restart() {
    for (QLineEdit* field : {name_, password_, home_})
        field->clear();
    for (QCheckBox* box : {download_, upload_, delete_, makeDir_})
        box->setChecked(false);
    showPage(0);
}

void WizardDialog::showPage(int page) {
    pages_->setCurrentIndex(page);
    heading_->setText(kHeadings[page]);
    back_->setEnabled(page > 0);
    // Index 4 is the last page; there the button reads Finish and takes the focus.
    next_->setText(page == 4 ? "Finish" : "Next >");
    if (page == 4)
        next_->setFocus();
    else if (page == 0)
        name_->setFocus();
    else if (page == 1)
        password_->setFocus();
    else if (page == 2)
        home_->setFocus();
}

void WizardDialog::next() {
    // The name is checked on every page, not only the first, so a name cleared after moving on
    // still stops the wizard; next does not check the password.
    if (name_->text().isEmpty()) {
        showRefusal(this, app::kUsernameBlank);
        return;
    }
    // Only leaving index 2 checks the directory, after the same homeDirFromTyped conversion that
    // finish passes to the account, so the path checked is the path stored.
    if (page() == 2 && !directoryExists(app::homeDirFromTyped(home_->text().toStdString()))) {
        showRefusal(this, app::kDirectoryMissing);
        return;
    }
    // On the last page Next means Finish, and the page index does not advance.
    if (page() == 4) {
        finish();
        return;
    }
    showPage(page() + 1);
}

void WizardDialog::back() {
    // The guard keeps index 0 from stepping to -1, which showPage would use to index kHeadings.
    if (page() > 0)
        showPage(page() - 1);
}

void WizardDialog::finish() {
    // The four boxes are combined into one permission string for the home directory.
    const accounts::PermissionString perm = accounts::wizardHomePermission(
        download_->isChecked(), upload_->isChecked(), delete_->isChecked(), makeDir_->isChecked());
    const app::AdminOutcome o = owner_.accountAdmin().wizardAccount(
        name_->text().toStdString(), password_->text().toStdString(),
        app::homeDirFromTyped(home_->text().toStdString()), perm);
    // On refusal the dialog stays open on the last page with every field kept, so the user can go
    // back and change the entries.
    if (!o.done) {
        showRefusal(this, o.message);
        return;
    }
    // accept closes the dialog with the Accepted result.
    accept();
}

}  // namespace gui
