/*
 * Edits the program and parameters run for one event, starting from what the notification settings
 * hold for it. The browse button replaces the program with a chosen file. A double-click on a
 * placeholder adds it to the parameters through appendParameter. Ok passes the event, program and
 * parameters to configureExecute, which returns an empty string on success; any other string is
 * shown and the dialog stays open.
 */
#include "gui/pages/ExecuteDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/Widgets.h"
#include "notify/NotifySettings.h"

namespace gui {

namespace {

constexpr int kMaxPathChars = 4096;
constexpr int kMaxParamChars = 1024;

}  // namespace

ExecuteDialog::ExecuteDialog(notify::NotifySettings& settings, std::string event, QWidget* parent)
    : QDialog(parent), settings_(settings), event_(std::move(event)) {
    setObjectName("executeDialog");
    setWindowTitle("Configure what to execute");
    const notify::EventSettings stored = settings_.read(event_);
    program_ = new QLineEdit(QString::fromStdString(stored.program));
    program_->setObjectName("executeField");
    program_->setMaxLength(kMaxPathChars);
    params_ = new QLineEdit(QString::fromStdString(stored.params));
    params_->setObjectName("parametersField");
    params_->setMaxLength(kMaxParamChars);
    auto* browse = new QPushButton("...");
    browse->setObjectName("browseButton");
    browse->setToolTip("Choose the program");
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, "Execute", program_->text(), "Application (*)");
        if (!chosen.isEmpty())
            program_->setText(chosen);
    });
    list_ = new QListWidget;
    list_->setObjectName("parameterList");
    for (const char* entry : notify::kParameterEntries)
        list_->addItem(entry);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The whole parameter text is rebuilt from the current text and the item's text. The
        // placeholder therefore goes wherever appendParameter puts it, not at the cursor.
        params_->setText(QString::fromStdString(
            notify::appendParameter(params_->text().toStdString(), item->text().toStdString())));
    });

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    // Ok is wired to ok() rather than to the box's accepted signal, so the dialog closes only
    // after the settings take the values.
    connect(ok, &QPushButton::clicked, this, &ExecuteDialog::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* programRow = new QHBoxLayout;
    programRow->addWidget(program_, 1);
    programRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow("Execute", programRow);
    form->addRow("Parameters", params_);
    form->addRow("Parameters", list_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ExecuteDialog::ok() {
    const std::string refusal = settings_.configureExecute(event_, program_->text().toStdString(),
                                                           params_->text().toStdString());
    if (!refusal.empty()) {
        showRefusal(this, refusal);
        return;
    }
    accept();
}

}  // namespace gui
