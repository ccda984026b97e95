/*
 * Reads and writes the report stream: a version byte and then the pages part, which holds the
 * printer header, page records (tag 255), object records (tags up to 10, each with the absolute
 * offset of its end) and the dictionary (tag 254). Templates put a description and an optional
 * bitmap before the pages part, and the form wrapper puts a version and a length before the whole
 * stream. Each load fills a fresh TfrReport through TfrTemplateReader and moves its content over
 * with TakeContent only after the read succeeded, so a damaged stream leaves the report as it was.
 * Printer choices go through the session's TfrPrinter, and preparing, showing and designing go
 * through hooks installed in the session.
 */
#include "report/engine/Report.h"
#include "report/engine/Session.h"

#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/File.h"
#include "report/engine/Printer.h"
#include "report/engine/StreamIO.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_set>

namespace vantaro {


namespace {

constexpr const char* kBadFormat = "不支持的FRF格式";
constexpr const char* kEndsEarly = "报表文件不完整：文件在数据字典之前就结束了";

// A separate type, so that LoadFromStream and LoadTemplate pass on the message about a cut stream
// instead of the generic format error.
class TruncatedStreamError : public StreamError {
public:
    using StreamError::StreamError;
};

// Upper-cases byte by byte; names and class names are compared in this form, so comparisons ignore
// case only for single-byte letters.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw Error("无法打开文件: " + fileName);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// ---- report ----

TfrReport::TfrReport() : Pages(this) {}
TfrReport::~TfrReport() = default;

void TfrReport::Clear() {
    Pages.Clear();
    Dictionary.Clear();
    DoublePass = false;
}

TfrView* TfrReport::FindObject(const std::string& name) const {
    for (const auto& page : Pages)
        if (TfrView* v = page->FindObject(name)) return v;
    return nullptr;
}

void TfrReport::SelectPrinter(const std::string& name) {
    // The name is looked up only when UseDefaultPrinter is off. PrinterName is stored even for a
    // printer this machine does not list, so saving the template still names it. A SetPrinterIndex
    // failure propagates before the name is stored.
    TfrPrinter& printer = ReportSession(this).Printer;
    for (std::size_t i = 0; i < printer.Printers.size(); ++i)
        if (printer.Printers[i] == name && !UseDefaultPrinter) {
            printer.SetPrinterIndex(static_cast<int>(i));
            break;
        }
    PrinterName = name;
}

bool TfrReport::ChangePrinter(int oldIndex, int newIndex) {
    TfrPrinter& printer = ReportSession(this).Printer;
    auto reapply = [&] {
        // A code of -1 matches no page's paper, so every page's ChangePaper works against the new
        // printer and none is taken as already in place. A stored bin of 0xFFFF is passed as -1,
        // the default source.
        printer.PaperSize = -1;
        for (const auto& page : Pages)
            page->ChangePaper(page->Size, page->PaperWidth, page->PaperHeight, page->Orientation,
                              page->Bin == 0xFFFF ? -1 : page->Bin);
    };
    try {
        printer.SetPrinterIndex(newIndex);
        PrinterName = printer.Printers[newIndex];
        reapply();
        return true;
    } catch (const Error&) {
        // The caller reports "所选打印机错误"; the old printer and the pages' paper are back in place.
        try {
            printer.SetPrinterIndex(oldIndex);
            PrinterName = printer.Printers.at(oldIndex);
            reapply();
        } catch (const Error&) {
        }
        return false;
    }
}

// The reader of the pages part: fills a fresh report, so a failure leaves the target untouched.
class TfrTemplateReader {
public:
    TfrTemplateReader(TfrReport& report, FrReader& r, int version) : report_(report), r_(r), v_(version) {}

    void Run() {
        report_.Clear();
        report_.UseDefaultPrinter = r_.Bool16();
        report_.DoublePass = r_.Bool16();
        std::string printer = r_.String(v_);
        // The writer puts the byte 0x01 for the virtual printer, because platform printer names
        // can differ between machines.
        report_.SelectPrinter(printer == "\x01" ? kVirtualPrinterName : printer);
        bool dictionary = false, addIn = false;
        while (!r_.AtEnd()) {
            int tag = r_.U8();
            // Tags 255 and 254 may appear in any order, and objects may be mixed with them; tag
            // 253 stops reading without checking the rest.
            if (tag == 255) ReadPage();
            else if (tag == 254) { ReadDictionary(); dictionary = true; }
            else if (tag == 253) { addIn = true; break; }
            else if (tag <= 10) ReadObject(tag);
            else throw StreamError(kBadFormat);
        }
        // The current writer always ends with the dictionary: a stream of its version that stops
        // before it was cut short at a record's boundary, and would load as a smaller report.
        // Older versions may end after their objects.
        if (v_ >= kStreamVersion && !dictionary && !addIn) throw TruncatedStreamError(kEndsEarly);
        // AfterLoad runs only once every page and object of the stream exists.
        for (const auto& page : report_.Pages)
            for (const auto& o : page->Objects) o->AfterLoad();
    }

