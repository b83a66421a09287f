/*
 * Builds a read-only dialog that puts a news item's title and date in a form and its description
 * in a scrolling plain-text box, with one default "Ok" button.
 */
#include "gui/pages/InformationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/PlainText.h"

namespace gui {

InformationDialog::InformationDialog(const QString& title, const QString& date,
                                     const QString& description, QWidget* parent)
    : QDialog(parent) {
    setObjectName("informationDialog");
    setWindowTitle("Information");
    auto* form = new QFormLayout;
    auto* titleLabel = new QLabel;
    titleLabel->setObjectName("titleLabel");
    titleLabel->setWordWrap(true);
    // A long title without blanks is cut by the dialog instead of widening it.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Because the Ignored policy would let the label shrink to nothing, the minimum width keeps it
    // at least 320 pixels wide.
    titleLabel->setMinimumWidth(320);
    // The tooltip holds the whole title, since a long one can be cut on screen.
    titleLabel->setToolTip(title);
    setPlainLabel(titleLabel, title);
    auto* dateLabel = new QLabel;
    dateLabel->setObjectName("dateLabel");
    setPlainLabel(dateLabel, date);
    form->addRow("Title:", titleLabel);
    form->addRow("Date:", dateLabel);

    auto* text = new QPlainTextEdit;
    text->setObjectName("descriptionText");
    text->setReadOnly(true);
    text->setPlainText(description);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    // "Ok" accepts the dialog; closing it any other way rejects it, and both emit finished.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // A stretch of 1 gives all extra height to the description box.
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    resize(440, 300);
}

}  // namespace gui
