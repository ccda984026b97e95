// TPrinterPreview: the virtual printer that records every page of a grid print job as a Metafile, on
// a sheet of a chosen paper; the preview window shows the pages, exports them to PDF and prints them.
#pragma once

#include "gridprint/VirtualPrinter.h"
#include "platform/Metafile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TPrintDBGridEh;
class TScratchFile;

class TPrinterPreview : public TVirtualPrinter {
public:
    TPrinterPreview();
    ~TPrinterPreview() override;

    // The sheet: paper size in tenths of a millimetre (portrait), orientation (0 portrait, 1 landscape).
    void SetPaper(int widthTenthMm, int heightTenthMm, int orientation);
    int PaperWidth() const { return paperWidth_; }
    int PaperHeight() const { return paperHeight_; }
    int Orientation() const { return orientation_; }
    // The unprintable border on each side, logical pixels.
    int OffsetX() const;
    int OffsetY() const;

    bool Aborted() const override { return aborted_; }
    vantaro::Canvas& Canvas() override;
    int PageWidth() const override;
    int PageHeight() const override;
    int FullPageWidth() const override;
    int FullPageHeight() const override;
    int PageNumber() const override { return pageNumber_; }
    bool Printing() const override { return printing_; }
    const std::string& Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    void Abort() override { aborted_ = true; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void ProcessMessages() override;

    // Recorded pages. The latest pages are kept as they were recorded and older ones packed in an
    // unnamed scratch file, so a long job's memory does not grow with its pages; a packed page is
    // unpacked when asked for, and the reference stays good while fewer than four other packed pages
    // are asked for.
    int PageCount() const { return static_cast<int>(pages_.size()); }
    const Metafile& Page(int index) const;
    // Draws page index (0-based) with the printable area's origin at (0, 0).
    void DrawPage(int index, vantaro::Canvas& target) const;

    // The component that produced the pages (cleared with the pages).
    TPrintDBGridEh* Source = nullptr;
    // Printer-setup action handed over by the producing component.
    std::function<void()> PrinterSetupAction;

    // When set, each page is handed over as soon as it is finished and not kept, so memory stays flat
    // over any number of pages; PageCount still counts them, and a handed-over page is empty.
    std::function<void(std::unique_ptr<Metafile>)> OnPageDone;

    // Window hooks: a page finished (or the job ended), and any change of state.
    std::function<void()> OnOpenPreviewer;
    std::function<void()> OnPrinterPreviewChanged;
    // Pending messages of the window during a job.
    std::function<void()> OnProcessMessages;

private:
    void Changed();
    void HandOver();
    // Packs the page finished kLivePages pages ago.
    void PackOld();

    struct Slot {
        std::unique_ptr<Metafile> page;  // null once packed
        std::uint64_t at = 0;
        std::size_t size = 0;
    };
    static constexpr std::size_t kLivePages = 64;

    std::vector<Slot> pages_;
    std::unique_ptr<TScratchFile> scratch_;
    // Pages unpacked last, the latest first.
    mutable std::vector<std::pair<int, std::unique_ptr<Metafile>>> unpacked_;
    std::unique_ptr<vantaro::Canvas> measure_;
    struct MeasureDevice;
    std::unique_ptr<MeasureDevice> device_;
    int paperWidth_ = 2100, paperHeight_ = 2970, orientation_ = 0;
    int pageNumber_ = -1;
    bool printing_ = false;
    bool aborted_ = false;
    std::string title_;
};

} // namespace vantaro