    std::vector<std::string> Missing;

private:
    void ReadDictionary() {
        // The dictionary reads with its own BinaryReader over the same data, and the position it
        // reaches is handed back to r_.
        BinaryReader br(r_.Data());
        br.Seek(r_.Position());
        report_.Dictionary.LoadFromStream(br, v_);
        r_.Seek(br.Position());
    }

    void ReadPage() {
        TfrPage& page = report_.Pages.Add();
        std::int32_t first = r_.I32();
        // A first value of -1 marks the layout the current writer produces, with the size
        // following it and a script at the end; otherwise the value itself is the paper size.
        bool marker = first == -1;
        int size = marker ? r_.I32() : first;
        int width = r_.Extent();  // tenths of a millimetre
        int height = r_.Extent();
        page.Margins.left = r_.Extent();
        page.Margins.top = r_.Extent();
        page.Margins.right = r_.Extent();
        page.Margins.bottom = r_.Extent();
        int orientation = r_.U8() ? poLandscape : poPortrait;
        if (v_ < 23) r_.Skip(6);
        // Streams up to version 23 carry no paper source, so their pages use the default.
        int bin = v_ > 23 ? r_.I32() : -1;
        page.PrintToPrevPage = r_.Bool16();
        page.UseMargins = r_.Bool16();
        page.ColumnCount = r_.Extent();
        page.ColumnGap = r_.Extent();
        if (v_ >= 24) {
            page.PageType = r_.U8();
            page.Name = r_.NewString();
            int bs = r_.U8();
            // Stored 0 and 1 become bsDialog and bsSizeable, and any other value is kept as it is.
            page.BorderStyle = static_cast<std::uint8_t>(bs == 0 ? bsDialog : bs == 1 ? bsSizeable : bs);
            page.Caption = r_.NewString();
            page.DialogColor = r_.U32();
            page.DialogLeft = r_.Extent();
            page.DialogTop = r_.Extent();
            page.DialogWidth = r_.Extent();
            page.DialogHeight = r_.Extent();
            // Only a stored 0 means the designed position; any other value centres the dialog.
            page.Position = r_.U8() == 0 ? poDesigned : poScreenCenter;
            if (marker) page.Script = r_.StringList(v_);
        } else {
            // Pages without a stored name get Page1, Page2 and so on, in reading order.
            page.Name = NextName("Page", pageNames_, nextPage_);
        }
        // The paper is applied last, once size, orientation and bin are all known.
        page.ChangePaper(size, width, height, orientation, bin);
    }

