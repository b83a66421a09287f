/*
 * Drives the users-online page through three parts. A selection holds the session id, with the
 * account and address copied from the online table. A detail panel is filled from the live
 * session. Actions look the session up again by id each time. Every lookup goes through
 * liveSession, so a session that is already closed counts as gone for messages, kicks, bans and
 * refreshes alike. Panel changes are announced through OnDetailsChanged.
 */
#include "admin/UsersOnline.h"

#include <algorithm>

#include "platform/DrivePath.h"
#include "platform/TimeText.h"

namespace admin {

namespace {

std::string timeOf(engine::TFtpCtrlSocket::DateTime t) {
    // A default-constructed time marks an event that has not happened, and it shows as an empty
    // text.
    if (t == engine::TFtpCtrlSocket::DateTime{})
        return "";  // never happened
    return platform::dateTimeText(engine::TFtpCtrlSocket::Clock::to_time_t(t));
}

// Share of the file at XferPath already moved, 0 when its size is unknown or 0.
int progressOf(const engine::TFtpCtrlSocket& s) {
    platform::FileInfo info;
    // An empty path, an unreadable file, an unknown or zero size, or nothing moved yet all give 0.
    if (s.XferPath.empty() || platform::statPath(s.XferPath, info) != 0 || info.size <= 0 ||
        s.XferBytes <= 0)
        return 0;
    // A count at or past the size shows full. Otherwise, for example with 250 of 1000 bytes, the
    // result is 250*100/1000 = 25.
    if (s.XferBytes >= info.size)
        return 100;
    // Below 2^56 bytes the product cannot overflow; beyond that a coarser quotient is exact
    // enough for a progress bar.
    if (s.XferBytes < (int64_t{1} << 56))
        return static_cast<int>(s.XferBytes * 100 / info.size);
    // This is reached only with XferBytes at least 2^56 and below the size, so the size is above
    // 2^56 and the divisor size/100 is never zero.
    return static_cast<int>(s.XferBytes / (info.size / 100));
}

// The message goes out as one reply line, whatever the text field held.
std::string oneLine(std::string text) {
    // CR and LF become spaces, so "a\r\nb" goes out as "a  b" and cannot start a second reply
    // line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

UsersOnline::UsersOnline(engine::TFtpServer& server, policy::OnlineTable& online,
                         policy::BanTable& bans, config::StatTree& stats,
                         const platform::Clock& clock)
    : server_(server), online_(online), bans_(bans), stats_(stats), clock_(clock) {}

// ---- Selection ----

bool UsersOnline::select(engine::SessionIdType id) {
    const policy::OnlineRow* row = online_.findOnlineRow(id);
    if (!row) {
        clearSelection();
        return false;
    }
    // The account and address are copied from the row now, so later actions still use them after
    // the row changes or disappears.
    selection_ = Selection{id, row->account, row->ip};
    details_.userHeading = "User: [" + row->id + "] " + row->account;
    // Without a live session, the previous connected heading is kept.
    if (const auto* s = liveSession(id))
        details_.connectedHeading = "Connected since: " + timeOf(s->ConnectTime);
    // A session that has gone leaves the detail fields as they were, but detailsChanged is still
    // called for the new user heading.
    fillFromSession(id);
    detailsChanged();
    return true;
}

void UsersOnline::clearSelection() {
    if (!selection_)
        return;  // before the first selection the fields keep "NA"
    selection_.reset();
    // The two headings survive the clearing, while every other field becomes empty and the
    // progress becomes 0.
    const std::string userHeading = details_.userHeading;
    const std::string connectedHeading = details_.connectedHeading;
    details_ = SessionDetails{"", "", "", "", "", "", "", "", "", 0, userHeading, connectedHeading};
    detailsChanged();
}

std::optional<engine::SessionIdType> UsersOnline::selected() const {
    if (!selection_)
        return std::nullopt;
    return selection_->id;
}

void UsersOnline::refreshDetails() {
    // Without a selection or a live session, nothing is redrawn and the last values stay.
    if (selection_ && fillFromSession(selection_->id))
        detailsChanged();
}

bool UsersOnline::fillFromSession(engine::SessionIdType id) {
    const auto* s = liveSession(id);
    if (!s || !selection_)
        return false;
    SessionDetails& d = details_;
    d.user = selection_->account;
    d.ip = selection_->ip;
    d.lastCommandAt = timeOf(s->LastActivityTime);
    d.connectedSince = timeOf(s->ConnectTime);
    d.file = s->XferName;
    d.sessionUp = std::to_string(s->SessionUpKB);
    d.sessionDown = std::to_string(s->SessionDownKB);
    d.overallDown = std::to_string(s->TotalDownKB);
    d.overallUp = std::to_string(s->TotalUpKB);
    d.progress = progressOf(*s);
    return true;
}

void UsersOnline::detailsChanged() {
    if (OnDetailsChanged)
        OnDetailsChanged();
}

// ---- Actions on the selected row ----

void UsersOnline::sendMessage(const std::string& text, bool timeStamp, bool kickAfter) {
    if (!selection_)
        return;
    // A copy, so the id and account stay fixed for both the message and the kick.
    const Selection target = *selection_;
    if (sendMessageTo(target.id, text, timeStamp) && kickAfter)
        kick(target.id, target.account);
}

void UsersOnline::kickSelected() {
    if (selection_) {
        const Selection target = *selection_;
        kick(target.id, target.account);
    }
}

void UsersOnline::banSelected(BanWhat what) {
    if (!selection_)
        return;
    const Selection target = *selection_;
    std::vector<std::string> texts;
    // User bans the account, Ip the address, and UserAndIp both, with the account first.
    if (what != BanWhat::Ip)
        texts.push_back(target.account);
    if (what != BanWhat::User)
        texts.push_back(target.ip);
    ban(target.id, texts);
}

// ---- On a known session ----

engine::TFtpCtrlSocket* UsersOnline::liveSession(engine::SessionIdType id) const {
    auto* s = server_.FindSession(id);
    // A closed session waits for its deferred end but is already gone for the owner.
    return s && s->State() != platform::wsClosed ? s : nullptr;
}

bool UsersOnline::sendMessageTo(engine::SessionIdType id, const std::string& text, bool timeStamp) {
    auto* s = liveSession(id);
    if (!s)
        return false;
    std::string line = "214 ";
    if (timeStamp)
        line += "[" + platform::dateTimeText(clock_.wallTime()) + "] ";
    s->SendText(line + oneLine(text) + "\r\n");
    return true;
}

bool UsersOnline::kick(engine::SessionIdType id, const std::string& account) {
    auto* s = liveSession(id);
    if (!s)
        return false;
    // The address is read before Close, while the connection is still up, for the kick record.
    const std::string address = s->GetPeerAddr();
    s->Close();
    stats_.recordLastKick(account, address);
    return true;
}

void UsersOnline::ban(engine::SessionIdType id, const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        // An empty text adds no ban.
        if (!text.empty())
            bans_.appendLocalBan(text);
    }
    if (auto* s = liveSession(id))
        s->Close();
}

void UsersOnline::perform(const SpyWindow& window, SpyAction action) {
    if (!window.watched)
        return;
    const engine::SessionIdType id = *window.watched;
    if (action == SpyAction::Ban) {
        // Ban bans only the account the window was opened for, not the address. Kick closes the
        // session without recording a last kick, unlike kick().
        ban(id, {window.account});
    } else if (auto* s = liveSession(id)) {
        s->Close();
    }
}

}  // namespace admin
