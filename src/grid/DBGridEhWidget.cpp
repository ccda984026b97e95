/*
 * Hosts a TDBGridEh in a Qt scroll area. The grid paints through a QtCanvas on the viewport, and
 * it measures text through a second canvas on a private 1x1 image that it can use outside paint
 * events. Grid invalidations reach Refresh, which recomputes the bars from the rows and columns
 * and then repaints. Bar moves come back through scrollContentsBy as TopRow and LeftCol, and
 * updatingBars_ keeps these two paths from feeding each other. Keys, mouse buttons, moves, the
 * wheel, focus and menu requests are turned into grid calls.
 */
#include "grid/DBGridEhWidget.h"

#include "platform/qt/QtCanvas.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vantaro {

namespace {

TGridShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TGridShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    return s;
}

} // namespace

TDBGridEhWidget::TDBGridEhWidget(QWidget* parent)
    : QAbstractScrollArea(parent), measureImage_(1, 1, QImage::Format_ARGB32) {
    measureImage_.setDotsPerMeterX(3780);  // 96 dpi, the grid's logical pixels
    measureImage_.setDotsPerMeterY(3780);
    measure_ = std::make_unique<QtCanvas>(&measureImage_);
    setFocusPolicy(Qt::StrongFocus);
    // Needed so that hover moves arrive and mouseMoveEvent can switch the cursor over column
    // edges.
    viewport()->setMouseTracking(true);
    // Qt no longer erases the viewport before each paint, so grid_.Paint has to cover every pixel
    // of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    grid_.OnInvalidate = [this] { Refresh(); };
    grid_.SetMeasureCanvas(measure_.get());
}

TDBGridEhWidget::~TDBGridEhWidget() {
    // After these two lines grid_ keeps no callback into this widget and no pointer to measure_
    // while the members are destroyed.
    grid_.OnInvalidate = nullptr;
    grid_.SetMeasureCanvas(nullptr);
}

void TDBGridEhWidget::Refresh() {
    UpdateScrollBars();
    viewport()->update();
}

void TDBGridEhWidget::UpdateScrollBars() {
    // setRange and setValue below can reach scrollContentsBy, and the flag makes that call, and
    // any nested Refresh, return instead of writing half-updated values into the grid.
    if (updatingBars_) return;
    updatingBars_ = true;
    QScrollBar* v = verticalScrollBar();
    int rows = grid_.VisibleRowCount();
    // The vertical range counts rows: 100 records with 20 visible give 0..80, and the page step is
    // the visible row count, at least 1.
    v->setRange(0, std::max(grid_.RecordCount() - rows, 0));
    v->setPageStep(std::max(rows, 1));
    v->setValue(grid_.TopRow());
    QScrollBar* h = horizontalScrollBar();
    int n = static_cast<int>(grid_.VisibleColumns().size());
    // Horizontal values count only the columns right of the frozen ones: 10 visible columns with 2
    // frozen give 8 scrollable columns and a range of 0..7, and LeftCol 5 shows as value 3.
    int scrollable = std::max(n - std::min(grid_.FrozenCols(), n), 0);
    // Unless widths are not auto-fitted, the content is wider than the viewport and two or more
    // columns can scroll, the range stays 0..0.
    bool needH = !grid_.AutoFitColWidths() && grid_.ContentWidth() > viewport()->width() && scrollable > 1;
    h->setRange(0, needH ? scrollable - 1 : 0);
    h->setPageStep(1);
    h->setValue(grid_.LeftCol() - std::min(grid_.FrozenCols(), n));
    updatingBars_ = false;
}

void TDBGridEhWidget::scrollContentsBy(int, int) {
    if (updatingBars_) return;
    int n = static_cast<int>(grid_.VisibleColumns().size());
    grid_.SetTopRow(verticalScrollBar()->value());
    // Qt's pixel deltas are ignored, and the frozen count is added back to the bar value to get
    // LeftCol.
    grid_.SetLeftCol(horizontalScrollBar()->value() + std::min(grid_.FrozenCols(), n));
    viewport()->update();
}

void TDBGridEhWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    QtCanvas canvas(&painter);
    grid_.Paint(canvas);
}

QImage TDBGridEhWidget::Snapshot() {
    QImage img(viewport()->size(), QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    // A new QImage starts undefined, unlike the opaque viewport, so it is filled white before the
    // grid paints on it.
    img.fill(Qt::white);
    {
        QtCanvas canvas(&img);
        grid_.Paint(canvas);
    }
    return img;
}

void TDBGridEhWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The grid learns its new size before UpdateScrollBars reads row and column counts from it.
    grid_.SetClientSize(viewport()->width(), viewport()->height());
    UpdateScrollBars();
}

