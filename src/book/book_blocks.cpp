/*
 * Turns a book's plain text into blocks that are either a single line or a table. Each line is
 * cleaned first and then tested for columns, and two or more neighbouring rows with the same
 * number of cells become one table.
 */
#include "book/book_blocks.h"

namespace aq {

std::string printableLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        // Bytes of multi-byte UTF-8 characters are 0x80 and above; as signed chars they would be
        // negative and fail the test for control characters.
        auto u = static_cast<unsigned char>(c);
        if (c == '\t') out += "    ";
        else if (u >= 0x20) out += c;
    }
    return out;
}

// An empty result means the line is no table row: it is empty, starts with a blank or has fewer
// than three cells.
std::vector<std::string> tableCells(std::string_view line) {
    std::vector<std::string> cells;
    if (line.empty() || line.front() == ' ') return cells;
    std::string cell;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != ' ') {
            cell += line[i++];
            continue;
        }
        std::size_t run = 0;
        while (i < line.size() && line[i] == ' ') ++run, ++i;
        if (run == 1) {
            cell += ' ';
            continue;
        }
        if (i == line.size()) break;  // trailing blanks end the row
        cells.push_back(std::move(cell));
        cell.clear();
        // Two blanks part two columns, and each further pair stands for an empty cell: a run of 6
        // gives 3, hence two empty cells, while a run of 3 gives none.
        for (std::size_t extra = run / 2; extra > 1; --extra) cells.emplace_back();
    }
    cells.push_back(std::move(cell));
    if (cells.size() < 3) cells.clear();
    return cells;
}

std::vector<BookBlock> bookBlocks(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        lines.push_back(printableLine(raw));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A final newline ends the last line and does not begin another, empty one.
    if (!text.empty() && text.back() == '\n') lines.pop_back();

    std::vector<BookBlock> blocks;
    for (std::size_t i = 0; i < lines.size();) {
        auto head = tableCells(lines[i]);
        std::size_t j = i + 1;
        std::vector<std::vector<std::string>> rows;
        if (!head.empty()) {
            rows.push_back(head);
            for (; j < lines.size(); ++j) {
                auto cells = tableCells(lines[j]);
                if (cells.size() != head.size()) break;
                rows.push_back(std::move(cells));
            }
        }
        // A lone row is kept as an ordinary line with its spacing intact.
        if (rows.size() >= 2) {
            blocks.push_back(BookBlock{{}, std::move(rows)});
            i = j;
        } else {
            blocks.push_back(BookBlock{lines[i], {}});
            ++i;
        }
    }
    return blocks;
}

}  // namespace aq