    void ReadObject(int type) {
        std::string className;
        std::size_t end = 0;
        bool haveEnd = false;
        int pageIndex = -1;
        auto readFrame = [&] {
            pageIndex = r_.U8();
            if (v_ > 23) {
                std::int32_t e = r_.I32();
                // The end must lie between the current position and the stream's size; the writer
                // stores it as an absolute position.
                if (e < 0 || static_cast<std::size_t>(e) > r_.Size() || static_cast<std::size_t>(e) < r_.Position())
                    throw StreamError(kBadFormat);
                end = static_cast<std::size_t>(e);
                haveEnd = true;
            }
        };
        if (type == gtAddIn) className = r_.String(v_);
        std::string upper = Upper(className);
        // A framed memo is read as a plain memo, and the 8 bytes that follow its body are skipped.
        bool framedMemo = upper == "TFRFRAMEDMEMOVIEW";
        if (upper == "TFRBDELOOKUPCONTROL" || upper == "TFRIBXLOOKUPCONTROL") className = "TfrDBLookupControl";
        std::unique_ptr<TfrView> view;
        try {
            view = framedMemo ? frCreateObject(gtMemo) : frCreateObject(type, className);
        } catch (const ClassNotFoundError& e) {
            // The class name is reported and the record is skipped through its end offset when the
            // stream has one.
            Missing.push_back(e.ClassName);
            readFrame();
            if (haveEnd) r_.Seek(end);
            return;
        }
        readFrame();
        // Objects refer to pages already read, so a stream must list a page before the objects on
        // it.
        if (pageIndex >= static_cast<int>(report_.Pages.Count())) throw StreamError(kBadFormat);
        TfrPage& page = report_.Pages[static_cast<std::size_t>(pageIndex)];
        TfrView* v = page.Add(std::move(view));
        // Streams before version 23 carry no names: every object gets a generated one, also an object
        // whose body turned out damaged and stays as far as it was read.
        const bool namesStored = v_ > 23 || v_ == 23;
        try {
            v->LoadFromStream(r_, v_);
            if (framedMemo) r_.Skip(8);
        } catch (const Error&) {
            if (!namesStored) v->Name = NextName(v->NamePrefix, objectNames_, nextObject_.try_emplace(Upper(v->NamePrefix), 1).first->second);
            // A damaged body costs this object only: newer streams resume at the record's end.
            if (haveEnd) r_.Seek(end);
            return;
        }
        if (!namesStored) v->Name = NextName(v->NamePrefix, objectNames_, nextObject_.try_emplace(Upper(v->NamePrefix), 1).first->second);
        v->SetProperty("Name", v->Name);
        // Names that were read are registered as well, so generated names never repeat one of
        // them.
        objectNames_.insert(Upper(v->Name));
        if (haveEnd) r_.Seek(end);
    }

    // The first free prefix + n (n up to 10000) as CreateUniqueName chooses it. Names only ever get
    // taken while a stream is read, so the search resumes where it stopped: a stream with many
    // unnamed objects loads in linear time.
    static std::string NextName(const std::string& prefix, std::unordered_set<std::string>& used, int& next) {
        // Each prefix has its own counter in nextObject_. With PAGE1 and PAGE2 taken and next at
        // 1, the loop returns Page3 and leaves next at 3; the following call finds PAGE3 taken and
        // returns Page4. Past 10000 the name is empty.
        std::string upper = Upper(prefix);
        for (; next <= 10000; ++next) {
            std::string n = std::to_string(next);
            if (!used.count(upper + n)) {
                used.insert(upper + n);
                return prefix + n;
            }
        }
        return {};
    }

