// The dialog "Information": one news item's title, date and description, read-only.
#pragma once

#include <QDialog>

namespace gui {

class InformationDialog : public QDialog {
    Q_OBJECT
public:
    InformationDialog(const QString& title, const QString& date, const QString& description,
                      QWidget* parent = nullptr);
};

}  // namespace gui
