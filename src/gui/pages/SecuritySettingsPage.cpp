/*
 * Builds the security page from two groups. In the accounts group, the controls write through
 * owner() calls. In the hammering group, the controls are setting-bound widgets. load() copies the
 * current settings into every control, blocking the signals of the hand-wired ones, and runs on
 * construction and on each show. updateEnabled() then greys the limit and hammer-rule fields whose
 * switch is off.
 */
#include "gui/pages/SecuritySettingsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/Owner.h"

namespace gui {

using namespace config::setting;

namespace {

// Values for the disabled timed-ban spin box: its initial minutes and its upper bound.
constexpr int kTimedBanMinutes = 15;
constexpr int kTimedBanMaxMinutes = 90000;

}  // namespace

SecuritySettingsPage::SecuritySettingsPage(Shell& shell, QWidget* parent) : Page(shell, parent) {
    enforce_ = new QCheckBox("Enforce accounts");
    enforce_->setObjectName("enforceAccountsBox");
    connect(enforce_, &QCheckBox::clicked, this, [this](bool on) {
        // The question is asked inside; the answer No leaves the box checked.
        const bool now = owner().setEnforceAccounts(on);
        // The box takes the state setEnforceAccounts returns rather than the clicked one, and its
        // signals are blocked for that change.
        const QSignalBlocker block(enforce_);
        enforce_->setChecked(now);
    });

    maxUsersOn_ = new QCheckBox("Max users connected at once:");
    maxUsersOn_->setObjectName("maxUsersBox");
    maxUsers_ = new QSpinBox;
    maxUsers_->setObjectName("maxUsersSpin");
    const config::SettingRule& range = config::settingDef(MaxUsersAllowed).rule;
    // The spin range comes from the setting's rule, so the value passed to setMaxUsers stays
    // inside it.
    maxUsers_->setRange(range.min, range.max);
    // The switch and the number are stored together whenever either changes, so a new number is
    // written even while the switch is off.
    const auto storeLimit = [this] {
        owner().setMaxUsers(maxUsersOn_->isChecked(), maxUsers_->value());
        updateEnabled();
    };
    connect(maxUsersOn_, &QCheckBox::clicked, this, storeLimit);
    connect(maxUsers_, &QSpinBox::valueChanged, this, storeLimit);

    auto* accounts = new QGroupBox("Accounts");
    auto* grid = new QGridLayout(accounts);
    grid->addWidget(enforce_, 0, 0, 1, 2);
    grid->addWidget(maxUsersOn_, 1, 0);
    grid->addWidget(maxUsers_, 1, 1);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(accounts);
    layout->addWidget(makeHammering());
    layout->addStretch();
    load();
}

QWidget* SecuritySettingsPage::makeHammering() {
    antiHammer_ = new SettingCheckBox(owner(), AntiHammer, "Enable anti-hammer protection");
    antiHammer_->setObjectName("antiHammerBox");
    // toggled also fires on programmatic changes to the box, not only on clicks, so the rule
    // fields follow both.
    connect(antiHammer_, &QCheckBox::toggled, this, &SecuritySettingsPage::updateEnabled);
    connections_ = new SettingSpinBox(owner(), AntiHammerConIn);
    connections_->setObjectName("hammerConnectionsSpin");
    seconds_ = new SettingSpinBox(owner(), AntiHammerSecs);
    seconds_->setObjectName("hammerSecondsSpin");

    // Every anti-hammer ban is for good; the timed one is shown, never offered.
    auto* forever = new QRadioButton("Ban IP forever");
    forever->setObjectName("banForeverRadio");
    forever->setChecked(true);
    auto* timed = new QRadioButton("Ban IP for");
    timed->setObjectName("banForRadio");
    timed->setEnabled(false);
    auto* minutes = new QSpinBox;
    minutes->setObjectName("banMinutesSpin");
    minutes->setRange(1, kTimedBanMaxMinutes);
    minutes->setValue(kTimedBanMinutes);
    minutes->setEnabled(false);

    auto* group = new QGroupBox("Hammering");
    auto* column = new QVBoxLayout(group);
    column->addWidget(antiHammer_);
    auto* rule = new QHBoxLayout;
    rule->addWidget(new QLabel("For"));
    rule->addWidget(connections_);
    rule->addWidget(new QLabel("connections in"));
    rule->addWidget(seconds_);
    rule->addWidget(new QLabel("seconds"));
    rule->addStretch();
    column->addLayout(rule);
    column->addWidget(forever);
    auto* timedRow = new QHBoxLayout;
    timedRow->addWidget(timed);
    timedRow->addWidget(minutes);
    timedRow->addWidget(new QLabel("minutes"));
    timedRow->addStretch();
    column->addLayout(timedRow);
    return group;
}

void SecuritySettingsPage::showEvent(QShowEvent* event) {
    // Reloads on every show so the page reflects settings changed elsewhere while it was hidden.
    load();
    Page::showEvent(event);
}

void SecuritySettingsPage::load() {
    const config::Settings& s = owner().settings();
    {
        // Without these blockers, setValue would fire valueChanged and write the loaded values
        // straight back through setMaxUsers.
        const QSignalBlocker a(enforce_), b(maxUsersOn_), c(maxUsers_);
        enforce_->setChecked(s.enforceAccounts);
        maxUsersOn_->setChecked(s.maxUsers);
        maxUsers_->setValue(s.maxUsersAllowed);
    }
    antiHammer_->load();
    connections_->load();
    seconds_->load();
    // Runs after the loads so the enabled states match the loaded switches.
    updateEnabled();
}

void SecuritySettingsPage::updateEnabled() {
    maxUsers_->setEnabled(maxUsersOn_->isChecked());
    connections_->setEnabled(antiHammer_->isChecked());
    seconds_->setEnabled(antiHammer_->isChecked());
}

}  // namespace gui
