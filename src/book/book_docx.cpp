// A Word document: an OOXML package zipped by libarchive, its parts written
// with libxml2's text writer, which does the escaping.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <libxml/xmlwriter.h>

#include "book/book.h"
#include "book/book_blocks.h"
#include "book/book_labels.h"

namespace aq {

namespace {

// Namespace names must match the OOXML standard to the letter: they are compared as strings and
// not fetched, so one changed character makes Word refuse the part.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash, unlike kR, because relationships() appends a short type name such as "styles"
// to it.
constexpr const char* kDocRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// In twips, twentieths of a point: 11906 - 2268 = 9638. documentPart writes the same page width
// and side margins as literals, so the two places have to change together.
constexpr int kBodyTwips = 11906 - 2 * 1134;  // A4 less 2 cm margins

[[noreturn]] void failed() { throw std::runtime_error("无法生成Word文件"); }

// One XML part in memory.
class Xml {
public:
    // Members are initialised in declaration order, so buffer_ must stay declared before writer_,
    // which is built on it.
    Xml() : buffer_(xmlBufferCreate()), writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
        if (!writer_ || xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes") < 0) failed();
    }
    // The writer goes first because freeing it flushes into the buffer. After finish() writer_ is
    // null, so it is not freed twice.
    ~Xml() {
        if (writer_) xmlFreeTextWriter(writer_);
        if (buffer_) xmlBufferFree(buffer_);
    }
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;

    Xml& open(const char* name) { return check(xmlTextWriterStartElement(writer_, x(name))); }
    // Only valid right after open() or another attr(). Once text or a child element has been
    // written the start tag is closed, libxml2 reports an error and check() throws.
    Xml& attr(const char* name, const std::string& value) {
        return check(xmlTextWriterWriteAttribute(writer_, x(name), x(value.c_str())));
    }
    Xml& text(const std::string& value) { return check(xmlTextWriterWriteString(writer_, x(value.c_str()))); }
    // Ends the innermost open element, whichever it is, so each open() needs its own close() in
    // nesting order; empty() brings its own.
    Xml& close() { return check(xmlTextWriterEndElement(writer_)); }
    // An element with attributes and no content.
    Xml& empty(const char* name, std::initializer_list<std::pair<const char*, std::string>> attrs = {}) {
        open(name);
        for (const auto& [k, v] : attrs) attr(k, v);
        return close();
    }
    // Ends the document and frees the writer before reading the buffer, so nothing the writer
    // still holds is lost. The Xml takes no more content afterwards: with a null writer each
    // libxml2 call returns an error and check() throws.
    std::string finish() {
        check(xmlTextWriterEndDocument(writer_));
        xmlFreeTextWriter(writer_);
        writer_ = nullptr;
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                           static_cast<std::size_t>(xmlBufferLength(buffer_)));
    }

private:
    static const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
    // libxml2 returns the number of bytes written, where 0 is a normal result, or -1 on error.
    // Returning *this is what lets the calls be chained.
    Xml& check(int rc) {
        if (rc < 0) failed();
        return *this;
    }
    xmlBufferPtr buffer_;
    xmlTextWriterPtr writer_;
};

// A run of text; spaces are kept, since lines align by them.
void run(Xml& x, const std::string& text, bool bold = false) {
    x.open("w:r");
    // Run properties have to come before the text in a run.
    if (bold) x.open("w:rPr").empty("w:b").close();
    x.open("w:t").attr("xml:space", "preserve").text(text).close();
    x.close();
}

// The first close() below ends w:pPr, which must be the paragraph's first child, and the last one
// ends w:p. Empty text gives a paragraph without a run, which still takes up a line in the
// document.
void paragraph(Xml& x, const std::string& style, const std::string& text, bool pageBreakBefore = false) {
    x.open("w:p").open("w:pPr").empty("w:pStyle", {{"w:val", style}});
    if (pageBreakBefore) x.empty("w:pageBreakBefore");
    x.close();
    if (!text.empty()) run(x, text);
    x.close();
}

// A field is a sequence of runs: "begin", the instruction, "separate", the result shown until the
// field is updated, then "end". Callers must emit them in this order, and a missing "end" leaves
// the field open.
void fieldChar(Xml& x, const char* type) { x.open("w:r").empty("w:fldChar", {{"w:fldCharType", type}}).close(); }

void instruction(Xml& x, const std::string& code) {
    x.open("w:r").open("w:instrText").attr("xml:space", "preserve").text(code).close().close();
}

// Needs at least one row, as isTable() ensures. The first row's cell count sets the grid, which
// starts with equal columns: three columns get 9638 / 3 = 3212 twips each. Automatic widths then
// let Word fit them to their content.
void table(Xml& x, const std::vector<std::vector<std::string>>& rows) {
    std::size_t n = rows.front().size();
    x.open("w:tbl").open("w:tblPr").empty("w:tblStyle", {{"w:val", "BookTable"}});
    x.empty("w:tblW", {{"w:w", "0"}, {"w:type", "auto"}}).close();
    x.open("w:tblGrid");
    for (std::size_t c = 0; c < n; ++c)
        x.empty("w:gridCol", {{"w:w", std::to_string(kBodyTwips / static_cast<int>(n))}});
    x.close();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        x.open("w:tr");
        // The header row repeats on every page the table runs on to.
        if (r == 0) x.open("w:trPr").empty("w:tblHeader").close();
        for (const std::string& cell : rows[r]) {
            x.open("w:tc").open("w:tcPr").empty("w:tcW", {{"w:w", "0"}, {"w:type", "auto"}}).close();
            // A table cell must hold at least one paragraph, so an empty value still gets one,
            // only without a run.
            x.open("w:p").open("w:pPr").empty("w:pStyle", {{"w:val", "BookCell"}}).close();
            if (!cell.empty()) run(x, cell, r == 0);
            x.close().close();
        }
        x.close();
    }
    x.close();
}

