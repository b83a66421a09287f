// "Customize toolbar": the buttons on offer on the left, the toolbar's own on the right in
// their order; "Add", "Remove", "Move up", "Move down" and "Reset" move them between and
// within the lists. The caller stores chosen() when the dialog is accepted.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>

namespace gui {

class CustomizeToolbarDialog : public QDialog {
    Q_OBJECT
public:
    CustomizeToolbarDialog(const QStringList& current, QWidget* parent = nullptr);

    QStringList chosen() const;
    QListWidget* available() const { return available_; }
    QListWidget* onToolbar() const { return onToolbar_; }

    void add();
    void remove();
    void move(int step);
    void reset();

private:
    void fill(const QStringList& ids);
    void updateButtons();

    QListWidget* available_;
    QListWidget* onToolbar_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* up_;
    QPushButton* down_;
};

}  // namespace gui
