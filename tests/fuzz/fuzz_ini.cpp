// INI files edited by hand: whatever the reader makes of the bytes, the text written back reads
// as the same sections, keys and values, and the writer accepts it name by name to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "MemFile.h"
#include "platform/IniFile.h"

using platform::IniFile;

namespace {

void checkSameContent(const IniFile& a, const IniFile& b, std::string_view input) {
    fuzzcheck::check(a.sections() == b.sections(), "sections differ after writing back", input);
    for (const std::string& section : a.sections()) {
        fuzzcheck::check(a.keys(section) == b.keys(section), "keys differ after writing back",
                         input);
        for (const std::string& key : a.keys(section)) {
            const std::string* va = a.findValue(section, key);
            const std::string* vb = b.findValue(section, key);
            fuzzcheck::check(va && vb && *va == *vb, "value differs after writing back", input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemFile file;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    IniFile read(file.hold(input));
    const std::string text = read.text();

    IniFile reread(file.hold(text));
    checkSameContent(read, reread, input);
    fuzzcheck::check(reread.text() == text, "written text changes when read again", input);

    // The same content entered through the writer, where it accepts every name and value.
    IniFile built("");
    bool accepted = true;
    for (const std::string& section : read.sections()) {
        for (const std::string& key : read.keys(section))
            accepted = built.writeString(section, key, *read.findValue(section, key)) && accepted;
        if (read.keys(section).empty())
            accepted = false;  // the writer makes sections only through their keys
    }
    if (accepted)
        fuzzcheck::check(built.text() == text, "writer and reader disagree", input);

    // Lists read with hand-edited counts stay bounded by what the section holds.
    for (const std::string& section : read.sections()) {
        for (const std::string& key : read.keys(section)) {
            fuzzcheck::check(read.readList(section, key).size() <= read.keyCount(section),
                             "list longer than its section", input);
            read.readList(section, key, 1);
            read.readBool(section, key, false);
        }
    }
    return 0;
}
