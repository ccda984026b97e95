// The target a grid print job draws on: a page size, a canvas per page and the job's start, page breaks
// and end. The preview's recorder (TPrinterPreview) is the one the program prints through.
#pragma once

#include "platform/Canvas.h"

#include <string>

namespace vantaro {

class TVirtualPrinter {
public:
    virtual ~TVirtualPrinter() = default;

    virtual bool Aborted() const = 0;
    // The canvas of the page being drawn (valid between BeginDoc and EndDoc), in logical pixels of the
    // printable area, origin at its top-left corner.
    virtual vantaro::Canvas& Canvas() = 0;
    // Printable size, and the sheet's size (printable size plus twice the unprintable offsets).
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual int FullPageWidth() const = 0;
    virtual int FullPageHeight() const = 0;
    // Logical pixels per inch of the canvas.
    virtual int ResolutionX() const { return 96; }
    virtual int ResolutionY() const { return 96; }
    // 1-based number of the page being drawn, -1 without a job.
    virtual int PageNumber() const = 0;
    virtual bool Printing() const = 0;
    // Number of installed printers (0: the resolution is taken as the default).
    virtual int Printers() const { return 1; }
    virtual const std::string& Title() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void Abort() = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Called between rows of a long job so a window stays responsive (and Stop can be pressed).
    virtual void ProcessMessages() {}
};

} // namespace vantaro
