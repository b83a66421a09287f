/*
 * Keeps the news items in memory in file order, mirrored in an INI file with one section per title
 * holding desc, date and new. Each change updates memory, calls onChanged, then writes only the
 * touched section through updateIniFile. A failed write goes to onError and returns false, but
 * memory keeps the change. Titles match without regard to ASCII case, and onFlashingChanged fires
 * only when the flashing state really flips.
 */
#include "config/NewsList.h"

#include <algorithm>

#include "config/Stats.h"
#include "platform/AsciiText.h"
#include "platform/DataFile.h"
#include "platform/DataFiles.h"
#include "platform/IniFile.h"
#include "platform/TimeText.h"

namespace config {

NewsList::NewsList(std::string dataDirectory, const platform::Clock& clock)
    : path_(platform::DataFiles::inDirectory(dataDirectory).news), clock_(clock) {}

void NewsList::load() {
    // The whole list is replaced, and onChanged fires even if nothing differs.
    items_.clear();
    const platform::IniFile ini(path_);
    for (const std::string& title : ini.sections()) {
        NewsItem item;
        item.title = title;
        item.description = ini.readString(title, "desc", "");
        item.dateText = ini.readString(title, "date", "");
        // A date that cannot be parsed becomes 0, and displayDate then shows the stored text
        // instead.
        item.date = platform::parseDateTime(item.dateText).value_or(0);
        item.unread = ini.readBool(title, "new", false);
        items_.push_back(std::move(item));
    }
    if (onChanged)
        onChanged();
}

NewsItem* NewsList::findItem(const std::string& title) {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const NewsItem& i) {
        return platform::equalsNoCase(i.title, title);
    });
    return it == items_.end() ? nullptr : &*it;
}

const NewsItem* NewsList::find(const std::string& title) const {
    // Same search as findItem; the cast only lets both share one search, and the result goes back
    // const.
    return const_cast<NewsList*>(this)->findItem(title);
}

bool NewsList::store(const NewsItem& item) {
    return write(
        [&](platform::IniFile& ini) {
            return ini.writeString(item.title, "desc", item.description) &&
                   ini.writeString(item.title, "date", item.dateText) &&
                   ini.writeBool(item.title, "new", item.unread);
        },
        "Cannot store the item \"" + item.title + "\" in " + path_);
}

bool NewsList::write(const platform::IniChange& change, const std::string& unstorable) {
    platform::UpdateOptions options;
    // A news file created by this write gets the private file mode.
    options.newFileMode = platform::kPrivateFileMode;
    const platform::UpdateResult result = platform::updateIniFile(path_, change, options);
    if (result.written())
        return true;
    // A result that is ok but not written is reported with the caller's message.
    if (onError)
        onError(result.ok() ? unstorable : result.error);
    return false;
}

bool NewsList::addWelcomeItem() {
    const std::time_t now = clock_.wallTime();
    NewsItem item{"Welcome", "Welcome to Tarnby FTP", now, platform::dateTimeTextShort(now), true};
    // An existing "Welcome", in any case, is overwritten with its date and unread flag, so there
    // is never a second one.
    if (NewsItem* old = findItem(item.title))
        *old = item;
    else
        items_.push_back(item);
    if (onChanged)
        onChanged();
    return store(item);
}

bool NewsList::addNewsItem(const std::string& title, const std::string& description) {
    NewsItem* item = findItem(title);
    // An unchanged description changes nothing: no new date, no flashing and no write.
    if (item && item->description == description)
        return true;
    const std::time_t now = clock_.wallTime();
    if (!item) {
        items_.push_back(NewsItem{title, {}, 0, {}, true});
        item = &items_.back();
    }
    item->description = description;
    item->date = now;
    item->dateText = platform::dateTimeTextShort(now);
    item->unread = true;
    // The item is stored from a copy, not through the pointer, because onChanged runs in between
    // and could alter items_.
    const NewsItem copy = *item;
    startFlashing();
    if (onChanged)
        onChanged();
    return store(copy);
}

bool NewsList::setUnread(const std::string& title, bool unread) {
    NewsItem* item = findItem(title);
    if (!item)
        return false;
    item->unread = unread;
    const NewsItem copy = *item;
    if (onChanged)
        onChanged();
    return store(copy);
}

bool NewsList::markRead(const std::string& title) {
    return setUnread(title, false);
}
bool NewsList::markUnread(const std::string& title) {
    return setUnread(title, true);
}

bool NewsList::remove(const std::string& title) {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const NewsItem& i) {
        return platform::equalsNoCase(i.title, title);
    });
    if (it == items_.end())
        return false;
    items_.erase(it);
    if (onChanged)
        onChanged();
    return write(
        [&](platform::IniFile& ini) {
            ini.eraseSection(title);
            return true;
        },
        "");
}

std::string NewsList::displayDate(const NewsItem& item) const {
    // A parsed date is shown through friendlyTime against the clock's current time; date 0 shows
    // dateText as read.
    return item.date != 0 ? friendlyTime(item.date, clock_.wallTime()) : item.dateText;
}

int NewsList::messagesCount() const {
    // One less than the item count, never negative: 3 items give 2, and 0 or 1 items give 0.
    return std::max(0, static_cast<int>(items_.size()) - 1);
}

void NewsList::startFlashing() {
    // Calling this while already flashing does nothing and sends no second notice.
    if (flashing_)
        return;
    flashing_ = true;
    if (onFlashingChanged)
        onFlashingChanged(true);
}

void NewsList::stopFlashing() {
    if (!flashing_)
        return;
    flashing_ = false;
    if (onFlashingChanged)
        onFlashingChanged(false);
}

}  // namespace config