// newPage is used up by the first paragraph written, so a section breaks the page once at most.
// titled adds the section's title as a Heading1, the style the contents field collects.
void section(Xml& x, const BookSection& s, bool titled, bool newPage) {
    if (titled) {
        paragraph(x, "Heading1", printableLine(s.title), newPage);
        newPage = false;
    }
    // True until the section's first line or table is out. That first line is styled as the title;
    // a section that opens with a table has no such line, and its later lines stay plain text.
    bool first = true;
    for (const BookBlock& b : bookBlocks(s.text)) {
        if (b.isTable()) {
            table(x, b.rows);
            first = false;
            continue;
        }
        bool blank = b.line.find_first_not_of(' ') == std::string::npos;
        if (blank) {
            // Blank lines ahead of the first content are dropped, later ones kept as empty
            // paragraphs.
            if (!first) paragraph(x, "BookText", "");
            continue;
        }
        paragraph(x, first ? "BookTitle" : "BookText", b.line, newPage);
        first = newPage = false;
    }
}

std::string documentPart(const std::vector<BookSection>& sections) {
    Xml x;
    x.open("w:document").attr("xmlns:w", kW).attr("xmlns:r", kR).open("w:body");
    // A single section gets neither a contents list nor a Heading1 title, and starts on the first
    // page.
    bool contents = sections.size() > 1;
    if (contents) {
        paragraph(x, "BookTitle", kContentsTitle);
        // A contents field Word fills with page numbers when it opens the
        // document (settings ask it to); until then it lists the titles.
        for (std::size_t i = 0; i < sections.size(); ++i) {
            x.open("w:p").open("w:pPr").empty("w:pStyle", {{"w:val", "BookText"}}).close();
            // The field opens in the first entry's paragraph and closes in the last one's, so the
            // whole list is its result and is replaced as one when Word updates it. With several
            // sections, i == 0 and the last index are different paragraphs.
            if (i == 0) {
                fieldChar(x, "begin");
                instruction(x, " TOC \\o \"1-1\" \\h \\z \\u ");
                fieldChar(x, "separate");
            }
            run(x, std::to_string(i + 1) + "  " + printableLine(sections[i].title));
            if (i + 1 == sections.size()) fieldChar(x, "end");
            x.close();
        }
    }
    for (std::size_t i = 0; i < sections.size(); ++i) section(x, sections[i], contents, contents || i > 0);
    // The section properties must be the last child of w:body. The two ids below are the ones
    // relationships() gives to the header and footer parts.
    x.open("w:sectPr");
    x.empty("w:headerReference", {{"w:type", "default"}, {"r:id", "rIdHeader"}});
    x.empty("w:footerReference", {{"w:type", "default"}, {"r:id", "rIdFooter"}});
    x.empty("w:pgSz", {{"w:w", "11906"}, {"w:h", "16838"}});
    x.empty("w:pgMar", {{"w:top", "1418"},
                        {"w:right", "1134"},
                        {"w:bottom", "1418"},
                        {"w:left", "1134"},
                        {"w:header", "567"},
                        {"w:footer", "567"},
                        {"w:gutter", "0"}});
    x.close();
    x.close().close();
    return x.finish();
}

