/*
 * Records a print job page by page into Metafiles, on a sheet measured at 96 logical pixels per
 * inch. BeginDoc starts the first page. Each NewPage either hands the finished page to OnPageDone,
 * or keeps it and packs pages older than kLivePages into a scratch file. EndDoc closes the job.
 * Page and DrawPage bring packed pages back through a small cache of recently unpacked ones. Text
 * is measured on a private image canvas, and every page is created with that canvas.
 */
#include "gridprint/PrinterPreview.h"

#include "base/File.h"
#include "platform/qt/QtCanvas.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace vantaro {

namespace {
// The unprintable border of the default sheet: 130 and 150 dots at 600 per inch.
constexpr double kOffsetXInch = 130.0 / 600.0;
constexpr double kOffsetYInch = 150.0 / 600.0;
// Converts tenths of a millimetre to pixels at 96 per inch: A4's 2100 by 2970 gives 794 by 1123.
int Px(int tenthMm) { return static_cast<int>(std::lround(tenthMm / 254.0 * 96.0)); }
} // namespace

// Text is measured on an image at the logical resolution, so layout matches what pages replay onto.
struct TPrinterPreview::MeasureDevice {
    QImage image{8, 8, QImage::Format_ARGB32};
    MeasureDevice() {
        // 3780 dots per metre is about 96 per inch, the resolution that Px and the page sizes
        // assume.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
};

TPrinterPreview::TPrinterPreview() : device_(std::make_unique<MeasureDevice>()) {
    measure_ = std::make_unique<QtCanvas>(&device_->image);
}

// The pages go before the measuring canvas they were created with, and that canvas goes before the
// image it draws on. Plain member destruction would free the image first and the pages last.
TPrinterPreview::~TPrinterPreview() {
    pages_.clear();
    unpacked_.clear();
    measure_.reset();
}

void TPrinterPreview::SetPaper(int widthTenthMm, int heightTenthMm, int orientation) {
    // A non-positive size keeps the previous paper, and any orientation other than 1 means
    // portrait.
    if (widthTenthMm > 0 && heightTenthMm > 0) {
        paperWidth_ = widthTenthMm;
        paperHeight_ = heightTenthMm;
    }
    orientation_ = orientation == 1 ? 1 : 0;
}

int TPrinterPreview::FullPageWidth() const { return Px(orientation_ ? paperHeight_ : paperWidth_); }
int TPrinterPreview::FullPageHeight() const { return Px(orientation_ ? paperWidth_ : paperHeight_); }
int TPrinterPreview::OffsetX() const { return static_cast<int>(std::lround(kOffsetXInch * 96)); }
int TPrinterPreview::OffsetY() const { return static_cast<int>(std::lround(kOffsetYInch * 96)); }
// For portrait A4 this gives 794 - 2*21 = 752 wide and 1123 - 2*24 = 1075 high.
int TPrinterPreview::PageWidth() const { return FullPageWidth() - 2 * OffsetX(); }
int TPrinterPreview::PageHeight() const { return FullPageHeight() - 2 * OffsetY(); }

vantaro::Canvas& TPrinterPreview::Canvas() {
    // Before the first BeginDoc there is no page, so text is measured on the private canvas. After
    // EndDoc the last page stays current.
    if (pages_.empty()) return *measure_;
    return *pages_.back().page;
}

void TPrinterPreview::Changed() {
    if (OnPrinterPreviewChanged) OnPrinterPreviewChanged();
}

void TPrinterPreview::BeginDoc() {
    pages_.clear();
    unpacked_.clear();
    scratch_.reset();
    pages_.push_back({std::make_unique<Metafile>(measure_.get())});
    pageNumber_ = 1;
    aborted_ = false;
    printing_ = true;
    Changed();
}

void TPrinterPreview::HandOver() {
    if (!OnPageDone || pages_.empty()) return;
    // The slot keeps an empty page, so PageCount and page indices still cover handed-over pages.
    std::unique_ptr<Metafile> done = std::move(pages_.back().page);
    pages_.back().page = std::make_unique<Metafile>(measure_.get());
    OnPageDone(std::move(done));
}

void TPrinterPreview::PackOld() {
    // With a page handler nothing is kept, so there is nothing to pack. When the 66th page is
    // pushed, the page at index 1 is packed (66 - 1 - 64). At most one page is packed per NewPage.
    if (OnPageDone || pages_.size() <= kLivePages) return;
    Slot& old = pages_[pages_.size() - 1 - kLivePages];
    if (!old.page) return;
    if (!scratch_) scratch_ = std::make_unique<TScratchFile>();
    const std::string packed = old.page->Pack();
    old.at = scratch_->Append(packed);
    old.size = packed.size();
    old.page.reset();
}

const Metafile& TPrinterPreview::Page(int index) const {
    // at() throws std::out_of_range for an index outside the recorded pages.
    const Slot& slot = pages_.at(static_cast<std::size_t>(index));
    if (slot.page) return *slot.page;
    for (std::size_t i = 0; i < unpacked_.size(); ++i) {
        if (unpacked_[i].first != index) continue;
        // Moves the hit to the front and shifts the entries before it back by one, so the list
        // stays ordered by last use.
        std::rotate(unpacked_.begin(), unpacked_.begin() + static_cast<std::ptrdiff_t>(i),
                    unpacked_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return *unpacked_.front().second;
    }
    auto page = std::make_unique<Metafile>(measure_.get());
    page->Unpack(scratch_->Read(slot.at, slot.size));
    // The cache holds four unpacked pages; the one asked for least recently is dropped.
    if (unpacked_.size() == 4) unpacked_.pop_back();
    unpacked_.insert(unpacked_.begin(), {index, std::move(page)});
    return *unpacked_.front().second;
}

void TPrinterPreview::NewPage() {
    // The page is handed over before the push, so what goes out is the page just finished and not
    // the new blank one.
    HandOver();
    pages_.push_back({std::make_unique<Metafile>(measure_.get())});
    PackOld();
    ++pageNumber_;
    if (OnOpenPreviewer) OnOpenPreviewer();
    Changed();
}

void TPrinterPreview::EndDoc() {
    // An aborted job's last page is not handed over.
    if (!aborted_) HandOver();
    pageNumber_ = -1;
    printing_ = false;
    if (OnOpenPreviewer) OnOpenPreviewer();
    Changed();
}

void TPrinterPreview::ProcessMessages() {
    if (OnProcessMessages) OnProcessMessages();
}

void TPrinterPreview::DrawPage(int index, vantaro::Canvas& target) const {
    Page(index).Play(target);
}

} // namespace vantaro
