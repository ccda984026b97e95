// TfrDesignerPage: the designer's page view: drawing the page and its objects, mouse and field drops.
#include "report/designer/TfrDesignerForm.h"
#include "platform/qt/WrittenNotice.h"

#include "base/Error.h"
#include "platform/UserSettings.h"
#include "platform/qt/QtCanvas.h"
#include "report/designer/DesignerDialogs.h"
#include "report/designer/TfrDictForm.h"
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrFontComboBox.h"
#include "report/designer/TfrInsFieldsForm.h"
#include "report/designer/TfrInspForm.h"
#include "platform/FontSubstitution.h"
#include "report/designer/TfrDesigner.h"
#include "report/engine/Dataset.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace vantaro {

namespace {

// Packs Qt's modifier flags into the model's TfrKeyMods in the order shift, control, alt, each
// true when its flag is set.
TfrKeyMods Mods(Qt::KeyboardModifiers m)
{
    return TfrKeyMods{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0, (m & Qt::AltModifier) != 0};
}

} // namespace

// ---- page view ----

TfrDesignerPage::TfrDesignerPage(TfrDesignerForm* form, QWidget* parent) : QWidget(parent), form_(form)
{
    setObjectName("PageView");
    // Mouse tracking sends moves with no button held, which mouseMoveEvent uses to show the resize
    // cursor over handles. Strong focus lets the sheet receive keys after mousePressEvent and
    // dropEvent call setFocus, and keyPressEvent passes them on to the form.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // Lets fields dragged with kFieldMimeType be dropped onto the sheet.
    setAcceptDrops(true);
}

void TfrDesignerPage::dragEnterEvent(QDragEnterEvent* event)
{
    // Field drags are refused on pages whose PageType is 1. An accepted drag is passed to
    // dragMoveEvent at once, so the drop outline appears before the first move.
    if (event->mimeData()->hasFormat(kFieldMimeType) && form_->model_.Page().PageType != 1) {
        event->acceptProposedAction();
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
    }
}

void TfrDesignerPage::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(kFieldMimeType)) return;
    event->acceptProposedAction();
    // The outline is the model's FieldDropRect for the cursor in page coordinates. paintEvent
    // draws it for as long as dropRect_ holds a value.
    dropRect_ = form_->model_.FieldDropRect(ToPage(event->position().toPoint()));
    update();
}

void TfrDesignerPage::dragLeaveEvent(QDragLeaveEvent*)
{
    dropRect_.reset();
    update();
}

void TfrDesignerPage::dropEvent(QDropEvent* event)
{
    // The outline is cleared first, so it disappears even when the drop carries no field.
    dropRect_.reset();
    if (!event->mimeData()->hasFormat(kFieldMimeType)) return;
    // The payload is the field reference, passed as it is to the model's InsertField at the drop
    // point in page coordinates, through Guard like the sheet's other model calls.
    std::string ref = event->mimeData()->data(kFieldMimeType).toStdString();
    Point p = ToPage(event->position().toPoint());
    event->acceptProposedAction();
    form_->Guard([&] { form_->model_.InsertField(p, ref); });
    setFocus();
}

QSize TfrDesignerPage::sizeHint() const
{
    const TfrPage& page = form_->model_.Page();
    // With UnlimitedHeight the sheet is three pages tall, and paintEvent uses the same height. The
    // 22 and 20 extra pixels leave room for the offset that Origin places around the sheet.
    int h = page.PixelHeight() * (form_->settings_.UnlimitedHeight ? 3 : 1);
    return QSize(page.PixelWidth() + 22, h + 20);
}

QPoint TfrDesignerPage::Origin() const
{
    const TfrPage& page = form_->model_.Page();
    int pw = page.PixelWidth();
    int x = 10;
    // Centring or right alignment needs the widget to be at least 11 pixels wider than the sheet
    // and PagePosition not 3; otherwise x stays 10. For example, with width 900 and pw 800,
    // PagePosition 4 gives x = 89 and any other allowed value gives x = 50.
    if (width() >= pw + 11 && form_->settings_.PagePosition != 3) {
        if (form_->settings_.PagePosition == 4) x = width() - pw - 11;
        else x = (width() - pw) / 2;
    }
    return QPoint(x, 10);
}

Point TfrDesignerPage::ToPage(const QPoint& p) const
{
    QPoint o = Origin();
    // Every mouse and drag handler converts through here. For example, with Origin (50,10), a
    // click at (150,40) becomes page point (100,30).
    return Point{p.x() - o.x(), p.y() - o.y()};
}

