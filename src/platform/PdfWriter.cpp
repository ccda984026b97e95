// The PDF canvas's file: numbered objects written to the sink as they are made, one content stream
// and page object per page, and at the end the shared resources, the page tree and the cross-reference table.
#include "base/Error.h"
#include "platform/PdfCanvasDetail.h"

#include <libdeflate.h>

#include <cstdio>

namespace vantaro {

using namespace pdf;

// scale_ turns drawing units into PDF points, 72 to the inch: at 96 units per inch it is 0.75.
PdfCanvas::PdfCanvas(Sink sink, double unitsPerInch) : sink_(std::move(sink)), scale_(72.0 / unitsPerInch) {
    InitFontconfig();
    offsets_.assign(4, 0);  // 1 catalog, 2 page tree, 3 shared resources
    Out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfCanvas::~PdfCanvas() = default;

// Numbers follow on from the reserved objects; the offset stays 0 until BeginObject records where
// the object starts.
int PdfCanvas::NewObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

// written_ counts every byte handed to Out, buffered or not, so it is the file offset used for
// object positions and startxref; the buffer goes to the sink once it reaches 262144 bytes.
void PdfCanvas::Out(std::string_view s) {
    out_.append(s);
    written_ += s.size();
    if (out_.size() >= (1u << 18)) {
        sink_(out_);
        out_.clear();
    }
}

void PdfCanvas::BeginObject(int number) {
    // The offset is taken before the "N 0 obj" header, so the cross-reference entry points at the
    // object's first byte.
    offsets_[static_cast<std::size_t>(number)] = written_;
    std::string s;
    Num(s, number);
    s += " 0 obj\n";
    Out(s);
}

void PdfCanvas::Compressor::Deleter::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

std::string_view PdfCanvas::Compressor::Compress(std::string_view data) {
    // One compressor for the document: making one allocates and clears its tables.
    if (!state) {
        // Level 1 is libdeflate's fastest compression level.
        state.reset(libdeflate_alloc_compressor(1));
        if (!state) throw Error("内存不足");
    }
    out.resize(libdeflate_zlib_compress_bound(state.get(), data.size()));
    out.resize(libdeflate_zlib_compress(state.get(), data.data(), data.size(), out.data(), out.size()));
    // The view points into out and holds only until the next Compress call.
    return out;
}

void PdfCanvas::WriteStream(int number, std::string_view data, const std::string& extraDict, bool compress) {
    // /Length is the size of the written body, so after compression it is the compressed size;
    // extraDict goes inside the dictionary, after the filter.
    std::string_view body = compress ? compressor_.Compress(data) : data;
    BeginObject(number);
    std::string head = "<< /Length ";
    Num(head, static_cast<long long>(body.size()));
    if (compress) head += " /Filter /FlateDecode";
    head += extraDict;
    head += " >>\nstream\n";
    Out(head);
    Out(body);
    Out("\nendstream\nendobj\n");
}
// Pages.

void PdfCanvas::BeginPage(int width, int height) {
    if (inPage_) EndPage();
    inPage_ = true;
    pageHeight_ = height;
    // Whole points, as other writers give paper sizes; the drawing keeps its top-left corner.
    pageWidthPt_ = std::round(width * scale_);
    pageHeightPt_ = std::round(height * scale_);
    content_.clear();
    rules_.clear();
    inText_ = false;
    pdf_ = PdfState{};
    pdfStack_.clear();
    clipDepth_ = 0;
    stack_.clear();
    state_ = State{};
    SetFont(state_.font);
    // Drawing units with y downwards from the top-left corner.
    Num(content_, scale_);
    content_ += " 0 0 ";
    Num(content_, -scale_);
    content_ += " 0 ";
    Num(content_, pageHeightPt_);
    content_ += " cm\n";
}

void PdfCanvas::EndPage() {
    if (!inPage_) return;
    EndText();
    FlushRules();
    // Closes every save still open, so the stream's q and Q pairs balance.
    while (!pdfStack_.empty()) {
        content_ += "Q\n";
        pdfStack_.pop_back();
    }
    // The content stream gets its number before the page object, which refers to it.
    const int contents = NewObject();
    WriteStream(contents, content_, "");
    const int page = NewObject();
    BeginObject(page);
    // Objects 2 and 3 are the reserved page tree and shared resources, written only in Finish.
    std::string s = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    Num(s, pageWidthPt_);
    s += ' ';
    Num(s, pageHeightPt_);
    s += "] /Resources 3 0 R /Contents ";
    Num(s, contents);
    s += " 0 R >>\nendobj\n";
    Out(s);
    pageObjects_.push_back(page);
    content_.clear();
    rules_.clear();
    inPage_ = false;
}
void PdfCanvas::Finish() {
    if (finished_) return;
    if (inPage_) EndPage();
    finished_ = true;
    // Only faces given an object number are written and listed as resources.
    for (Face* f : faceOrder_)
        if (f->object) WriteFont(*f);
    std::string s;
    BeginObject(3);
    s = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
    for (Face* f : faceOrder_) {
        if (!f->object) continue;
        s += ' ' + f->resource + ' ';
        Num(s, f->object);
        s += " 0 R";
    }
    s += " >> /XObject <<";
    for (const auto& [name, obj] : images_) {
        s += " /" + name + ' ';
        Num(s, obj);
        s += " 0 R";
    }
    s += " >> >>\nendobj\n";
    Out(s);
    BeginObject(2);
    s = "<< /Type /Pages /Count ";
    Num(s, static_cast<long long>(pageObjects_.size()));
    s += " /Kids [";
    Out(s);
    s.clear();
    for (int p : pageObjects_) {
        Num(s, p);
        s += " 0 R ";
        // The growing string is written in chunks, so a document with many pages never builds the
        // whole list at once.
        if (s.size() > 65536) {
            Out(s);
            s.clear();
        }
    }
    s += "] >>\nendobj\n";
    Out(s);
    BeginObject(1);
    Out("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    const int info = NewObject();
    BeginObject(info);
    Out("<< /Creator (Vantaro) /Producer (Vantaro) >>\nendobj\n");
    // startxref must give the table's own offset, taken before it is written.
    const std::uint64_t xref = written_;
    s = "xref\n0 ";
    Num(s, static_cast<long long>(offsets_.size()));
    // Entry 0 heads the free list; the others follow in object-number order.
    s += "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
        // Each entry is exactly 20 bytes: a ten-digit offset, generation 00000, "n", a space and a
        // newline.
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
        s += line;
        if (s.size() > 65536) {
            Out(s);
            s.clear();
        }
    }
    s += "trailer\n<< /Size ";
    Num(s, static_cast<long long>(offsets_.size()));
    s += " /Root 1 0 R /Info ";
    Num(s, info);
    s += " 0 R >>\nstartxref\n";
    Num(s, static_cast<long long>(xref));
    s += "\n%%EOF\n";
    Out(s);
    // Sends what is still buffered, since Out passes it on only at the buffer limit.
    if (!out_.empty()) sink_(out_);
    out_.clear();
}
} // namespace vantaro
