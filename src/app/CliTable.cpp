/*
 * Formats list rows for the terminal. Every cell passes through escaped() first. alignedTable then
 * measures the escaped cells with width() and pads each column to its widest cell plus two spaces,
 * while tabSeparated only joins the escaped cells with tabs.
 */
#include "app/CliTable.h"

#include <algorithm>

#include "logging/LogEscape.h"

namespace app {

namespace {

// Columns on a terminal: code points, which is right for the names and paths we show.
size_t width(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", stored as two
        // bytes, counts as one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

CliRow escaped(const CliRow& row) {
    CliRow out;
    for (const std::string& cell : row)
        out.push_back(logging::escapeControl(cell));
    return out;
}

}  // namespace

std::string alignedTable(const CliRow& header, const std::vector<CliRow>& rows) {
    std::vector<CliRow> lines{escaped(header)};
    for (const CliRow& row : rows)
        lines.push_back(escaped(row));
    // Widths are measured on the escaped text, because that is what gets printed; there is one
    // width per header column.
    std::vector<size_t> widths(header.size(), 0);
    for (const CliRow& line : lines)
        for (size_t i = 0; i < line.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], width(line[i]));
    std::string out;
    for (const CliRow& line : lines) {
        for (size_t i = 0; i < line.size(); ++i) {
            out += line[i];
            if (i + 1 < line.size())
                out += std::string(widths[i] - width(line[i]) + 2, ' ');
        }
        out += '\n';
    }
    return out;
}

std::string tabSeparated(const std::vector<CliRow>& rows) {
    std::string out;
    for (const CliRow& row : rows) {
        const CliRow cells = escaped(row);
        for (size_t i = 0; i < cells.size(); ++i)
            out += (i ? "\t" : "") + cells[i];
        out += '\n';
    }
    return out;
}

}  // namespace app
