/*
 * Breaks a book into pages with Pango and later paints them one by one with cairo. The constructor
 * does all the measuring: it moves a cursor, y, down the last page, records what goes where as
 * Ops, and opens a new page when something doesn't fit. The page count and each section's first
 * page are therefore known before anything is drawn, which lets the contents page receive its
 * numbers after the sections are laid out. drawPage then replays one page's Ops between the header
 * and the page number.
 */
#include "book/book_typeset.h"

#include <algorithm>
#include <string>

#include <pango/pangocairo.h>

#include "book/book_blocks.h"
#include "book/book_labels.h"

namespace aq {

namespace {

constexpr const char* kTextFont = "Noto Sans Mono CJK SC 10";  // keeps formula columns aligned
constexpr const char* kTitleFont = "Noto Sans CJK SC Bold 14";
constexpr const char* kTableFont = "Noto Sans CJK SC 9";
constexpr const char* kTableHeadFont = "Noto Sans CJK SC Bold 9";
constexpr const char* kMarginFont = "Noto Sans CJK SC 8.5";
constexpr double kCellPad = 3;
constexpr double kRule = 0.5;

// Pango measures in 1024ths, so 10240 units are 10 points.
double pt(int pangoUnits) { return pangoUnits / static_cast<double>(PANGO_SCALE); }

}  // namespace

struct BookLayout::Impl {
    struct LayoutUnref {
        void operator()(PangoLayout* l) const { g_object_unref(l); }
    };
    using Layout = std::shared_ptr<PangoLayout>;
    // One thing drawn on a page: a whole layout, one line of a layout, or a rule.
    struct Op {
        // Shared, since each line of a paragraph is an Op of its own and these may lie on
        // different pages; the layout lives as long as one of them needs it.
        Layout layout;
        int line = -1;  // -1: the whole layout, its top left at (x, y); else y is the baseline
        double x = 0, y = 0;
        double x2 = 0, y2 = 0;  // a rule from (x, y) when layout is empty
    };

    PangoContext* context;
    PageGeometry page;
    Layout header;
    // Where the body starts on every page. It must be set before the first newPage(), which copies
    // it into y.
    double bodyTop = 0;
    std::vector<std::vector<Op>> pages;
    // The next free position on the last page, in points, growing downwards.
    double y = 0;

    double left() const { return page.margin; }
    double bodyWidth() const { return page.width - 2 * page.margin; }
    double bodyBottom() const { return page.height - page.margin; }

    // A width of 0 or less leaves the text unwrapped, which columnWidths uses to measure its
    // natural size. Alignment other than left needs a width to act within.
    Layout text(const std::string& s, const char* font, double width, PangoAlignment align = PANGO_ALIGN_LEFT) {
        Layout l(pango_layout_new(context), LayoutUnref{});
        PangoFontDescription* desc = pango_font_description_from_string(font);
        pango_layout_set_font_description(l.get(), desc);
        pango_font_description_free(desc);
        if (width > 0) {
            pango_layout_set_width(l.get(), static_cast<int>(width * PANGO_SCALE));
            // Breaks between words where it can, and inside a word that is too long for a line of
            // its own.
            pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(l.get(), align);
        pango_layout_set_text(l.get(), s.data(), static_cast<int>(s.size()));
        return l;
    }

    void newPage() {
        pages.emplace_back();
        y = bodyTop;
    }

    // Places a layout line by line, so a paragraph may run on to the next page.
    void flow(const Layout& l, double x) {
        // Even an empty layout has one line, so the loop body may run before the first test.
        PangoLayoutIter* it = pango_layout_get_iter(l.get());
        int index = 0;
        do {
            int top = 0, bottom = 0;
            pango_layout_iter_get_line_yrange(it, &top, &bottom);
            double h = pt(bottom - top);
            double base = pt(pango_layout_iter_get_baseline(it) - top);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);  // x: the line's alignment
            // The second test keeps a line that is taller than the body from leaving an empty page
            // behind: at the top of a page it is placed anyway.
            if (y + h > bodyBottom() && y > bodyTop) newPage();
            pages.back().push_back(Op{l, index, x + pt(logical.x), y + base});
            y += h;
            ++index;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }

    void rule(double x1, double y1, double x2, double y2) { pages.back().push_back(Op{nullptr, -1, x1, y1, x2, y2}); }

    // Columns keep their natural width while the table fits; otherwise the
    // widest columns share what the narrow ones leave, and their cells wrap.
    std::vector<double> columnWidths(const std::vector<std::vector<std::string>>& rows) {
        std::size_t n = rows.front().size();
        std::vector<double> natural(n, 0);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < n; ++c) {
                Layout l = text(rows[r][c], r == 0 ? kTableHeadFont : kTableFont, -1);
                int w = 0, h = 0;
                pango_layout_get_size(l.get(), &w, &h);
                // The padding on both sides plus a spare point, so rounding the width to Pango
                // units doesn't wrap a cell that just fits.
                natural[c] = std::max(natural[c], pt(w) + 2 * kCellPad + 1);
            }
        std::vector<double> width = natural;
        double total = 0;
        for (double w : natural) total += w;
        if (total <= bodyWidth()) return width;
        std::vector<bool> fixed(n, false);
        double room = bodyWidth();
        std::size_t open = n;
        // Each pass fixes the columns that need no more than an equal share and gives what they
        // leave to the rest, until none qualifies. With 480 points and natural widths of 60, 300
        // and 400, the share is 160 and the first column is fixed; the other two share 420, so 210
        // each, and neither fits, which ends the loop. Some column always stays open, since the
        // total exceeds the room.
        for (bool changed = true; changed && open > 0;) {
            changed = false;
            double share = room / static_cast<double>(open);
            for (std::size_t c = 0; c < n; ++c)
                if (!fixed[c] && natural[c] <= share) {
                    fixed[c] = true;
                    room -= natural[c];
                    --open;
                    changed = true;
                }
        }
        for (std::size_t c = 0; c < n; ++c)
            if (!fixed[c]) width[c] = room / static_cast<double>(open);
        return width;
    }

