/*
 * Shows a permission string as eight check boxes in a files group and a directories group, each
 * group with an "All" shortcut box. boxes_ is indexed by the Position enum, which follows the flag
 * order used by set() and the argument order of buildPermissionString. set() fills the boxes
 * without emitting. Every click ends in emitChanged(), which refreshes both shortcuts and emits
 * the rebuilt string.
 */
#include "gui/pages/PermissionBoxes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

namespace gui {

namespace {

// S is the sub-directory box and K the second "Delete" box, so the directory layout order M L K S
// differs from the index order.
enum Position { R, W, D, A, M, L, S, K };

}  // namespace

PermissionBoxes::PermissionBoxes(const Captions& captions, QWidget* parent) : QWidget(parent) {
    const QString names[8] = {"Read", "Write", "Delete",         "Append",
                              "Make", "List",  captions.subDirs, "Delete"};
    const char* objectNames[8] = {"readBox", "writeBox", "deleteBox",  "appendBox",
                                  "makeBox", "listBox",  "subDirsBox", "removeDirBox"};
    for (int i = 0; i < 8; ++i) {
        boxes_[static_cast<size_t>(i)] = new QCheckBox(names[i]);
        boxes_[static_cast<size_t>(i)]->setObjectName(objectNames[i]);
        // A click on a single box may complete or break a group, so the shortcut boxes are
        // recomputed before the new string goes out.
        connect(boxes_[static_cast<size_t>(i)], &QCheckBox::clicked, this, [this] {
            showAllBoxes();
            emitChanged();
        });
    }
    allRead_ = new QCheckBox(captions.allRead);
    allRead_->setObjectName("allReadBox");
    allList_ = new QCheckBox(captions.allList);
    allList_->setObjectName("allListBox");
    connect(allRead_, &QCheckBox::clicked, this, [this](bool on) {
        // Read is checked in both states of the shortcut, so unchecking it clears only Write,
        // Delete and Append.
        setQuietly(box(R), true);
        for (int p : {W, D, A})
            setQuietly(box(p), on);
        emitChanged();
    });
    connect(allList_, &QCheckBox::clicked, this, [this](bool on) {
        // In the same way, List stays checked while Make, sub-directories and the second Delete
        // follow the shortcut.
        setQuietly(box(L), true);
        for (int p : {M, K, S})
            setQuietly(box(p), on);
        emitChanged();
    });

    auto* files = new QGroupBox("Files");
    auto* fileLayout = new QGridLayout(files);
    auto* dirs = new QGroupBox("Directories");
    auto* dirLayout = new QGridLayout(dirs);
    int row = 0;
    for (int p : {R, W, D, A})
        fileLayout->addWidget(box(p), row++, 0);
    fileLayout->addWidget(allRead_, row, 0);
    row = 0;
    for (int p : {M, L, K, S})
        dirLayout->addWidget(box(p), row++, 0);
    dirLayout->addWidget(allList_, row, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(files);
    layout->addWidget(dirs);
    layout->addStretch();
}

void PermissionBoxes::set(const accounts::PermissionString& perm) {
    const accounts::PermissionFlags f = accounts::parsePermissionString(perm);
    const bool values[8] = {f.read, f.write, f.del,     f.append,
                            f.make, f.list,  f.subDirs, f.removeDir};
    for (int i = 0; i < 8; ++i)
        setQuietly(box(i), values[i]);
    showAllBoxes();
}

accounts::PermissionString PermissionBoxes::permission() const {
    return accounts::buildPermissionString(
        box(R)->isChecked(), box(W)->isChecked(), box(D)->isChecked(), box(A)->isChecked(),
        box(M)->isChecked(), box(L)->isChecked(), box(S)->isChecked(), box(K)->isChecked());
}

void PermissionBoxes::showAllBoxes() {
    setQuietly(allRead_, box(R)->isChecked() && box(W)->isChecked() && box(D)->isChecked() &&
                             box(A)->isChecked());
    setQuietly(allList_, box(M)->isChecked() && box(L)->isChecked() && box(K)->isChecked() &&
                             box(S)->isChecked());
}

void PermissionBoxes::setQuietly(QCheckBox* b, bool on) {
    // The blocker silences the box's toggled signal for this scope, so programmatic changes reach
    // no listener as edits.
    const QSignalBlocker quiet(b);
    b->setChecked(on);
}

void PermissionBoxes::emitChanged() {
    showAllBoxes();
    Q_EMIT changed(QString::fromStdString(permission()));
}

}  // namespace gui
