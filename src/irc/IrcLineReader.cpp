/*
 * Collects bytes into line_ until a LF arrives, then hands the finished line to the callback and
 * starts the next line empty.
 */
#include "irc/IrcLineReader.h"

#include <algorithm>

namespace irc {

bool IrcLineReader::append(std::string_view bytes) {
    size_t need = line_.size() + bytes.size();
    // The limit counts the bytes before the LF, so a line of exactly MaxLineLength bytes still
    // fits.
    if (need > MaxLineLength)
        return false;
    // Grow by doubling, but never past one full line.
    if (need > line_.capacity())
        line_.reserve(std::min(MaxLineLength, std::max(need, 2 * line_.capacity())));
    line_.append(bytes);
    return true;
}

IrcLineReader::Result IrcLineReader::feed(std::string_view block,
                                          const std::function<bool(std::string&)>& onLine) {
    while (!block.empty()) {
        size_t lf = block.find('\n');
        if (lf == std::string_view::npos) {
            if (!append(block)) {
                clear();
                return Result::TooLong;
            }
            return Result::Done;
        }
        if (!append(block.substr(0, lf))) {
            clear();
            return Result::TooLong;
        }
        block.remove_prefix(lf + 1);
        std::string line;
        // Swapping hands line_'s bytes to the callback without a copy and leaves line_ empty for
        // the next line.
        line.swap(line_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!onLine(line))
            return Result::Stopped;
    }
    return Result::Done;
}

std::string IrcLineReader::takePartial() {
    std::string out;
    out.swap(line_);
    return out;
}

void IrcLineReader::clear() {
    // Swapping with a temporary frees the buffer, which clear() on the string would keep.
    std::string().swap(line_);
}

}  // namespace irc