void TfrDesignerPage::paintEvent(QPaintEvent*)
{
    TfrDesignerModel& model = form_->model_;
    TfrPage& page = model.Page();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    // While the preview prepares the report the engine works on these very objects (the progress
    // window pumps events): the sheet waits.
    if (frEngine().Preparing) return;
    QPoint o = Origin();
    painter.translate(o);
    int pw = page.PixelWidth();
    int ph = page.PixelHeight() * (form_->settings_.UnlimitedHeight ? 3 : 1);
    painter.fillRect(QRect(0, 0, pw, ph), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(0, 0, pw, ph));
    if (model.GridShow && model.GridSize > 0) {
        painter.setPen(QColor(192, 192, 192));
        // Fine grids are thinned: GridSize 4 draws a dot every 8 pixels, while GridSize 10 draws
        // one every 10.
        int step = model.GridSize < 8 ? model.GridSize * 2 : model.GridSize;
        for (int y = 0; y < ph; y += step)
            for (int x = 0; x < pw; x += step) painter.drawPoint(x, y);
    }
    // Margins.
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    painter.drawRect(QRect(page.LeftEdge(), page.TopEdge(), page.RightEdge() - page.LeftEdge(),
                           page.BottomEdge() - page.TopEdge()));
    {
        // Painting places bands across the page; the design keeps its own numbers.
        std::vector<Rect> saved;
        // The fields are reused as left, top, width and height, not as corners; the restore below
        // reads them the same way.
        for (const auto& v : page.Objects) saved.push_back(Rect{v->Left, v->Top, v->Width, v->Height});
        TfrEngineState& engine = frEngine();
        TfrDocMode mode = engine.DocMode;
        bool titles = engine.BandTitles;
        // The shared engine state is switched to designing mode with the designer's band-title
        // setting, and both values are put back once drawing ends. The inner scope destroys the
        // QtCanvas before the restore.
        engine.DocMode = TfrDocMode::dmDesigning;
        engine.BandTitles = form_->settings_.BandTitles;
        {
            QtCanvas canvas(&painter);
            page.Draw(canvas);
        }
        engine.DocMode = mode;
        engine.BandTitles = titles;
        // The loop stops at the shorter of the two lists, so it stays in range if Draw changed the
        // number of objects.
        for (std::size_t i = 0; i < page.Objects.size() && i < saved.size(); ++i) {
            TfrView& v = *page.Objects[i];
            v.Left = saved[i].left;
            v.Top = saved[i].top;
            v.Width = saved[i].right;
            v.Height = saved[i].bottom;
        }
    }
    // Selection.
    auto sel = model.Selection();
    painter.setPen(Qt::NoPen);
    // Each handle is a 5×5 square centred on its point.
    auto handle = [&](int x, int y, const QColor& c) { painter.fillRect(QRect(x - 2, y - 2, 5, 5), c); };
    for (TfrView* v : sel) {
        int l = v->Left, t = v->Top, r = v->Left + v->Width, b = v->Top + v->Height;
        // A selected band's marks span the page along its long side: from 0 to Pgh for vertical
        // bands, and from 0 to Pgw for the others.
        if (v->TypeCode == gtBand) {
            if (IsVerticalBand(static_cast<TfrBandView*>(v)->BandType())) {
                t = 0;
                b = page.PrintAreaInfo.Pgh;
            } else {
                l = 0;
                r = page.PrintAreaInfo.Pgw;
            }
        }
        // A single selection gets black handles and a multiple one dark grey. Only a single
        // non-band object also gets the four midpoint handles, so bands and multiple selections
        // show corners only.
        QColor c = sel.size() == 1 ? Qt::black : Qt::darkGray;
        handle(l, t, c);
        handle(r, t, c);
        handle(l, b, c);
        handle(r, b, c);
        if (sel.size() == 1 && v->TypeCode != gtBand) {
            handle((l + r) / 2, t, c);
            handle((l + r) / 2, b, c);
            handle(l, (t + b) / 2, c);
            handle(r, (t + b) / 2, c);
        }
    }
    // Two dotted outlines can appear: the field-drop target during a drag from outside, and the
    // model's DragRect during a mouse drag on the sheet.
    if (dropRect_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(dropRect_->left, dropRect_->top, dropRect_->Width(), dropRect_->Height()));
    }
    if (auto r = model.DragRect()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(r->left, r->top, r->Width(), r->Height()));
    }
}

void TfrDesignerPage::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    form_->Guard([&] {
        Point p = ToPage(event->position().toPoint());
        // On a right click, an unselected object under the cursor becomes the only selection
        // before the popup opens, so the menu acts on it. Clicking an object that is already
        // selected keeps the whole selection.
        if (event->button() == Qt::RightButton) {
            TfrView* hit = form_->model_.ObjectAt(p);
            if (hit && !hit->Selected) form_->model_.SelectOnly(hit);
            form_->ShowPopup(event->globalPosition().toPoint());
            return;
        }
        // Middle and other buttons do nothing.
        if (event->button() == Qt::LeftButton) form_->model_.MouseDown(p, Mods(event->modifiers()));
    });
}

void TfrDesignerPage::mouseMoveEvent(QMouseEvent* event)
{
    Point p = ToPage(event->position().toPoint());
    TfrDesignerModel& model = form_->model_;
    // Moves with the left button held go to the model. Without it, only the cursor changes.
    if (event->buttons() & Qt::LeftButton) {
        form_->Guard([&] { model.MouseMove(p, Mods(event->modifiers())); });
        return;
    }
    // The table is indexed by HandleAt, which must return 0 to 8: 0 gives the arrow, and the eight
    // handle shapes repeat after four, so opposite handles share a cursor.
    static const Qt::CursorShape shapes[] = {Qt::ArrowCursor,     Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeFDiagCursor,
                                             Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    // Any tool other than dtSelect shows a cross over the whole sheet.
    if (model.Tool() != dtSelect) setCursor(Qt::CrossCursor);
    else setCursor(shapes[model.HandleAt(p)]);
}

void TfrDesignerPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    form_->Guard([&] { form_->model_.MouseUp(ToPage(event->position().toPoint()), Mods(event->modifiers())); });
}

void TfrDesignerPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // A left double click edits the model's current object, not necessarily the object under the
    // cursor.
    form_->Guard([&] { form_->model_.EditObject(form_->model_.CurrentObject()); });
}

// Keys go to the form's handler, which the friend declaration makes reachable.
void TfrDesignerPage::keyPressEvent(QKeyEvent* event) { form_->keyPressEvent(event); }

} // namespace vantaro
