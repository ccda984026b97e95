// The grid settings dialog "网格设置": which columns of the grid show, and the data and title fonts and
// backgrounds of chosen columns or of all. It acts on the grid's columns at once; there is no cancel.
#pragma once

#include "app/GridSettings.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace vantaro {

class TDBGridEh;

class TSELECTFIELDS : public QDialog {
public:
    explicit TSELECTFIELDS(QWidget* parent = nullptr);

    // The grid the dialog works on (set before each showing).
    void SetGrid(TDBGridEh* grid) { grid_ = grid; }
    TDBGridEh* Grid() const { return grid_; }

    // Both lists refilled from the grid's columns in column order, checks from Visible.
    void FillLists();
    // "应用": every column's Visible from its check, then the lists refilled.
    void ApplyVisibility();
    // An entry of combobox1 became current: the samples take that column's look.
    void TakeColumnLook(int index);
    // "应用格式到已选择列": the samples' look to every selected entry's column.
    void ApplyToSelected();
    // "应用到所有列": the samples' look to every column.
    void ApplyToAll();

    const TColumnLook& Look() const { return look_; }
    void SetLook(const TColumnLook& look);

    // The sample labels open these; tests replace them (nothing chosen: nullopt).
    std::function<std::optional<Color>(Color start)> ChooseColor;
    std::function<std::optional<Font>(const Font& start)> ChooseFont;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowSamples();

    TDBGridEh* grid_ = nullptr;
    TColumnLook look_;
    Color lastColor_ = clBlack; // the colour dialog starts from the colour last chosen in it
    QListWidget* checkList_ = nullptr;
    QListWidget* combo_ = nullptr;
    QLabel* label2_ = nullptr; // 网格背景
    QLabel* label4_ = nullptr; // 标题背景
    QLabel* label7_ = nullptr; // 网格字体
    QLabel* label3_ = nullptr; // 标题字体
};

} // namespace vantaro