    void table(const std::vector<std::vector<std::string>>& rows) {
        std::vector<double> widths = columnWidths(rows);
        auto rowLayouts = [&](std::size_t r) {
            std::vector<Layout> cells;
            for (std::size_t c = 0; c < widths.size(); ++c)
                cells.push_back(text(rows[r][c], r == 0 ? kTableHeadFont : kTableFont, widths[c] - 2 * kCellPad));
            return cells;
        };
        // A row is as high as its tallest cell, plus padding above and below.
        auto heightOf = [](const std::vector<Layout>& cells) {
            double h = 0;
            for (const Layout& l : cells) {
                int w = 0, lh = 0;
                pango_layout_get_size(l.get(), &w, &lh);
                h = std::max(h, pt(lh));
            }
            return h + 2 * kCellPad;
        };
        // Each row draws its own top, bottom and side rules, so a table cut by a page break is
        // closed on both pages. After the loop x is the table's right edge, which the last two
        // rules use.
        auto place = [&](const std::vector<Layout>& cells, double h) {
            double x = left();
            rule(
                x, y,
                x +
                    [&] {
                        double t = 0;
                        for (double w : widths) t += w;
                        return t;
                    }(),
                y);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                pages.back().push_back(Op{cells[c], -1, x + kCellPad, y + kCellPad});
                rule(x, y, x, y + h);
                x += widths[c];
            }
            rule(x, y, x, y + h);
            rule(left(), y + h, x, y + h);
            y += h;
        };
        std::vector<Layout> head = rowLayouts(0);
        double headHeight = heightOf(head);
        // Asks for room for the header and one more row of the same height, so that the header
        // isn't left alone at the foot of a page.
        if (y + headHeight + headHeight > bodyBottom() && y > bodyTop) newPage();
        place(head, headHeight);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            std::vector<Layout> cells = rowLayouts(r);
            double h = heightOf(cells);
            if (y + h > bodyBottom()) {
                newPage();
                place(rowLayouts(0), headHeight);  // the header again above the rest
            }
            place(cells, h);
        }
        y += 4;
    }

    void section(const BookSection& s, bool titled) {
        if (titled) {
            flow(text(printableLine(s.title), kTitleFont, bodyWidth(), PANGO_ALIGN_CENTER), left());
            y += 4;
        }
        // The first line that isn't blank gets the title font, unless a table comes before it.
        bool first = true;
        for (const BookBlock& b : bookBlocks(s.text)) {
            if (b.isTable()) {
                table(b.rows);
                first = false;
                continue;
            }
            bool blank = b.line.find_first_not_of(' ') == std::string::npos;
            if (blank) {
                // A blank line is a gap of 6 points, dropped at the top of a page.
                if (y > bodyTop) y += 6;
                continue;
            }
            // The book's own first line is its title.
            if (first) {
                flow(text(b.line, kTitleFont, bodyWidth(), PANGO_ALIGN_CENTER), left());
                y += 8;
            } else {
                flow(text(b.line, kTextFont, bodyWidth()), left());
            }
            first = false;
        }
    }
};

