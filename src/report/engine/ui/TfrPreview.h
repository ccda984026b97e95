// The preview control: hosts the preview window's toolbar and page area inside another window (the
// main window's preview tab), and the report operation that shows prepared pages.
#pragma once

#include <QWidget>

#include <functional>

namespace vantaro {

class TfrPreviewForm;
class TfrReport;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TfrPreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrPreview(QWidget* parent = nullptr);
    ~TfrPreview() override;

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    bool ShowToolbar() const { return showToolbar_; }
    void SetShowToolbar(bool show);
    std::function<void(TfrPreview* sender, int pageNo)> OnPageChanged;

    // Takes over the report's prepared pages and shows them from page 1.
    void Connect(TfrReport* report);
    // Gives the prepared pages back to the report.
    void Clear();

    int CurrentPage() const;
    TfrPreviewForm& Window() const { return *window_; }

private:
    void Arrange();
    TfrPreviewForm* window_;
    TScrollStyle scrollBars_ = ssBoth;
    bool showToolbar_ = false;
};

// Installs the report's ShowPreparedReport (the report's preview control when it has one, else a
// preview window) and, unless one is set, the progress window of preparation.
void InstallPreviewHooks();

} // namespace vantaro
