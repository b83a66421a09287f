/*
 * Builds the server settings page in three groups: listening (port, bind address, welcome text),
 * passive mode (address and port range) and others (upload cap, host name). Most edits go to
 * owner().lifecycle() as they are typed. The port and the passive range take effect only through
 * their Apply buttons, which report errors through owner().desktop(). load() reads everything back
 * from the lifecycle and the settings with the page's signals blocked. It runs on construction, on
 * each show and after a range is applied.
 */
#include "gui/pages/ServerSettingsPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/Owner.h"
#include "gui/PlainText.h"

namespace gui {

using namespace config::setting;

namespace {

constexpr int kMaxPortChars = 5;
constexpr int kMaxBindChars = 64;
constexpr int kMaxCapChars = 32;
// The greeting is a handful of lines a client reads once.
constexpr int kMaxWelcomeLines = 100;

// Splits on newlines and keeps at most kMaxWelcomeLines lines. For example, "a\nb" gives two lines
// and an empty text gives one empty line.
std::vector<std::string> linesOf(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split('\n')) {
        if (static_cast<int>(lines.size()) == kMaxWelcomeLines)
            break;
        lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace

ServerSettingsPage::ServerSettingsPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeListening());
    layout->addWidget(makePassive());
    layout->addWidget(makeOthers());
    layout->addStretch();
    load();
}

QWidget* ServerSettingsPage::makeListening() {
    port_ = new QLineEdit;
    port_->setObjectName("portField");
    port_->setMaxLength(kMaxPortChars);
    // The validator admits only digits up to 99999, which matches the five-character cap; the text
    // goes to setPort as typed.
    port_->setValidator(new QIntValidator(0, 99999, port_));
    connect(port_, &QLineEdit::textEdited, this,
            [this](const QString& text) { owner().lifecycle().setPort(text.toStdString()); });
    auto* apply = new QPushButton("Apply port");
    apply->setObjectName("applyPortButton");
    apply->setToolTip("Click to stop and start the server");
    connect(apply, &QPushButton::clicked, this, [this] {
        // applyPort returns an error text or nothing. An error is shown in a message, and the
        // field keeps its text.
        if (const auto error = owner().lifecycle().applyPort())
            owner().desktop().message(*error);
    });

    bind_ = new QComboBox;
    bind_->setObjectName("bindField");
    bind_->setEditable(true);
    // NoInsert keeps typed addresses out of the list, so the index from activated still points
    // into the list loadBindList() built.
    bind_->setInsertPolicy(QComboBox::NoInsert);
    bind_->lineEdit()->setMaxLength(kMaxBindChars);
    connect(bind_, &QComboBox::activated, this,
            [this](int index) { owner().lifecycle().chooseBind(static_cast<size_t>(index)); });
    // Free text in the editable part goes to setBindText, while a pick from the list goes to
    // chooseBind by index.
    connect(bind_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { owner().lifecycle().setBindText(text.toStdString()); });

    welcome_ = new QPlainTextEdit;
    welcome_->setObjectName("welcomeField");
    welcome_->setLineWrapMode(QPlainTextEdit::NoWrap);
    welcome_->setMaximumHeight(90);
    // textChanged also fires for setPlainText, which is why load() blocks welcome_ and replaces
    // the text only when it differs.
    connect(welcome_, &QPlainTextEdit::textChanged, this,
            [this] { owner().lifecycle().setWelcomeMessage(linesOf(welcome_->toPlainText())); });

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addWidget(apply);
    portRow->addStretch();
    auto* group = new QGroupBox("Server");
    auto* form = new QFormLayout(group);
    form->addRow("Port", portRow);
    form->addRow("Bind to", bind_);
    form->addRow("Welcome message", welcome_);
    return group;
}

QWidget* ServerSettingsPage::makePassive() {
    passiveOn_ = new QCheckBox("Passive mode IP address");
    passiveOn_->setObjectName("passiveBox");
    connect(passiveOn_, &QCheckBox::clicked, this,
            [this](bool on) { owner().lifecycle().setPassiveEnabled(on); });
    passiveIp_ = new QLineEdit;
    passiveIp_->setObjectName("passiveIpField");
    // Every part typed in full: the blanks of a part left short make the address invalid.
    passiveIp_->setInputMask("999.999.999.999; ");
    connect(passiveIp_, &QLineEdit::textEdited, this, &ServerSettingsPage::passiveTextChanged);

    firstPort_ = new QSpinBox;
    firstPort_->setObjectName("firstPortSpin");
    // The first port stops at 65534, one below the last port's upper bound.
    firstPort_->setRange(1, 65534);
    lastPort_ = new QSpinBox;
    lastPort_->setObjectName("lastPortSpin");
    lastPort_->setRange(1, 65535);
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("applyRangeButton");
    connect(apply, &QPushButton::clicked, this, &ServerSettingsPage::applyRange);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(passiveOn_);
    addressRow->addWidget(passiveIp_);
    addressRow->addStretch();
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel("Port range"));
    rangeRow->addWidget(firstPort_);
    rangeRow->addWidget(new QLabel("to"));
    rangeRow->addWidget(lastPort_);
    rangeRow->addWidget(apply);
    rangeRow->addStretch();
    auto* group = new QGroupBox("Passive mode");
    auto* column = new QVBoxLayout(group);
    column->addLayout(addressRow);
    column->addLayout(rangeRow);
    return group;
}