using Layout = BookLayout::Impl::Layout;
using Op = BookLayout::Impl::Op;

BookLayout::BookLayout(PangoContext* context, const PageGeometry& page, const BookHeader& header,
                       const std::vector<BookSection>& sections)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.context = context;
    m.page = page;
    // Laid out before the first newPage(), because the header's height decides bodyTop.
    m.header = m.text(headerText(header), kMarginFont, m.bodyWidth());
    int w = 0, h = 0;
    pango_layout_get_size(m.header.get(), &w, &h);
    // The header grows into the body when a long project name wraps.
    m.bodyTop = std::max(page.margin, page.margin / 2 + pt(h) + 10);

    // Remembers where a contents entry was placed, since its page number is known only once its
    // section has been laid out.
    struct Entry {
        Layout number;
        std::size_t page;
        double y;
    };
    std::vector<Entry> entries;
    bool contents = sections.size() > 1;
    m.newPage();
    if (contents) {
        m.flow(m.text(kContentsTitle, kTitleFont, m.bodyWidth(), PANGO_ALIGN_CENTER), m.left());
        m.y += 10;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            std::string label = std::to_string(i + 1) + "  " + printableLine(sections[i].title);
            // Leaves 48 points free at the right for the page number, which is set in a box of the
            // same width below.
            Layout l = m.text(label, kTextFont, m.bodyWidth() - 48);
            double before = m.y;
            std::size_t pageBefore = m.pages.size();
            m.flow(l, m.left());
            // The page number sits on the entry's first line.
            bool moved = m.pages.size() != pageBefore;
            entries.push_back(Entry{nullptr, m.pages.size() - 1, moved ? m.bodyTop : before});
            m.y += 3;
        }
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Without a contents list the first section uses the page opened above; another newPage()
        // here would leave page 1 empty.
        if (contents || i > 0) m.newPage();
        // Taken right after newPage(), so the count of pages is the section's 1-based page number:
        // after a one-page contents list the first section gets 2, the number drawPage prints
        // there.
        std::size_t start = m.pages.size();
        m.section(sections[i], contents);
        if (contents) {
            Entry& e = entries[i];
            e.number = m.text(std::to_string(start), kTextFont, 48, PANGO_ALIGN_RIGHT);
            m.pages[e.page].push_back(Op{e.number, -1, m.left() + m.bodyWidth() - 48, e.y});
        }
    }
}

// Defined here because deleting the Impl needs its complete type, which only this file has.
BookLayout::~BookLayout() = default;

int BookLayout::pageCount() const { return static_cast<int>(impl_->pages.size()); }

void BookLayout::drawPage(cairo_t* cr, int index) const {
    Impl& m = *impl_;
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge value and is
    // caught too.
    const auto& ops = m.pages.at(static_cast<std::size_t>(index));
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, kRule);
    // Header first and page number last, so text read from the page comes in reading order.
    int w = 0, h = 0;
    pango_layout_get_size(m.header.get(), &w, &h);
    // The same offset the constructor used for bodyTop. The rule lies 3 points below the header
    // text and the body starts at least 10 below it.
    double headerTop = m.page.margin / 2;
    cairo_move_to(cr, m.left(), headerTop);
    pango_cairo_show_layout(cr, m.header.get());
    double ruleY = headerTop + pt(h) + 3;
    cairo_move_to(cr, m.left(), ruleY);
    cairo_line_to(cr, m.left() + m.bodyWidth(), ruleY);
    cairo_stroke(cr);
    for (const Op& op : ops) {
        if (!op.layout) {
            cairo_move_to(cr, op.x, op.y);
            cairo_line_to(cr, op.x2, op.y2);
            cairo_stroke(cr);
        } else if (op.line < 0) {
            cairo_move_to(cr, op.x, op.y);
            pango_cairo_show_layout(cr, op.layout.get());
        } else {
            cairo_move_to(cr, op.x, op.y);
            // Pango draws a single line from its baseline but a whole layout from its top left
            // corner, hence the two meanings of op.y.
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(op.layout.get(), op.line));
        }
    }
    // Made at drawing time, when the total number of pages is settled.
    Layout number = m.text(pageNumberText(index + 1, pageCount()), kMarginFont, m.bodyWidth(), PANGO_ALIGN_CENTER);
    pango_layout_get_size(number.get(), &w, &h);
    cairo_move_to(cr, m.left(), m.page.height - m.page.margin / 2 - pt(h));
    pango_cairo_show_layout(cr, number.get());
    cairo_restore(cr);
}

}  // namespace aq
