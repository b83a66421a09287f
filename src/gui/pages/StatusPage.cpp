/*
 * Builds the Status page and keeps it current. refreshServer redraws the online picture and the
 * Server list on News changes, server-status changes and every status tick. refreshServices
 * rebuilds the Services list when that table changes. The column editor shows the stored template
 * of the chosen status-bar column (1 to 3) and stores each user edit or appended variable back
 * through storeColumn.
 */
#include "gui/pages/StatusPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/Icons.h"
#include "gui/PlainText.h"
#include "gui/StatusColumns.h"

namespace gui {

namespace {

constexpr int kPictureSize = 64;

// Builds a flat list with single-row selection for a RowsModel. The first column sizes to its
// contents, and the header shows only when header is true.
QTreeView* listView(RowsModel* model, const char* name, bool header) {
    auto* view = new QTreeView;
    view->setObjectName(name);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setHeaderHidden(!header);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    return view;
}

QGroupBox* box(const char* title, QWidget* content) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

// The label serves as both the row key and the first column; the value fills the second column.
ModelRow pair(const char* label, const QString& value) {
    return ModelRow{label, {label, value}};
}

}  // namespace

StatusPage::StatusPage(Shell& shell, QWidget* parent)
    : Page(shell, parent),
      server_({"Server", "Value"}),
      services_({"Services", "State"}),
      variables_({"Variable", "Description"}) {
    picture_ = new QLabel;
    picture_->setObjectName("statusPicture");
    picture_->setFixedSize(kPictureSize, kPictureSize);

    // Filled once from kStatusVariables in array order. appendVariable indexes the same array by
    // the clicked row, so the rows must keep that order.
    std::vector<ModelRow> variables;
    for (const StatusVariable& v : kStatusVariables)
        variables.push_back(ModelRow{v.name, {v.name, v.description}});
    variables_.setRows(std::move(variables));

    auto* serverList = listView(&server_, "serverList", false);
    auto* servicesList = listView(&services_, "servicesList", false);
    auto* top = new QGridLayout;
    top->addWidget(picture_, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(box("Server", serverList), 0, 1);
    top->addWidget(box("Services", servicesList), 0, 2);
    top->setColumnStretch(1, 3);
    top->setColumnStretch(2, 2);

    // The short lists take the room their rows need; the variables list gets the rest.
    for (QTreeView* list : {serverList, servicesList})
        list->setMaximumHeight(list->fontMetrics().height() * 7 + 12);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(makeColumnEditor(), 1);

    // Fills both lists before the first show. addItems has already put the combo at index 0, so
    // chooseColumn(1) goes straight to loading column 1's template.
    refreshServer();
    refreshServices();
    chooseColumn(1);
}

QWidget* StatusPage::makeColumnEditor() {
    column_ = new QComboBox;
    column_->setObjectName("columnChoice");
    column_->addItems({"Column 1", "Column 2", "Column 3"});
    template_ = new QLineEdit;
    template_->setObjectName("columnTemplate");
    variablesList_ = listView(&variables_, "variablesList", true);
    variablesList_->setToolTip("Double-click a variable to add it to the template");
    auto* where = new QPushButton("Click to see what status bar is where");
    where->setObjectName("statusBarWhereButton");

    // The combo index is 0-based and columns are 1-based: index 2 is column 3.
    connect(column_, &QComboBox::currentIndexChanged, this,
            [this](int index) { chooseColumn(index + 1); });
    // textEdited fires only on user edits, not on setText, so loading a template in chooseColumn
    // does not store it back.
    connect(template_, &QLineEdit::textEdited, this, [this](const QString& text) {
        storeColumn(owner(), column_->currentIndex() + 1, text.toStdString());
    });
    connect(variablesList_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { appendVariable(index.row()); });
    connect(where, &QPushButton::clicked, this, [this] { shell().showStatusBarPlaces(); });

    auto* row = new QHBoxLayout;
    row->addWidget(column_);
    row->addWidget(template_, 1);
    auto* group = new QGroupBox("Status bar");
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(row);
    layout->addWidget(variablesList_, 1);
    layout->addWidget(where, 0, Qt::AlignLeft);
    return group;
}

// For column 2 while the combo shows column 1, the first call only moves the combo. Its
// currentIndexChanged handler then calls back with the index matching, and that second call loads
// the stored template into the line edit.
void StatusPage::chooseColumn(int column) {
    if (column_->currentIndex() != column - 1)
        column_->setCurrentIndex(column - 1);  // comes back here
    else
        template_->setText(QString::fromStdString(storedColumn(owner(), column)));
}

void StatusPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    chooseColumn(column_->currentIndex() + 1);  // the stored template, as it is now
}

void StatusPage::appendVariable(int row) {
    // Rejects rows outside kStatusVariables, such as -1 from an invalid index.
    if (row < 0 || row >= static_cast<int>(kStatusVariables.size()))
        return;
    template_->setText(template_->text() + kStatusVariables[row].name);
    // setText does not emit textEdited, so the appended template has to be stored here explicitly.
    storeColumn(owner(), column_->currentIndex() + 1, template_->text().toStdString());
}

void StatusPage::tableChanged(app::Table table) {
    if (table == app::Table::News)
        refreshServer();
    else if (table == app::Table::Services)
        refreshServices();
}

void StatusPage::serverStatusChanged() {
    refreshServer();
}

void StatusPage::statusTick() {
    refreshServer();
}

void StatusPage::refreshServer() {
    const app::ServerStatus& status = owner().lifecycle().status();
    // The picture is reloaded only on the first call and when the online state flips, not on every
    // tick.
    if (!pictureShown_ || status.online != online_) {
        online_ = status.online;
        pictureShown_ = true;
        const QIcon picture =
            icon(online_ ? Picture::Connected : Picture::Disconnected, owner().dataDirectory());
        picture_->setPixmap(picture.pixmap(kPictureSize, kPictureSize));
        picture_->setToolTip(online_ ? "Server is online" : "Server is offline");
    }
    const StatusValues values = currentStatusValues(owner());
    server_.setRows({
        pair("Address", plainText(status.host)),
        pair("Port", QString::fromStdString(status.port)),
        pair("Users", QString::fromStdString(status.connections)),
        pair("Uptime", QString::fromStdString(uptimeText(values.serverUptimeMs))),
        pair("Messages", QString::number(owner().news().messagesCount())),
    });
}

void StatusPage::refreshServices() {
    // One row per service name. The index i is cast to app::Service, so kServiceNames must follow
    // the enum's order.
    std::vector<ModelRow> rows;
    for (size_t i = 0; i < app::kServiceNames.size(); ++i)
        rows.push_back(
            pair(app::kServiceNames[i], owner().services().isOn(app::Service(i)) ? "On" : "Off"));
    services_.setRows(rows);
}

}  // namespace gui
