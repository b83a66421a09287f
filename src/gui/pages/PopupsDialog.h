// The dialog "Popups": the two gradient colours (a list of colours and "&Other..." for any
// colour), "Display for" … "seconds" and "Cascade popups". "Okay" accepts only a whole number
// of seconds; a refused value changes nothing.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "notify/MSNPopUp.h"

namespace gui {

class PopupsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PopupsDialog(const notify::PopupAppearance& current, QWidget* parent = nullptr);

    // What "Okay" accepted.
    const notify::PopupAppearance& appearance() const { return appearance_; }
    QComboBox* colour(int which) const { return which == 1 ? colour1_ : colour2_; }
    QLineEdit* seconds() const { return seconds_; }
    QCheckBox* cascade() const { return cascade_; }
    // Picks a colour as "&Other..." does after its chooser.
    void chooseColour(int which, notify::PopupColor colour);
    void okay();

private:
    QComboBox* makeColourChoice(const char* objectName, notify::PopupColor current);
    notify::PopupColor chosen(const QComboBox* choice) const;

    notify::PopupAppearance appearance_;
    QComboBox* colour1_;
    QComboBox* colour2_;
    QLineEdit* seconds_;
    QCheckBox* cascade_;
};

}  // namespace gui
