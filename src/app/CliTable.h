// Rows of the command line's lists ("user list", "ban list"): aligned columns under a header for
// people, or tab-separated lines without a header for scripts. Cells are escaped on the way
// out (a name edited into a data file by hand may hold a tab or a terminal control). Pure.
#pragma once

#include <string>
#include <vector>

namespace app {

using CliRow = std::vector<std::string>;

// The header and the rows in columns two spaces apart; the last column is not padded.
std::string alignedTable(const CliRow& header, const std::vector<CliRow>& rows);
// One line per row, cells joined by tabs.
std::string tabSeparated(const std::vector<CliRow>& rows);

}  // namespace app
