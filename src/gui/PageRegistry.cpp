/*
 * Lists the main window's pages in the order the navigation shows them. Each entry has a stable
 * object name, a title, an icon resource path and a factory that builds the page over a Shell. The
 * list is built once, on the first call, and every caller gets the same vector afterwards. Nothing
 * here creates a page: a page exists only when a caller invokes an entry's factory.
 */
#include "gui/PageRegistry.h"

#include "gui/pages/AccountsPage.h"
#include "gui/pages/AdministratorsPage.h"
#include "gui/pages/BansPage.h"
#include "gui/pages/GeneralSettingsPage.h"
#include "gui/pages/GroupsPage.h"
#include "gui/pages/HomePage.h"
#include "gui/pages/IpAccessSettingsPage.h"
#include "gui/pages/IrcAdminPage.h"
#include "gui/pages/IrcAdvertisingPage.h"
#include "gui/pages/LoggingSettingsPage.h"
#include "gui/pages/LogsPage.h"
#include "gui/pages/NotificationsSettingsPage.h"
#include "gui/pages/SecuritySettingsPage.h"
#include "gui/pages/ServerSettingsPage.h"
#include "gui/pages/StatisticsPage.h"
#include "gui/pages/StatusPage.h"
#include "gui/pages/TextAdvertisingSettingsPage.h"
#include "gui/pages/UsersOnlinePage.h"

namespace gui {

namespace {

// Each factory captures nothing and builds a fresh P with no parent, so whoever calls it owns the
// page until it is parented or deleted; P must be constructible from a Shell&.
template <typename P>
std::function<Page*(Shell&)> maker() {
    return [](Shell& shell) -> Page* { return new P(shell); };
}

}  // namespace

const std::vector<PageEntry>& pageEntries() {
    // A function-local static is initialised once, even under concurrent first calls, and its
    // string-literal fields stay valid for the whole run; the order of these rows is the
    // navigation order.
    static const std::vector<PageEntry> entries{
        {"homePage", "Home", ":/icons/home.svg", maker<HomePage>()},
        {"statusPage", "Status", ":/icons/status.svg", maker<StatusPage>()},
        {"statisticsPage", "Statistics", ":/icons/statistics.svg", maker<StatisticsPage>()},
        {"usersOnlinePage", "Users online", ":/icons/users.svg", maker<UsersOnlinePage>()},
        {"accountsPage", "Accounts", ":/icons/user.svg", maker<AccountsPage>()},
        {"groupsPage", "Groups", ":/icons/users.svg", maker<GroupsPage>()},
        {"administratorsPage", "Administrators", ":/icons/admin.svg", maker<AdministratorsPage>()},
        {"bansPage", "Bans", ":/icons/bans.svg", maker<BansPage>()},
        {"logsPage", "Logs", ":/icons/logs.svg", maker<LogsPage>()},
        {"serverSettingsPage", "Server", ":/icons/server.svg", maker<ServerSettingsPage>()},
        {"generalSettingsPage", "General", ":/icons/general.svg", maker<GeneralSettingsPage>()},
        {"securitySettingsPage", "Security", ":/icons/security.svg", maker<SecuritySettingsPage>()},
        {"ipAccessSettingsPage", "IP Access", ":/icons/ipaccess.svg",
         maker<IpAccessSettingsPage>()},
        {"loggingSettingsPage", "Logging", ":/icons/logging.svg", maker<LoggingSettingsPage>()},
        {"notificationsSettingsPage", "Notifications", ":/icons/notifications.svg",
         maker<NotificationsSettingsPage>()},
        {"ircAdminPage", "IRC Admin", ":/icons/ircadmin.svg", maker<IrcAdminPage>()},
        {"ircAdvertisingPage", "IRC Advertising", ":/icons/ircadvertising.svg",
         maker<IrcAdvertisingPage>()},
        {"textAdvertisingSettingsPage", "Text Advertising", ":/icons/world.svg",
         maker<TextAdvertisingSettingsPage>()},
    };
    return entries;
}

}  // namespace gui
