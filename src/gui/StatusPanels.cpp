#include "gui/StatusPanels.h"

namespace gui {

StatusPanels::StatusPanels(QStatusBar* bar) {
    for (int i = 0; i < kPanels; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString("panel%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (i == 0) {
            // Wide enough for either state, so the columns do not move when it changes.
            label->setFixedWidth(label->fontMetrics().horizontalAdvance("       Offline") + 12);
        } else {
            // Long texts are cut by the panel instead of widening the window.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setMinimumWidth(60);
        }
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
