// The grid's window: a scroll area that hands TDBGridEh a Qt canvas to paint on, keeps the scroll bars
// in step with the rows and columns, and passes keys, clicks, drags and the wheel to it.
#pragma once

#include "grid/DBGridEh.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <optional>

namespace vantaro {

class QtCanvas;

class TDBGridEhWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDBGridEhWidget(QWidget* parent = nullptr);
    ~TDBGridEhWidget() override;

    TDBGridEh& Grid() { return grid_; }
    // Binds the grid to a data source (DataSource1 in the main window).
    void SetDataSource(TDataSource* source) { grid_.SetDataSource(source); }

    // Paints the whole visible grid into an image of the viewport's size (tests, snapshots).
    QImage Snapshot();

    // The grid's pop-up menu: a right press over the grid, the Menu key or Shift+F10 opens it (at the
    // mouse, or under the current cell for the keys). The menu stays the caller's.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Right presses on the rows arrive here from the viewport (the scroll area takes them for itself),
    // the Menu key from the window system where it sends one.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Refresh();
    void UpdateScrollBars();
    // Opens the pop-up menu at a global position, or under the current cell when none is given.
    void OpenPopupMenu(std::optional<QPoint> global);

    QImage measureImage_;
    std::unique_ptr<QtCanvas> measure_;
    TDBGridEh grid_;
    bool updatingBars_ = false;
    QPointer<QMenu> popupMenu_;
};

// The settings of the main window's result grid DBGridEh1: read-only, flat, "宋体" data font,
// multi-level titles, row highlight, copy and select-all.
void ApplyResultGridSettings(TDBGridEh& grid);

} // namespace vantaro
