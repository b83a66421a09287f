#include "gui/StatusPanels.h"

namespace gui {

StatusPanels::StatusPanels(QStatusBar* bar) {
    for (int i = 0; i < kPanels; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString("panel%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setMinimumWidth(i == 0 ? 90 : 60);
        // Long texts are cut by the panel instead of widening the window.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addWidget(label, i == 0 ? 0 : 1);
        labels_[i] = label;
    }
}

void StatusPanels::setText(int panel, const QString& text) {
    if (panel >= 0 && panel < kPanels)
        labels_[panel]->setText(text);
}

QString StatusPanels::text(int panel) const {
    return panel >= 0 && panel < kPanels ? labels_[panel]->text() : QString();
}

}  // namespace gui
