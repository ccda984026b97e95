// The grid print setup dialog ("打印设置"): texts and fonts of the page header and footer, the texts
// before and after the table, margins and options, print projects, and "打印预览". Created on first
// use and kept, so its settings last between openings.
#pragma once

#include "app/PrintProject.h"
#include "gridprint/PrintDBGridEh.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vantaro {

class TDBGridEh;

class Tdbgrideh_print : public QDialog {
    Q_OBJECT
public:
    explicit Tdbgrideh_print(const std::string& programFolder, QWidget* parent = nullptr);

    // Binds the print component to the grid, puts the query title in the centre header, shows the
    // dialog modally.
    void Open(TDBGridEh* grid, const std::string& queryTitle);
    // The same without showing (the caller shows it, or tests drive it).
    void Prepare(TDBGridEh* grid, const std::string& queryTitle);

    // The settings as the controls hold them, and back.
    TPrintProject Settings() const;
    void SetSettings(const TPrintProject& project);

    // Commands.
    void EditText(int label);
    void SaveProject();
    void LoadProject(const std::string& name);
    void DeleteProject();
    void FillProjectList();
    // "打印预览": transfers the settings, then records and shows the preview.
    void PrintPreview();
    // The transfer alone (steps before the preview), for the preview and tests.
    void TransferSettings();

    TPrintDBGridEh& PrintDBGridEh1() { return print_; }
    bool TypicalSize() const;

    // Stand-ins for the platform's boxes, replaceable in tests: a text input (nothing when cancelled),
    // an OK/Cancel question, a message.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                              const std::string& text)> AskText;
    std::function<bool(const std::string& text)> Confirm;
    std::function<void(const std::string& text)> Inform;
    // Runs the preview (the shared preview window); replaceable in tests.
    std::function<void(TPrintDBGridEh&)> RunPreview;
    // The grid's fonts changed size ("典型" before the preview, back on closing): the owner fits the
    // columns again, so figures in the larger font are not cut on paper.
    std::function<void()> OnGridFontsChanged;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void ChooseFont(const std::vector<int>& labels, int from);
    void ShowLabel(int label);
    // Shows what a command raised in a message box; the dialog stays as it was.
    void Guard(const std::function<void()>& fn);

    std::string folder_;
    TPrintDBGridEh print_;
    TDBGridEh* grid_ = nullptr;
    std::array<QLabel*, 8> labels_{};
    std::array<Font, 8> fonts_{};
    std::array<QLineEdit*, 4> margins_{};
    QCheckBox* cUseColor_ = nullptr;
    QCheckBox* cLandscape_ = nullptr;
    QCheckBox* cFont_ = nullptr;
    QComboBox* cProject_ = nullptr;
    QPushButton* bDelete_ = nullptr;
    QPushButton* bPreview_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

} // namespace vantaro
