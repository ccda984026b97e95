// The small progress window of preparation and printing: caption, a line telling the page, a second
// line for scripts, and "取消" to stop the work.
#pragma once

#include "report/engine/BandEngine.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace vantaro {

class TfrProgressForm : public QDialog, public TfrProgress {
public:
    explicit TfrProgressForm(QWidget* parent = nullptr);

    void Start(const std::string& caption) override;
    void SetLine(const std::string& text) override;
    void SetSecondLine(const std::string& text) override;
    bool ProcessMessages() override;
    void Finish() override;

    bool Cancelled() const { return cancelled_; }

private:
    QLabel* label1_;
    QLabel* label2_;
    QPushButton* cancel_;
    bool cancelled_ = false;
};

} // namespace vantaro