std::string headerPart(const BookHeader& header) {
    Xml x;
    x.open("w:hdr").attr("xmlns:w", kW).attr("xmlns:r", kR);
    std::string text = headerText(header);
    // headerText always joins its two halves with one "\n". Word would not break a line at that
    // character within a run, so each half becomes a paragraph.
    std::size_t cut = text.find('\n');
    paragraph(x, "BookMargin", text.substr(0, cut));
    paragraph(x, "BookMargin", text.substr(cut + 1));
    x.close();
    return x.finish();
}

// "第 N 页 共 M 页" with N and M as Word's page fields.
std::string footerPart() {
    std::string sample = pageNumberText(1, 1);  // "第 1 页 共 1 页"
    // Cuts the label around its two numbers so that its wording stays in pageNumberText alone. In
    // UTF-8 bytes the "1"s are at 4 and 14, so the middle piece is 14 - 4 - 1 = 9 bytes, " 页 共 ".
    // A byte of a Chinese character can't be taken for "1", as those are all above 127.
    std::size_t one = sample.find('1'), two = sample.rfind('1');
    Xml x;
    x.open("w:ftr").attr("xmlns:w", kW).attr("xmlns:r", kR);
    x.open("w:p")
        .open("w:pPr")
        .empty("w:pStyle", {{"w:val", "BookMargin"}})
        .empty("w:jc", {{"w:val", "center"}})
        .close();
    auto field = [&](const char* code) {
        fieldChar(x, "begin");
        instruction(x, code);
        fieldChar(x, "separate");
        // Shown until Word works out the real number.
        run(x, "1");
        fieldChar(x, "end");
    };
    run(x, sample.substr(0, one));
    field(" PAGE ");
    run(x, sample.substr(one + 1, two - one - 1));
    field(" NUMPAGES ");
    run(x, sample.substr(two + 1));
    x.close().close();
    return x.finish();
}

// Sizes are in half points, so 20 is 10 pt and 17 is 8.5 pt. A null justify or a negative outline
// leaves that property out; outline counts from 0, so 0 is heading level 1.
void style(Xml& x, const char* type, const char* id, const char* name, const char* font, int halfPoints, bool bold,
           const char* justify, int outline = -1) {
    x.open("w:style").attr("w:type", type).attr("w:styleId", id);
    x.empty("w:name", {{"w:val", name}});
    x.empty("w:qFormat");
    x.open("w:pPr");
    if (justify) x.empty("w:jc", {{"w:val", justify}});
    x.empty("w:spacing", {{"w:before", "0"}, {"w:after", "0"}});
    if (outline >= 0) x.empty("w:outlineLvl", {{"w:val", std::to_string(outline)}});
    x.close();
    x.open("w:rPr");
    // Word picks the font slot by character, with Chinese text taking eastAsia, so all four are
    // set to keep one font throughout a line.
    x.empty("w:rFonts", {{"w:ascii", font}, {"w:hAnsi", font}, {"w:eastAsia", font}, {"w:cs", font}});
    if (bold) x.empty("w:b");
    x.empty("w:sz", {{"w:val", std::to_string(halfPoints)}});
    x.close();
    x.close();
}