QWidget* ServerSettingsPage::makeOthers() {
    capOn_ = new QCheckBox("Max upload speed:");
    capOn_->setObjectName("speedCapBox");
    connect(capOn_, &QCheckBox::clicked, this,
            [this](bool on) { owner().lifecycle().setSpeedCapEnabled(on); });
    cap_ = new QLineEdit;
    cap_->setObjectName("speedCapField");
    cap_->setMaxLength(kMaxCapChars);
    connect(cap_, &QLineEdit::textEdited, this, &ServerSettingsPage::speedCapEdited);

    host_ = new SettingLineEdit(owner(), Host);
    host_->setObjectName("hostField");
    getIp_ = new SettingCheckBox(owner(), GetIP, "Find my IP on start");
    getIp_->setObjectName("findIpBox");
    saveHost_ = new SettingCheckBox(owner(), SaveHost, "Save my IP/Domain name");
    saveHost_->setObjectName("saveHostBox");

    auto* capRow = new QHBoxLayout;
    capRow->addWidget(capOn_);
    capRow->addWidget(cap_);
    capRow->addWidget(new QLabel("k/s"));
    capRow->addStretch();
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(getIp_);
    boxes->addWidget(saveHost_);
    boxes->addStretch();
    auto* group = new QGroupBox("Other");
    auto* form = new QFormLayout(group);
    form->addRow(capRow);
    form->addRow("IP/Domain name", host_);
    form->addRow(boxes);
    return group;
}

void ServerSettingsPage::passiveTextChanged(const QString& text) {
    if (const auto refusal = owner().lifecycle().setPassiveAddress(text.toStdString())) {
        owner().desktop().message(*refusal);
        const QSignalBlocker block(passiveOn_);
        // After a refused address, the box is set back to the lifecycle's passive flag with its
        // signals blocked.
        passiveOn_->setChecked(owner().lifecycle().passiveEnabled());
    }
}

void ServerSettingsPage::applyRange() {
    if (const auto error =
            owner().lifecycle().applyPassiveRange(firstPort_->value(), lastPort_->value()))
        owner().desktop().message(*error);
    // load() runs whether or not the range was applied, so the spin boxes afterwards show the
    // stored passiveSmallPort and passiveBigPort.
    load();
}

void ServerSettingsPage::speedCapEdited(const QString& text) {
    const std::string shown = owner().lifecycle().setSpeedCapText(text.toStdString());
    // setSpeedCapText returns the text to show. The field is rewritten only when that differs,
    // because setText moves the cursor to the end. setText does not emit textEdited, so this does
    // not recurse.
    if (shown != text.toStdString())
        cap_->setText(QString::fromStdString(shown));
}

void ServerSettingsPage::serverStatusChanged() {
    host_->load();
}

void ServerSettingsPage::showEvent(QShowEvent* event) {
    load();
    Page::showEvent(event);
}

void ServerSettingsPage::loadBindList() {
    const app::ServerLifecycle& lifecycle = owner().lifecycle();
    // Blocked so clear() and addItem fire no signals while the list is rebuilt. The edit text is
    // restored last because clear() empties it.
    const QSignalBlocker block(bind_);
    bind_->clear();
    for (const std::string& entry : lifecycle.bindList())
        bind_->addItem(plainText(entry));
    bind_->setCurrentText(QString::fromStdString(lifecycle.bindText()));
}

void ServerSettingsPage::load() {
    const app::ServerLifecycle& lifecycle = owner().lifecycle();
    const config::Settings& s = owner().settings();
    // Blocks the hand-wired controls while loading so the values written into them don't travel
    // back to the lifecycle.
    const QSignalBlocker a(port_), b(welcome_), c(passiveOn_), d(passiveIp_), e(firstPort_),
        f(lastPort_), g(capOn_), h(cap_);
    port_->setText(QString::fromStdString(lifecycle.port()));
    loadBindList();
    QStringList welcome;
    for (const std::string& line : lifecycle.welcomeMessage())
        welcome << QString::fromStdString(line);
    // Compares first, so a reload doesn't reset the text, cursor and undo history of an unchanged
    // message.
    if (welcome_->toPlainText() != welcome.join('\n'))
        welcome_->setPlainText(welcome.join('\n'));
    passiveOn_->setChecked(lifecycle.passiveEnabled());
    passiveIp_->setText(QString::fromStdString(lifecycle.passiveAddress()));
    firstPort_->setValue(s.passiveSmallPort);
    lastPort_->setValue(s.passiveBigPort);
    capOn_->setChecked(lifecycle.speedCapEnabled());
    cap_->setText(QString::fromStdString(lifecycle.speedCapText()));
    host_->load();
    getIp_->load();
    saveHost_->load();
}

}  // namespace gui