    TfrReport& report_;
    FrReader& r_;
    int v_;
    std::unordered_set<std::string> pageNames_, objectNames_;
    int nextPage_ = 1;
    std::map<std::string, int> nextObject_;
};

// An empty result means every class was found; otherwise the names are joined with carriage
// returns into the message the caller raises.
std::string TfrReport::ReadPagesPart(FrReader& r, int version) {
    TfrTemplateReader reader(*this, r, version);
    reader.Run();
    if (reader.Missing.empty()) return {};
    std::string text = "Report contains the following non-plugged components:\r";
    for (const auto& n : reader.Missing) text += n + "\r";
    text += "You must include these components into your project.";
    return text;
}

void TfrReport::LoadFromStream(std::string_view data) {
    // Empty data loads nothing and leaves the report unchanged.
    if (data.empty()) return;
    FrReader r(data);
    int version = r.U8();
    // A first byte up to 20 means the stream has no version byte: it belongs to the header, so
    // reading starts again at offset 0 as version 21.
    if (version <= 20) {
        version = 21;
        r.Seek(0);
    }
    if (version > kStreamVersion) throw Error(kBadFormat);
    TfrReport loaded;
    std::string missing;
    try {
        missing = loaded.ReadPagesPart(r, version);
    } catch (const TruncatedStreamError& e) {
        throw Error(e.what());
    } catch (const std::exception&) {
        throw Error(kBadFormat);
    }
    // A report with missing components still takes what was read before the error is raised.
    TakeContent(loaded);
    if (!missing.empty()) throw Error(missing);
}

void TfrReport::TakeContent(TfrReport& loaded) {
    Pages.Swap(loaded.Pages);
    // The dictionary's lists are copied rather than swapped, and its cache is cleared because it
    // was built from the old lists.
    Dictionary.VarList.Assign(loaded.Dictionary.VarList);
    Dictionary.AliasList.Assign(loaded.Dictionary.AliasList);
    Dictionary.BandSourceList.Assign(loaded.Dictionary.BandSourceList);
    Dictionary.ClearCache();
    UseDefaultPrinter = loaded.UseDefaultPrinter;
    DoublePass = loaded.DoublePass;
    PrinterName = loaded.PrinterName;
}

void TfrReport::WritePagesPart(FrWriter& w) const {
    const TfrPrinter& printer = ReportSession(this).Printer;
    // The page index of each object is written as one byte, so only pages 0 to 255 can be referred
    // to.
    if (Pages.Count() > 256) throw Error("报表页数过多");
    w.Bool16(UseDefaultPrinter);
    w.Bool16(DoublePass);
    w.String(printer.IsVirtual() ? std::string("\x01") : printer.Printers[printer.PrinterIndex]);
    for (const auto& page : Pages) {
        w.U8(255);
        // The -1 marker and the fields of the newest layout are always written, so a saved stream
        // is read back as the current version.
        w.I32(-1);
        w.I32(page->Size);
        w.I32(page->PaperWidth);
        w.I32(page->PaperHeight);
        w.I32(page->Margins.left);
        w.I32(page->Margins.top);
        w.I32(page->Margins.right);
        w.I32(page->Margins.bottom);
        w.U8(page->Orientation);
        w.I32(page->Bin);
        w.Bool16(page->PrintToPrevPage);
        w.Bool16(page->UseMargins);
        w.I32(page->ColumnCount);
        w.I32(page->ColumnGap);
        w.U8(page->PageType);
        w.String(page->Name);
        w.U8(page->BorderStyle);
        w.String(page->Caption);
        w.U32(page->DialogColor);
        w.I32(page->DialogLeft);
        w.I32(page->DialogTop);
        w.I32(page->DialogWidth);
        w.I32(page->DialogHeight);
        w.U8(page->Position == poDesigned ? poDesigned : poScreenCenter);
        w.StringList(page->Script);
    }
    for (std::size_t i = 0; i < Pages.Count(); ++i) {
        for (const auto& o : Pages[i].Objects) {
            w.U8(o->TypeCode);
            if (o->TypeCode == gtAddIn) w.String(o->ClassName());
            w.U8(static_cast<std::uint8_t>(i));
            std::size_t at = w.Position();
            // A placeholder for the end offset, patched with the absolute position after the body;
            // readers skip damaged or unknown objects with it.
            w.I32(0);
            std::uint8_t mode = o->WriteMode;
            // The object is saved with WriteMode 0, and its own mode is restored afterwards.
            o->WriteMode = 0;
            o->SaveToStream(w);
            o->WriteMode = mode;
            w.PatchI32(at, static_cast<std::int32_t>(w.Position()));
        }
    }
    w.U8(254);
    BinaryWriter dict;
    Dictionary.SaveToStream(dict);
    w.Bytes(dict.Data());
}

std::string TfrReport::SaveToStream() const {
    FrWriter w;
    w.U8(kStreamVersion);
    WritePagesPart(w);
    return w.Data();
}

bool TfrReport::LoadFromFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status, so a link that leads nowhere counts as existing and is refused below rather
    // than reported as absent.
    const fs::file_status link = fs::symlink_status(fileName, ec);
    if (!fs::exists(link)) return false;
    // Something stands under the template's name that is not a template: a folder, a pipe, a device,
    // a link that leads nowhere or in a circle. Passing over it would print another report silently.
    if (!fs::is_regular_file(fs::status(fileName, ec)))
        throw Error("报表模板“" + fileName + "”不是普通文件（目录、管道、设备或无法解析的符号链接），无法读取");
    try {
        const std::string data = ReadWholeFile(fileName);
        // An empty stream loads nothing (the design kept during preparation may be empty); an
        // empty file is a template that was never written or was cut off.
        if (data.empty()) throw Error("报表模板是空文件");
        LoadFromStream(data);
    } catch (const Error& e) {
        // The operator learns which file it is.
        throw Error(std::string(e.what()) + "（文件“" + fileName + "”）");
    }
    // The name is kept only after a successful load.
    FileName = fileName;
    return true;
}

void TfrReport::SaveToFile(const std::string& fileName) const { WriteFileAtomic(fileName, SaveToStream()); }

void TfrReport::SaveTemplate(const std::string& fileName, const std::vector<std::string>& description,
                             const TfrPicture* bitmap) const {
    FrWriter w;
    w.StringList(description);
    // The offset of the pages part, patched once the optional picture is written; LoadTemplate
    // jumps to it.
    std::size_t at = w.Position();
    w.I32(0);
    // Only a non-empty bitmap is stored; any other picture is written as flag 0.
    bool withPicture = bitmap && bitmap->Kind() == TfrGraphicKind::Bitmap && !bitmap->IsEmpty();
    w.U8(withPicture ? 1 : 0);
    if (withPicture) w.Bytes(bitmap->Data());
    w.PatchI32(at, static_cast<std::int32_t>(w.Position()));
    WritePagesPart(w);
    WriteFileAtomic(fileName, w.Data());
}

void TfrReport::LoadTemplate(const std::string& fileName, std::vector<std::string>* description, TfrPicture* bitmap) {
    std::string data = ReadWholeFile(fileName);
    TfrReport loaded;
    std::vector<std::string> desc;
    std::string picture;
    std::string missing;
    try {
        FrReader r(data);
        // Templates have no version byte: the description and the pages part are always read as
        // the current version.
        desc = r.StringList(24);
        std::int32_t pos = r.I32();
        int flag = r.U8();
        if (pos < 0 || static_cast<std::size_t>(pos) < r.Position() || static_cast<std::size_t>(pos) > r.Size())
            throw StreamError(kBadFormat);
        // The picture is the bytes between the flag and the pages part.
        if (flag == 1) picture = std::string(r.Bytes(static_cast<std::size_t>(pos) - r.Position()));
        r.Seek(static_cast<std::size_t>(pos));
        missing = loaded.ReadPagesPart(r, kStreamVersion);
    } catch (const TruncatedStreamError& e) {
        throw Error(std::string(e.what()) + "（文件“" + fileName + "”）");
    } catch (const std::exception&) {
        throw Error(std::string(kBadFormat) + "（文件“" + fileName + "”）");
    }
    TakeContent(loaded);
    // The description and the bitmap are changed only after the whole template was read; a
    // template without a picture clears the bitmap.
    if (description) *description = std::move(desc);
    if (bitmap) {
        if (picture.empty()) bitmap->Clear();
        else bitmap->SetData(TfrGraphicKind::Bitmap, std::move(picture));
    }
    if (!missing.empty()) throw Error(missing);
}

std::string TfrReport::WriteReportForm() const {
    FrWriter w;
    // The version is always written, but the stream only when StoreInDFM is set; a form of four
    // bytes loads nothing.
    w.I32(kStreamVersion);
    if (StoreInDFM) {
        std::string stream = SaveToStream();
        w.I32(static_cast<std::int32_t>(stream.size()));
        w.Bytes(stream);
    }
    return w.Data();
}

void TfrReport::ReadReportForm(std::string_view data) {
    FrReader r(data);
    try {
        // The stored version is read but not checked; LoadFromStream reads the version of the
        // inner stream.
        r.I32();
        if (r.AtEnd()) return;
        std::int32_t n = r.I32();
        if (n < 0) throw StreamError(kBadFormat);
        std::string_view stream = r.Bytes(static_cast<std::size_t>(n));
        LoadFromStream(stream);
    } catch (const StreamError&) {
        throw Error(kBadFormat);
    }
}

namespace {
// A hook the program installs at start-up is missing: a wiring fault of the program, named as such.
[[noreturn]] void HookMissing(const char* what) { throw Error(std::string("报表引擎没有安装 ") + what); }
} // namespace

bool TfrReport::PrepareReport() {
    // A copy: preparing may replace the hooks of the session it runs in.
    const auto prepare = ReportSession(this).Hooks.Prepare;
    if (!prepare) HookMissing("PrepareReport");
    return prepare(*this);
}

void TfrReport::ShowReport() {
    if (!PrepareReport()) return;
    ShowPreparedReport();
}

void TfrReport::ShowPreparedReport() {
    const auto show = ReportSession(this).Hooks.ShowPrepared;
    if (!show) HookMissing("ShowPreparedReport");
    show(*this);
}

void TfrReport::LoadPreparedReport(const std::string& fileName) { EMFPages.LoadFromFile(fileName); }
void TfrReport::SavePreparedReport(const std::string& fileName) { EMFPages.SaveToFile(fileName); }

int TfrReport::DesignReport() {
    // The stored printer name is selected again before design, and an empty report gets one page
    // to design on; without a design hook the call counts as cancelled.
    SelectPrinter(PrinterName);
    if (Pages.Count() == 0) Pages.Add();
    const auto design = ReportSession(this).Hooks.Design;
    if (!design) return mrCancel;
    return design(*this);
}

} // namespace vantaro
