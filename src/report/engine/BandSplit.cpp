// Splitting a "Breaked" band across columns and pages: stretchable objects are cut at the end of the
// usable height and continue at the top of the next column or page, the objects below a cut move down
// by the room the cut takes, and other objects that would cross the end move whole to the next part.
#include "report/engine/BandEngine.h"

#include <algorithm>

namespace vantaro {

void TfrBandEngine::DrawPageBreak(TfrBand* band, int height)
{
    TfrPage& page = *page_;
    std::vector<TfrView*> objects;
    for (TfrView* o : band->Objects) {
        if (o->Parent != band) continue;
        if (o->TypeCode == gtSubReport) {
            if (o->Visible) NoteUnprinted("子报表 " + o->Name + "：在可跨页分割的带区里不能打印");
            continue;
        }
        objects.push_back(o);
    }
    if (band->HasCrossObjects)
        NoteUnprinted("带区 " + band->BandName + "：可跨页分割的带区里不能打印交叉带区的单元格");
    std::vector<char> printed(objects.size(), 0);
    // Texts whose wrapped lines are ready (measured with the band, or at their first cut); writing a
    // part takes its lines off the front.
    std::vector<char> expanded(objects.size(), 0);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (auto* memo = dynamic_cast<TfrMemoView*>(objects[i])) expanded[i] = memo->PaintMode == 1;
    for (TfrView* o : objects) {
        o->HomeRect = Rect{o->Left, o->Top, o->Left + o->Width, o->Top + o->Height};
        o->DrawLater = 0;
        if (o->BandAlign == baBottom) o->Top = height - o->Height;
    }
    band->Top = page.CurY;
    int maxHeight = height;

    if (!Fits(height)) {
        int part = 0;
        while (!report_.Terminated) {
            const int usable = page.CurBottomY - ColumnFooterHeight() - band->Top - 2;
            int lowest = 0;
            if (usable <= 0 && part > 0) {
                // Not even a fresh page has room: what is left prints where it stands.
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    if (printed[i]) continue;
                    TfrView* o = objects[i];
                    o->Top = std::max(o->Top, 0);
                    DrawObject(band, o, true);
                    lowest = std::max(lowest, o->Top + o->Height);
                    printed[i] = 1;
                }
                NoteUnprinted("带区 " + band->BandName + "（" + BandKindName(band->Kind) +
                              "）：页面上没有可以打印的高度，超出页面的部分打印不出来");
                maxHeight = lowest;
                break;
            }
            // Prints the part of a stretchable object from `from` (its top on this page) down to the
            // end of the usable height; the object then grows by the room lost at the cut, and what
            // lies below it moves down as much.
            auto cut = [&](std::size_t i, int from) {
                TfrView* o = objects[i];
                auto* st = static_cast<TfrStretcheable*>(o);
                auto* memo = dynamic_cast<TfrMemoView*>(o);
                // A text not measured yet is expanded and wrapped now, so its parts follow one another.
                if (memo && !expanded[i]) {
                    currentView_ = o;
                    memo->CalcHeight();
                    expanded[i] = 1;
                }
                const int top = o->Top, full = o->Height, bottom = top + full;
                o->Top = from;
                o->Height = usable - from + 1;
                const int lost = st->RemainHeight();
                if (st->MinHeight() < o->Height) {
                    st->PaintMode = 2;
                    DrawObject(band, o, true);
                    lowest = std::max(lowest, o->Top + o->Height);
                }
                o->Top = top;
                o->Height = full;
                for (std::size_t j = 0; j < objects.size(); ++j) {
                    TfrView* p = objects[j];
                    if (j == i || printed[j]) continue;
                    if (p->Top >= bottom && p->Left >= o->Left && p->Left <= o->Left + o->Width) p->Top += lost;
                }
                o->Height += lost;
            };
            for (std::size_t i = 0; i < objects.size() && !report_.Terminated; ++i) {
                if (printed[i]) continue;
                TfrView* o = objects[i];
                auto* st = dynamic_cast<TfrStretcheable*>(o);
                const int top = o->Top, bottom = o->Top + o->Height;
                if (top >= 0 && top < usable) {
                    if (bottom <= usable) {
                        DrawObject(band, o, true);
                        lowest = std::max(lowest, bottom);
                        printed[i] = 1;
                    } else if (st) {
                        cut(i, top);
                    } else if (top == 0 && part > 0) {
                        // Taller than a whole fresh page: it would move on for ever.
                        DrawObject(band, o, true);
                        lowest = std::max(lowest, bottom);
                        printed[i] = 1;
                        NoteUnprinted("对象 " + o->Name + "：比页面可用的高度还高，超出页面的部分打印不出来");
                    } else {
                        o->Top = usable;
                    }
                } else if (st && top < 0 && bottom >= 0) {
                    if (bottom < usable) {
                        o->Top = 0;
                        o->Height = bottom;
                        st->PaintMode = 2;
                        if (o->Flags & flStretched) {
                            o->DrawLater = 1;
                        } else {
                            DrawObject(band, o, true);
                        }
                        lowest = std::max(lowest, bottom);
                        printed[i] = 1;
                    } else {
                        cut(i, 0);
                    }
                }
            }
            maxHeight = lowest;
            bool remain = false;
            for (std::size_t i = 0; i < objects.size(); ++i)
                if (!printed[i]) {
                    objects[i]->Top -= usable;
                    remain = true;
                }
            if (!remain || report_.Terminated) break;
            NewColumnOrPage(band);
            band->Top = page.CurY;
            ++part;
        }
    } else {
        for (TfrView* o : objects) {
            if (report_.Terminated) break;
            DrawObject(band, o, true);
        }
    }
    for (TfrView* o : objects) {
        if (!o->DrawLater || report_.Terminated) continue;
        o->Height = maxHeight - o->Top;
        DrawObject(band, o, true);
    }
    for (TfrView* o : objects) {
        o->Left = o->HomeRect.left;
        o->Top = o->HomeRect.top;
        o->Width = o->HomeRect.Width();
        o->Height = o->HomeRect.Height();
        o->DrawLater = 0;
        if (auto* st = dynamic_cast<TfrStretcheable*>(o)) st->PaintMode = 0;
    }
    currentView_ = band->View;
    band->MaxHeight = maxHeight;
    page.CurY = band->Top + maxHeight;
}

} // namespace vantaro
