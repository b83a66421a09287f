// The "New user wizard": five pages (name, password, home directory, its rights, done) with
// "< Back" and "Next >" ("Finish" on the last page). A blank name stops every step, a home
// directory that does not exist stops leaving page 3, and Finish refuses a name that exists.
// The home directory is not created here.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace app {
class Owner;
}

namespace gui {

class WizardDialog : public QDialog {
    Q_OBJECT
public:
    WizardDialog(app::Owner& owner, QWidget* parent = nullptr);

    // Empties the fields, clears the boxes and shows page 1.
    void restart();
    void next();
    void back();

    int page() const { return pages_->currentIndex(); }  // 0..4
    QLabel* heading() const { return heading_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* homeField() const { return home_; }
    QCheckBox* downloadBox() const { return download_; }
    QCheckBox* uploadBox() const { return upload_; }
    QCheckBox* deleteBox() const { return delete_; }
    QCheckBox* makeDirBox() const { return makeDir_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }

private:
    void showPage(int page);
    void finish();

    app::Owner& owner_;
    QLabel* heading_;
    QStackedWidget* pages_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* home_;
    QCheckBox* download_;
    QCheckBox* upload_;
    QCheckBox* delete_;
    QCheckBox* makeDir_;
    QPushButton* back_;
    QPushButton* next_;
};

}  // namespace gui
