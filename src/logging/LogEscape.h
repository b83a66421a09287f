// The one escaping step for text that came from clients on its way to a log file, a log view,
// a spy transcript or the terminal. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace logging {

// Returns the text with everything that could forge a line or disguise what follows made
// visible: control bytes (\r, \n, \t, \xHH for the others and DEL), bytes that are not
// well-formed UTF-8 (\xHH each), and the C1 controls, line and paragraph separators,
// bidirectional embeddings, overrides, isolates and marks, and U+FEFF as code points (\uHHHH).
// Other valid UTF-8 stays as it is; a backslash is left alone, since drive paths are full of them.
std::string escapeControl(std::string_view text);

}  // namespace logging
