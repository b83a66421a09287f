// The information items of the home page, mirrored to info.dat (one section per title) after
// every change. Titles are unique without regard to case, as section names are. Adding or
// changing an item starts the window's flashing until the owner views an item. Owned by the
// application owner; loop thread only.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DataFile.h"

namespace config {

struct NewsItem {
    std::string title;
    std::string description;
    std::time_t date = 0;  // 0 when the stored text does not read back
    std::string dateText;  // as stored
    bool unread = true;
};

class NewsList {
public:
    explicit NewsList(std::string dataDirectory,
                      const platform::Clock& clock = platform::systemClock());
    std::string path() const { return path_; }

    // Every section of info.dat, in file order ("new" missing: read).
    void load();
    // The first start's item: "Welcome" / "Welcome to Tarnby FTP", unread, without flashing.
    bool addWelcomeItem();
    // Same title and text: nothing. Same title, other text: that item takes the new text and
    // date and becomes unread. Otherwise a new unread item. Both start the flashing.
    bool addNewsItem(const std::string& title, const std::string& description);
    bool markRead(const std::string& title);
    bool markUnread(const std::string& title);
    bool remove(const std::string& title);

    const std::vector<NewsItem>& items() const { return items_; }
    const NewsItem* find(const std::string& title) const;
    // The date column: friendlyTime, or the stored text when it does not read back.
    std::string displayDate(const NewsItem& item) const;
    // The status page's "Messages": the number of items less the welcome item, never below 0.
    int messagesCount() const;

    bool flashing() const { return flashing_; }
    void stopFlashing();  // the owner viewed an item or clicked the toolbar or navigation bar

    std::function<void()> onChanged;
    std::function<void(bool flashing)> onFlashingChanged;
    std::function<void(const std::string& message)> onError;

private:
    NewsItem* findItem(const std::string& title);
    bool setUnread(const std::string& title, bool unread);
    bool store(const NewsItem& item);
    // Locked read-change-write of info.dat; `unstorable` is reported when change refuses.
    bool write(const platform::IniChange& change, const std::string& unstorable);
    void startFlashing();

    std::string path_;
    const platform::Clock& clock_;
    std::vector<NewsItem> items_;
    bool flashing_ = false;
};

}  // namespace config
