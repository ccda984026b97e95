// Editing one prepared page in the designer's page-edit mode: the report's design steps aside, the
// page's finished objects are edited on a design page with the prepared page's paper, and, when the
// user keeps the changes, they are written back into the prepared page's stream.
#include "report/designer/TfrDesignerForm.h"

#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"

namespace vantaro {

namespace {

void MoveObjects(TfrPage& from, TfrPage& to)
{
    to.Objects.swap(from.Objects);
    for (auto& o : to.Objects) o->ParentPage = &to;
}

} // namespace

bool frEditPreparedPage(QWidget* parent, TfrReport& report, TfrEMFPages& pages, std::size_t index)
{
    if (index >= pages.Count()) return false;
    TfrPage& prepared = pages.LoadObjects(index);
    TfrPages design(&report);
    design.Swap(report.Pages);
    const std::string fileName = report.FileName;
    const bool bandTitles = frEngine().BandTitles;
    TfrPage& page = report.Pages.Add();
    page.ChangePaper(prepared.Size, prepared.PaperWidth, prepared.PaperHeight, prepared.Orientation, prepared.Bin);
    page.Margins = prepared.Margins;
    page.UseMargins = prepared.UseMargins;
    MoveObjects(prepared, page);
    bool keep = false;
    auto restore = [&] {
        MoveObjects(page, prepared);
        report.Pages.Swap(design);
        report.FileName = fileName;
        report.CurrentPage = report.Pages.Count() ? &report.Pages[0] : nullptr;
        frEngine().BandTitles = bandTitles;
    };
    try {
        TfrDesignerForm form(report, true, parent);
        form.ShowModal();
        keep = form.PageEditKept();
    } catch (...) {
        restore();
        pages.FreeObjects(index);
        throw;
    }
    restore();
    if (keep) pages.StoreObjects(index);
    // Read again from the stream: the edited objects when kept, the page as it was otherwise.
    pages.FreeObjects(index);
    return keep;
}

} // namespace vantaro
