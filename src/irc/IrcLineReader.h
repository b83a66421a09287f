// Splits the bytes of an IRC connection into lines: up to LF, one CR right before it removed.
// Holds at most one unfinished line of MaxLineLength bytes; the caller's read block is the only
// other buffer. Loop thread of its owner.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace irc {

class IrcLineReader {
public:
    // Characters before the LF, a CR counted.
    static constexpr size_t MaxLineLength = 16384;

    enum class Result {
        Done,     // the block is used up
        Stopped,  // onLine asked to stop; the rest of the block was dropped
        TooLong,  // a line passed MaxLineLength; the reader is cleared
    };

    // Calls onLine for each line the block completes, in order. onLine returns false to stop
    // (its owner may be gone by then: nothing of the reader is touched afterwards).
    Result feed(std::string_view block, const std::function<bool(std::string& line)>& onLine);

    // The unfinished line (what came after the last LF), leaving the reader empty.
    std::string takePartial();
    void clear();
    // Memory the reader holds for the unfinished line.
    size_t capacity() const { return line_.capacity(); }

private:
    bool append(std::string_view bytes);
    std::string line_;
};

}  // namespace irc