std::string stylesPart() {
    Xml x;
    x.open("w:styles").attr("xmlns:w", kW);
    style(x, "paragraph", "Normal", "Normal", "Noto Sans CJK SC", 20, false, nullptr);
    // Monospaced, so formula continuation lines stay under what they continue.
    style(x, "paragraph", "BookText", "Book Text", "Noto Sans Mono CJK SC", 20, false, nullptr);
    style(x, "paragraph", "BookTitle", "Book Title", "Noto Sans CJK SC", 28, true, "center");
    // "heading 1" is the name of Word's built-in style, and outline 0 makes it level 1, so the
    // contents field finds the section titles.
    style(x, "paragraph", "Heading1", "heading 1", "Noto Sans CJK SC", 28, true, "center", 0);
    style(x, "paragraph", "BookCell", "Book Cell", "Noto Sans CJK SC", 18, false, nullptr);
    style(x, "paragraph", "BookMargin", "Book Margin", "Noto Sans CJK SC", 17, false, nullptr);
    x.open("w:style").attr("w:type", "table").attr("w:styleId", "BookTable");
    x.empty("w:name", {{"w:val", "Book Table"}});
    // Border sizes are in eighths of a point, so 4 is 0.5 pt; the cell margins of 60 twips are 3
    // pt. Both equal the rule and padding of the PDF tables.
    x.open("w:tblPr").open("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
        x.empty(side, {{"w:val", "single"}, {"w:sz", "4"}, {"w:space", "0"}, {"w:color", "000000"}});
    x.close();
    x.open("w:tblCellMar");
    x.empty("w:left", {{"w:w", "60"}, {"w:type", "dxa"}});
    x.empty("w:right", {{"w:w", "60"}, {"w:type", "dxa"}});
    x.close();
    x.close();
    x.close();
    x.close();
    return x.finish();
}

std::string settingsPart() {
    Xml x;
    x.open("w:settings").attr("xmlns:w", kW);
    x.empty("w:updateFields", {{"w:val", "true"}});
    x.close();
    return x.finish();
}

// Each part in the package needs a content type, by extension or by name. A new part under word/
// has to be added here, to the document's relationships and to the list in bookDocx.
std::string contentTypesPart() {
    Xml x;
    x.open("Types").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    x.empty("Default",
            {{"Extension", "rels"}, {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    x.empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    for (const auto& [part, type] :
         std::vector<std::pair<std::string, std::string>>{{"/word/document.xml", "document.main+xml"},
                                                          {"/word/styles.xml", "styles+xml"},
                                                          {"/word/settings.xml", "settings+xml"},
                                                          {"/word/header1.xml", "header+xml"},
                                                          {"/word/footer1.xml", "footer+xml"}})
        x.empty("Override", {{"PartName", part}, {"ContentType", wml + type}});
    x.close();
    return x.finish();
}

// Header and footer are named by the ids the section refers to.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& rels) {
    Xml x;
    x.open("Relationships").attr("xmlns", kPackageRels);
    int n = 0;
    for (const auto& [type, target] : rels) {
        ++n;
        // Ids need to be unique only within one relationships part. For the document this gives
        // rId1 for styles, rId2 for settings, then rIdHeader and rIdFooter; the type is also the
        // end of the relationship's URI, so it can't be renamed freely.
        std::string id = type == "header" ? "rIdHeader" : type == "footer" ? "rIdFooter" : "rId" + std::to_string(n);
        x.empty("Relationship", {{"Id", id}, {"Type", kDocRel + type}, {"Target", target}});
    }
    x.close();
    return x.finish();
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive takes the return value as the number of bytes consumed, so returning n reports the
// whole block as written.
la_ssize_t appendBytes(archive*, void* out, const void* data, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
    return static_cast<la_ssize_t>(n);
}

std::string zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    // Declared before the archive so that it outlives it: if a step below throws, freeing the
    // archive may still write into this string through appendBytes.
    std::string out;
    std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
    // One byte in the last block turns off libarchive's padding, which would otherwise add zeros
    // after the end of the zip.
    if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:compression=deflate") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, appendBytes, nullptr) != ARCHIVE_OK)
        failed();
    for (const auto& [name, bytes] : parts) {
        std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_mtime(e.get(), 315532800, 0);  // 1980: zip's earliest time, and a stable file
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
            failed();
    }
    // Closing writes the zip's central directory, without which the file can't be opened, so it
    // has to succeed before out is returned.
    if (archive_write_close(a.get()) != ARCHIVE_OK) failed();
    return out;
}

}  // namespace

// Targets are relative to the folder of the part they belong to: "word/document.xml" from the
// package root, but "styles.xml" from within word/. All parts are built in memory before zipping
// begins, so a failure in one of them yields no partial package.
std::string bookDocx(const BookHeader& header, const std::vector<BookSection>& sections) {
    return zip({
        {"[Content_Types].xml", contentTypesPart()},
        {"_rels/.rels", relationships({{"officeDocument", "word/document.xml"}})},
        {"word/_rels/document.xml.rels", relationships({{"styles", "styles.xml"},
                                                        {"settings", "settings.xml"},
                                                        {"header", "header1.xml"},
                                                        {"footer", "footer1.xml"}})},
        {"word/document.xml", documentPart(sections)},
        {"word/styles.xml", stylesPart()},
        {"word/settings.xml", settingsPart()},
        {"word/header1.xml", headerPart(header)},
        {"word/footer1.xml", footerPart()},
    });
}

}  // namespace aq
