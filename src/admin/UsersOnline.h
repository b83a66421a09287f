// The owner's operations on the users-online page: the selected row and its detail panel,
// messages, kicks, bans, and the spy windows' Perform. A session is always found by its
// SessionId, never by a row's position. Holds references to the owner's server, online table,
// ban table and statistics tree, which must outlive it. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "admin/SpyWindows.h"
#include "config/StatTree.h"
#include "engine/FtpSrv.h"
#include "platform/Clock.h"
#include "policy/BanTable.h"
#include "policy/OnlineTable.h"

namespace admin {

// The texts of the detail panel and the two headings above the list.
struct SessionDetails {
    std::string user = "NA";
    std::string ip = "NA";
    std::string lastCommandAt = "NA";
    std::string connectedSince = "NA";
    std::string file = "NA";
    std::string sessionUp = "NA";
    std::string sessionDown = "NA";
    std::string overallDown = "NA";
    std::string overallUp = "NA";
    int progress = 0;              // 0..100
    std::string userHeading;       // "User: [" + ID + "] " + account, set on select
    std::string connectedHeading;  // "Connected since: " + connect time, set on select
};

enum class BanWhat { User, Ip, UserAndIp };

class UsersOnline {
public:
    UsersOnline(engine::TFtpServer& server, policy::OnlineTable& online, policy::BanTable& bans,
                config::StatTree& stats, const platform::Clock& clock = platform::systemClock());

    // ---- Selection (at most one row) ----
    // A row was clicked: it becomes the selection and the details are filled. False, and no
    // selection, when no row has the id.
    bool select(engine::SessionIdType id);
    // The view lost its selection (also when the selected row went away): fields emptied.
    void clearSelection();
    std::optional<engine::SessionIdType> selected() const;
    // Once per second while a row is selected. A session that has gone keeps its values.
    void refreshDetails();
    const SessionDetails& details() const { return details_; }

    // ---- Actions on the selected row; each does nothing without a selection ----
    // The message dialog's Send: "214 text" (or "214 [date time] text"), then the kick when
    // asked. A session that has gone gets nothing, and is not kicked.
    void sendMessage(const std::string& text, bool timeStamp, bool kickAfter);
    void kickSelected();
    // Bans the account, the address, or both (account first), then closes the session.
    void banSelected(BanWhat what);

    // ---- The same on a known session ----
    // False when the session has gone (nothing sent).
    bool sendMessageTo(engine::SessionIdType id, const std::string& text, bool timeStamp);
    // Closes the session and records the last kick (account, its address). A session that has
    // already ended closes nothing, records nothing and gives false.
    bool kick(engine::SessionIdType id, const std::string& account);
    // Appends a "Local user" ban for each text not banned yet, then closes the session if it
    // still exists. Records no last ban; other sessions of the name or address stay.
    void ban(engine::SessionIdType id, const std::vector<std::string>& texts);
    // A spy window's Perform: Kick closes the watched session, Ban bans the account the window
    // was opened for and closes it. A closed window does nothing.
    void perform(const SpyWindow& window, SpyAction action);

    // The details changed (select, refresh, clear): redraw the panel.
    std::function<void()> OnDetailsChanged;

private:
    struct Selection {
        engine::SessionIdType id = 0;
        std::string account;
        std::string ip;
    };

    engine::TFtpCtrlSocket* liveSession(engine::SessionIdType id) const;
    bool fillFromSession(engine::SessionIdType id);
    void detailsChanged();

    engine::TFtpServer& server_;
    policy::OnlineTable& online_;
    policy::BanTable& bans_;
    config::StatTree& stats_;
    const platform::Clock& clock_;
    std::optional<Selection> selection_;
    SessionDetails details_;
};

}  // namespace admin
