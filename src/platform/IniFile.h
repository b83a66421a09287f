// One INI text file, held in memory between load() and save(): section and key names matched
// without regard to case, file order kept, defaults on every read, lists as count + numbered keys.
// save() is atomic (temporary file in the same directory, then rename) and never loses the old
// content on failure. Nothing keeps the file open. Not thread-safe; one owner at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads path at once; a missing or unreadable file reads as empty. Comments (";"), blank
    // lines and lines before the first section are dropped; of duplicate keys the first wins.
    explicit IniFile(std::string path);

    // Holds nothing until text is given.
    IniFile(std::string path, const std::string& text);

    const std::string& path() const { return path_; }
    void reload();
    // Replaces the content with the parsed text, as if the file held it.
    void setText(const std::string& text);

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal integer; a value that does not parse (or overflows) reads as def.
    int64_t readInteger(const std::string& section, const std::string& key, int64_t def) const;
    // True when the stored integer is not 0; a value that does not parse reads as def.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Writes change the memory copy only; save() puts them on disk. A section, key or value
    // containing CR, LF or NUL is refused: the call returns false and changes nothing. So are
    // names that would not read back as written: an empty section or key, a key containing
    // "=" or starting with ";" or "[". Surrounding blanks of names and values are trimmed, as
    // the reader would.
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInteger(const std::string& section, const std::string& key, int64_t value);
    bool writeBool(const std::string& section, const std::string& key, bool value);  // "1"/"0"

    // The stored value without a copy, or nullptr when the key is missing; valid until the
    // next change.
    const std::string* findValue(const std::string& section, const std::string& key) const;
    // The section's name as stored (its letter case), or "" when it is missing.
    std::string sectionName(const std::string& section) const;
    // Number of keys in the section (0 when it is missing).
    size_t keyCount(const std::string& section) const;

    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;                        // in file order
    std::vector<std::string> keys(const std::string& section) const;  // in file order
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);
    // Renames in place (also when only the letter case differs); false if `to` names another
    // existing section or `from` does not exist.
    bool renameSection(const std::string& from, const std::string& to);

    // List: count key `name` plus keys name<first> ... name<first+count-1>; a missing item
    // reads as "", keys at or beyond the count are ignored. writeList removes the old items
    // beyond the new count.
    std::vector<std::string> readList(const std::string& section, const std::string& name,
                                      int first = 0) const;
    bool writeList(const std::string& section, const std::string& name,
                   const std::vector<std::string>& items, int first = 0);

    // Durable: flushed to disk before and after the rename. Atomic: renamed into place without
    // waiting for the disk, for files rewritten at every connection (a crash may lose the last
    // change, never the file).
    enum class Sync { Durable, Atomic };

    // Atomic write with CR LF line ends; a new file gets `newFileMode`, an existing one keeps
    // its mode. Returns false and sets *error (if given) on failure; the file on disk is then
    // unchanged.
    bool save(std::string* error = nullptr, unsigned newFileMode = 0644,
              Sync sync = Sync::Durable) const;

    // The file text save() would write (CR LF line ends).
    std::string text() const;

    // Reads a whole file; false with *error when it cannot be read (a missing file gives
    // ENOENT in *err).
    static bool readFile(const std::string& path, std::string& out, int* err = nullptr);

private:
    struct Entry {
        std::string key, value;
        uint64_t fold = 0;  // hash of the lower-cased key: most mismatches cost one compare
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        // Lower-cased key -> position; kept only for large sections (long lists), small ones
        // are searched in order.
        std::unordered_map<std::string, size_t> index;

        const Entry* find(const std::string& key) const;
        Entry* find(const std::string& key);
        const Entry* find(const std::string& key, uint64_t fold) const;
        void add(std::string key, std::string value);
        void add(std::string key, std::string value, uint64_t fold);
        void erase(const std::string& key);
        void reindex();
    };
    std::string path_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // lower-cased name -> position

    void parse(const std::string& text);
    const Section* findSection(const std::string& name) const;
    Section* findSection(const std::string& name);
    Section& ensureSection(const std::string& name);
    void reindexSections();
};

// Puts content in place of the file at path: a temporary file in the same directory, then a
// rename (flushed to disk before and after it with Sync::Durable). A new file gets
// newFileMode, an existing one keeps its mode. False with *error on failure; the file is then
// as it was.
bool writeFileAtomically(const std::string& path, const std::string& content, unsigned newFileMode,
                         IniFile::Sync sync, std::string* error = nullptr);

}  // namespace platform