void TDBGridEhWidget::keyPressEvent(QKeyEvent* event) {
    TGridKey key;
    switch (event->key()) {
    case Qt::Key_Up: key = TGridKey::Up; break;
    case Qt::Key_Down: key = TGridKey::Down; break;
    case Qt::Key_PageUp: key = TGridKey::PageUp; break;
    case Qt::Key_PageDown: key = TGridKey::PageDown; break;
    case Qt::Key_Home: key = TGridKey::Home; break;
    case Qt::Key_End: key = TGridKey::End; break;
    case Qt::Key_Left: key = TGridKey::Left; break;
    case Qt::Key_Right: key = TGridKey::Right; break;
    case Qt::Key_Tab: key = TGridKey::Tab; break;
    case Qt::Key_Backtab: key = TGridKey::BackTab; break;
    case Qt::Key_Escape: key = TGridKey::Escape; break;
    case Qt::Key_A: key = TGridKey::A; break;
    case Qt::Key_Menu:
        OpenPopupMenu(std::nullopt);
        return;
    case Qt::Key_F10:
        // The keypad flag is masked off and only Shift alone counts, so plain F10 and
        // Ctrl+Shift+F10 go to the base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            OpenPopupMenu(std::nullopt);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (!grid_.KeyDown(key, ShiftOf(event->modifiers()))) QAbstractScrollArea::keyPressEvent(event);
}

void TDBGridEhWidget::keyReleaseEvent(QKeyEvent* event) {
    // Only the real Ctrl release counts, not the auto-repeat releases sent while it is held.
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) grid_.CtrlReleased();
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TDBGridEhWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    QPoint p = event->position().toPoint();
    grid_.MouseDown(p.x(), p.y(), ShiftOf(event->modifiers()));
}

void TDBGridEhWidget::mouseMoveEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    // During a column resize or a left-button drag, moves go to the grid; otherwise they only set
    // the hover cursor from HitTest.
    if (grid_.Resizing() || (event->buttons() & Qt::LeftButton)) {
        grid_.MouseMove(p.x(), p.y());
        return;
    }
    bool edge = grid_.HitTest(p.x(), p.y()).resizeVisCol >= 0;
    viewport()->setCursor(edge ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TDBGridEhWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    QPoint p = event->position().toPoint();
    grid_.MouseUp(p.x(), p.y(), ShiftOf(event->modifiers()));
}

void TDBGridEhWidget::wheelEvent(QWheelEvent* event) {
    // angleDelta counts eighths of a degree, 120 per usual notch, so 240 gives 2 steps and -360
    // gives -3; a finer delta such as 40 would round to 0, so it becomes 1 step in its direction.
    int steps = event->angleDelta().y() / 120;
    if (steps == 0 && event->angleDelta().y() != 0) steps = event->angleDelta().y() > 0 ? 1 : -1;
    grid_.MouseWheel(steps);
    event->accept();
}

void TDBGridEhWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!popupMenu_) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) OpenPopupMenu(event->globalPos());
    else OpenPopupMenu(std::nullopt);
}

void TDBGridEhWidget::OpenPopupMenu(std::optional<QPoint> global) {
    // The Menu key may come both as a key and, on some window systems, as a context-menu event.
    if (!popupMenu_ || popupMenu_->isVisible()) return;
    if (!global) {
        // Under the current cell, kept inside the rows when the cell is scrolled out of sight.
        const QRect rows = viewport()->rect();
        // For example, DataTop 20, RowPitch 18, CurrentRow 12 and TopRow 10 put y at 20 + 3 * 18 =
        // 74, the current row's bottom; with no selected column x starts at 0.
        int x = grid_.SelectedIndex() >= 0 ? grid_.ColumnX(grid_.SelectedIndex()) : 0;
        int y = grid_.DataTop() + (grid_.CurrentRow() - grid_.TopRow() + 1) * grid_.RowPitch();
        x = std::clamp(x + 4, rows.left(), rows.right());
        y = std::clamp(y, rows.top(), rows.bottom());
        global = viewport()->mapToGlobal(QPoint(x, y));
    }
    popupMenu_->popup(*global);
}

void TDBGridEhWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    grid_.SetFocused(true);
}

void TDBGridEhWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    grid_.SetFocused(false);
}

void ApplyResultGridSettings(TDBGridEh& grid) {
    // Every setting is applied between BeginLayout and EndLayout, and the title font also serves
    // the footer.
    grid.BeginLayout();
    grid.SetAllowedOperations({});
    grid.SetEditActions({geaCopyEh, geaSelectAllEh});
    grid.SetFlat(true);
    Font data;
    data.name = "宋体";
    data.height = 12;
    data.color = clWindowText;
    grid.SetFont(data);
    Font title;
    title.name = "MS Sans Serif";
    title.height = 12;
    title.color = clWindowText;
    grid.SetTitleFont(title);
    grid.SetFooterFont(title);
    grid.SetFooterColor(clWindow);
    grid.SetOptions({dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                     dgConfirmDelete, dgCancelOnExit, dgMultiSelect});
    grid.SetOptionsEh({dghFixed3D, dghHighlightFocus, dghClearSelection, dghFitRowHeightToText,
                       dghAutoSortMarking, dghMultiSortMarking, dghRowHighlight});
    grid.SetRowLines(1);
    grid.SetSortLocal(true);
    grid.SetTitleLines(2);
    grid.SetUseMultiTitle(true);
    grid.EndLayout();
}

} // namespace vantaro
