/*
 * Holds an INI file as a vector of sections, each a vector of entries, in file order, so text()
 * writes them back in the order they were read or added. Lookups by section or key ignore ASCII
 * letter case. Sections go through sectionIndex_. Keys go through a per-section index once a
 * section holds more than 64 entries, and otherwise through a linear scan that compares a folded
 * hash before the names. Every change that shifts positions rebuilds the matching index. parse()
 * fills the structure from text, and save() hands text() to writeFileAtomically.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/AsciiText.h"

namespace platform {

namespace {

// Small sections are faster to scan than to hash.
constexpr size_t kIndexThreshold = 64;

// Hashes the key with each ASCII letter lower-cased, so keys that differ only in case get the same
// fold; equal folds are a precondition for a match, not proof of one.
uint64_t foldHash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
    return h;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasLineBreakOrNul(const std::string& s) {
    // The set is built with an explicit length of 3: from a plain literal the NUL would end the
    // string and would never be searched for.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

bool validSection(const std::string& name) {
    return !hasLineBreakOrNul(name) && !trim(name).empty();
}

// Refuses keys that parse() would read back differently: a leading ';' makes a comment line, a
// leading '[' makes a section header, and an '=' would split the key at its first '='.
bool validKey(const std::string& key) {
    if (hasLineBreakOrNul(key))
        return false;
    std::string_view k = trim(key);
    return !k.empty() && k.find('=') == std::string_view::npos && k.front() != ';' &&
           k.front() != '[';
}

// std::from_chars takes no leading '+', so one is stripped first. Blanks around the number are
// allowed, but anything else after it makes the whole value fail. Example: " +42 " gives 42, while
// "42abc" or a value beyond int64_t gives false.
bool parseInteger(std::string_view text, int64_t& out) {
    text = trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = v;
    return true;
}

std::string errnoText(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

// --- Section ---------------------------------------------------------------------------------

const IniFile::Entry* IniFile::Section::find(const std::string& key) const {
    return find(key, foldHash(key));
}

// With an index the fold is not used. Without one, entries are scanned in order, and the cheap
// fold compare rules out most names before the case-blind compare.
const IniFile::Entry* IniFile::Section::find(const std::string& key, uint64_t fold) const {
    if (!index.empty()) {
        auto it = index.find(asciiLowered(key));
        return it == index.end() ? nullptr : &entries[it->second];
    }
    for (const Entry& e : entries) {
        if (e.fold == fold && equalsNoCase(e.key, key))
            return &e;
    }
    return nullptr;
}

IniFile::Entry* IniFile::Section::find(const std::string& key) {
    return const_cast<Entry*>(static_cast<const Section*>(this)->find(key));
}

void IniFile::Section::add(std::string key, std::string value) {
    uint64_t fold = foldHash(key);
    add(std::move(key), std::move(value), fold);
}

// Once the index exists it is extended for each new entry, and the add that takes a section from
// 64 to 65 entries builds it in full. Callers check find() first, because emplace would keep the
// older position for a duplicate name.
void IniFile::Section::add(std::string key, std::string value, uint64_t fold) {
    entries.push_back({std::move(key), std::move(value), fold});
    if (!index.empty()) {
        index.emplace(asciiLowered(entries.back().key), entries.size() - 1);
    } else if (entries.size() > kIndexThreshold) {
        reindex();
    }
}

// Removes only the first matching entry. Later entries move down one place, so the index is
// rebuilt, and it is dropped altogether when 64 or fewer entries remain.
void IniFile::Section::erase(const std::string& key) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (equalsNoCase(it->key, key)) {
            entries.erase(it);
            reindex();
            return;
        }
    }
}

void IniFile::Section::reindex() {
    index.clear();
    if (entries.size() <= kIndexThreshold)
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        index.emplace(asciiLowered(entries[i].key), i);
}

// --- IniFile ---------------------------------------------------------------------------------

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    reload();
}

IniFile::IniFile(std::string path, const std::string& text) : path_(std::move(path)) {
    parse(text);
}

void IniFile::reload() {
    std::string text;
    readFile(path_, text);
    setText(text);
}

void IniFile::setText(const std::string& text) {
    sections_.clear();
    sectionIndex_.clear();
    parse(text);
}

// The size from fstat only pre-allocates; the loop reads until end of file, retries reads cut
// short by a signal, and leaves out empty on a read error.
bool IniFile::readFile(const std::string& path, std::string& out, int* err) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err)
            *err = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (err)
                *err = errno;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Splits the text at LF and drops a CR before it, so files with LF or CR LF line ends both read;
// each line is trimmed before it is classed.
void IniFile::parse(const std::string& text) {
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // Up to the last "]", so a name may itself contain brackets.
            size_t close = line.rfind(']');
            // Example: "[a[1]]" gives the name "a[1]". With no ']' at all, the rest of the line is
            // the name.
            std::string_view name =
                trim(line.substr(1, close == std::string_view::npos ? close : close - 1));
            // A repeated header, in any letter case, reopens the existing section, so its keys are
            // merged. An empty name leaves no current section, and the key lines under it are
            // dropped. current is set again at each header because push_back in ensureSection may
            // move the sections.
            current = name.empty() ? nullptr : &ensureSection(std::string(name));
            continue;
        }
        if (!current)
            continue;  // lines before any section belong nowhere
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        // The key ends at the first '=', so a value may itself contain '='.
        std::string key(trim(line.substr(0, eq)));
        uint64_t fold = foldHash(key);
        if (key.empty() || current->find(key, fold))
            continue;  // the first of duplicate keys wins
        current->add(std::move(key), std::string(trim(line.substr(eq + 1))), fold);
    }
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
    auto it = sectionIndex_.find(asciiLowered(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::findSection(const std::string& name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

// The name keeps the letter case it was first given; later lookups in another case find the same
// section.
IniFile::Section& IniFile::ensureSection(const std::string& name) {
    if (Section* s = findSection(name))
        return *s;
    sections_.push_back(Section{name, {}, {}});
    sectionIndex_.emplace(asciiLowered(name), sections_.size() - 1);
    return sections_.back();
}

void IniFile::reindexSections() {
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        sectionIndex_.emplace(asciiLowered(sections_[i].name), i);
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    const Section* s = findSection(section);
    if (!s)
        return def;
    const Entry* e = s->find(key);
    return e ? e->value : def;
}

int64_t IniFile::readInteger(const std::string& section, const std::string& key,
                             int64_t def) const {
    const Section* s = findSection(section);
    const Entry* e = s ? s->find(key) : nullptr;
    int64_t v;
    return e && parseInteger(e->value, v) ? v : def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    const Section* s = findSection(section);
    const Entry* e = s ? s->find(key) : nullptr;
    int64_t v;
    // Example: "2" reads as true, "0" reads as false, and "yes" reads as def.
    return e && parseInteger(e->value, v) ? v != 0 : def;
}

bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // All three are checked before anything is trimmed or created, so a refused write does not
    // even create a new section.
    if (!validSection(section) || !validKey(key) || hasLineBreakOrNul(value))
        return false;
    std::string k(trim(key));
    std::string v(trim(value));
    Section& s = ensureSection(std::string(trim(section)));
    // An existing key keeps its stored letter case and only its value is replaced. Example:
    // writing "FOO" over "Foo" leaves the key named "Foo".
    if (Entry* e = s.find(k)) {
        e->value = std::move(v);
    } else {
        s.add(std::move(k), std::move(v));
    }
    return true;
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int64_t value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

const std::string* IniFile::findValue(const std::string& section, const std::string& key) const {
    const Section* s = findSection(section);
    const Entry* e = s ? s->find(key) : nullptr;
    return e ? &e->value : nullptr;
}

std::string IniFile::sectionName(const std::string& section) const {
    const Section* s = findSection(section);
    return s ? s->name : std::string();
}

size_t IniFile::keyCount(const std::string& section) const {
    const Section* s = findSection(section);
    return s ? s->entries.size() : 0;
}

bool IniFile::sectionExists(const std::string& section) const {
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    const Section* s = findSection(section);
    return s && s->find(key);
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    if (const Section* s = findSection(section)) {
        out.reserve(s->entries.size());
        for (const Entry& e : s->entries)
            out.push_back(e.key);
    }
    return out;
}

void IniFile::eraseSection(const std::string& section) {
    auto it = sectionIndex_.find(asciiLowered(section));
    if (it == sectionIndex_.end())
        return;
    // Removing from the vector shifts every later section down one position, which is why the
    // whole index is rebuilt.
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindexSections();
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    if (Section* s = findSection(section))
        s->erase(key);
}

bool IniFile::renameSection(const std::string& from, const std::string& to) {
    if (!validSection(to))
        return false;
    std::string name(trim(to));
    Section* s = findSection(from);
    if (!s)
        return false;
    // Finding the same section again is allowed, so a rename may change only the letter case.
    const Section* other = findSection(name);
    if (other && other != s)
        return false;
    s->name = name;
    reindexSections();
    return true;
}

std::vector<std::string> IniFile::readList(const std::string& section, const std::string& name,
                                           int first) const {
    std::vector<std::string> out;
    const Section* s = findSection(section);
    if (!s)
        return out;
    int64_t count = readInteger(section, name, 0);
    // A count beyond the keys the section holds cannot name real items; clamp it so a damaged
    // count cannot make us allocate without bound.
    if (count <= 0)
        return out;
    // Example: a stored count of 1000000 in a section holding 5 keys gives 5 items, with missing
    // ones read as "".
    if (static_cast<uint64_t>(count) > s->entries.size()) {
        count = static_cast<int64_t>(s->entries.size());
    }
    out.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // Example: name "Item", first 1 and count 3 read Item1, Item2 and Item3.
        const Entry* e = s->find(name + std::to_string(first + i));
        out.push_back(e ? e->value : std::string());
    }
    return out;
}

bool IniFile::writeList(const std::string& section, const std::string& name,
                        const std::vector<std::string>& items, int first) {
    if (!validSection(section) || !validKey(name))
        return false;
    // Every item is checked before the first write, so a refused list leaves the section as it
    // was.
    for (const std::string& item : items) {
        if (hasLineBreakOrNul(item))
            return false;
    }
    // The old count is read before it is overwritten, because it bounds the removal of old items
    // below.
    int64_t oldCount = readInteger(section, name, 0);
    writeInteger(section, name, static_cast<int64_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        writeString(section, name + std::to_string(first + static_cast<int64_t>(i)), items[i]);
    }
    // Example: an old count of 5 and 2 new items with first 0 remove name2, name3 and name4.
    // Removal stops at the first missing key.
    for (int64_t i = static_cast<int64_t>(items.size()); i < oldCount; ++i) {
        if (!valueExists(section, name + std::to_string(first + i)))
            break;
        deleteKey(section, name + std::to_string(first + i));
    }
    return true;
}

// A blank line separates sections, and every line, the last included, ends in CR LF.
std::string IniFile::text() const {
    std::string out;
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += '[';
        out += sections_[i].name;
        out += "]\r\n";
        for (const Entry& e : sections_[i].entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::save(std::string* error, unsigned newFileMode, Sync sync) const {
    return writeFileAtomically(path_, text(), newFileMode, sync, error);
}

bool writeFileAtomically(const std::string& path, const std::string& content, unsigned newFileMode,
                         IniFile::Sync sync, std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    // Only the permission and special mode bits are kept; an existing file's own mode replaces
    // this default.
    mode_t mode = static_cast<mode_t>(newFileMode & 07777);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    // The temporary file lives beside the target so rename() stays on one file system.
    size_t slash = path.find_last_of('/');
    // dir keeps its trailing '/', or is empty for a bare file name, which puts the temporary file
    // in the current directory.
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string tmp = dir + ".tmp-XXXXXX";
    // mkstemp replaces the X's in place and creates the file with owner-only access, hence the
    // fchmod that follows.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return fail(errnoText("Cannot write", path, errno));
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(errnoText("Cannot write", path, err));
    };
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    // write() may write less than asked; the loop continues from where it stopped and retries
    // after a signal.
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        done += static_cast<size_t>(n);
    }
    // Flushing before the rename keeps a crash from leaving the file's name on content that never
    // reached the disk.
    if (sync == IniFile::Sync::Durable && ::fsync(fd) != 0)
        return abandon(errno);
    // close() can report a write error held back until then, so it is checked like the writes.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(errnoText("Cannot write", path, err));
    }
    // rename() replaces the old file in one step, so readers see either the old content or the
    // new.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(errnoText("Cannot write", path, err));
    }
    if (sync == IniFile::Sync::Atomic)
        return true;
    // Make the rename itself durable; a failure here no longer risks the content.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is passed over, because the new content is already in
    // place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace platform
