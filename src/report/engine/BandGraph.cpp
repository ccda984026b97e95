// The band engine's band binding: a design page's bands, their links, datasets, scripts and aggregates.
#include "report/engine/BandEngine.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/BandEngineParts.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "report/script/FunctionLibrary.h"

#include <algorithm>

namespace vantaro {

using namespace bandengine;

// Builds the runtime bands of one design page and links them to each other. It first makes a
// placeholder band for every kind, then turns each non-vertical band view into a band and hands it
// the objects lying within its vertical span. Next it sorts each kind by Top and pairs headers,
// footers, child bands and groups. It also clears the page's owned bands, so a second call on the
// same page drops the bands made before.
void TfrBandEngine::InitPage(TfrPage& page)
{
    PageBands& pb = pages_[&page];
    pb.Owned.clear();
    for (const auto& v : page.Objects) {
        v->WriteMode = 1;
        // Objects flagged flWantHook are collected in hooks_, which OnePass empties before each
        // setup pass.
        if (v->Flags & flWantHook) hooks_.push_back(v.get());
        // Every non-band object starts out unplaced; the take lambda and the leftover loop further
        // down only pick up objects still marked this way, so each object joins at most one band.
        v->Unplaced = v->TypeCode != gtBand;
        v->Parent = nullptr;
        if (!v->Script.empty()) CompileScript(v->Script, v->Script, v->Name, v->Memo);
        // The page a sub-report view points to is marked Skip so it is not printed on its own; an
        // index outside the page list is ignored.
        if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get());
            sub && sub->SubPage >= 0 && static_cast<std::size_t>(sub->SubPage) < report_.Pages.Count())
            report_.Pages[static_cast<std::size_t>(sub->SubPage)].Skip = true;
    }
    // One placeholder per kind keeps every pb.Bands entry non-null, so code such as PrepareObjects
    // can read cd->View without a null check; a placeholder's View stays null.
    for (int k = 0; k < kBandKindCount; ++k) {
        pb.Owned.push_back(std::make_unique<TfrBand>());
        TfrBand* b = pb.Owned.back().get();
        b->Page = &page;
        b->Kind = k;
        pb.Bands[static_cast<std::size_t>(k)] = b;
    }

    // Bands of each kind in the order found, then sorted by Top.
    std::array<std::vector<TfrBand*>, kBandKindCount> found;
    // The cross bands take the objects of their vertical strips first; the rows take them as cells.
    std::vector<TfrView*> crossCells = PlaceCrossBands(page, pb);
    // Vertical (cross) kinds are skipped here because PlaceCrossBands has already handled them.
    for (int k = 0; k < btNone; ++k) {
        if (IsVerticalBand(k)) continue;
        for (const auto& vp : page.Objects) {
            auto* bv = dynamic_cast<TfrBandView*>(vp.get());
            if (!bv || bv->BandType() != k) continue;
            TfrBand* b;
            // The first band view of a kind reuses that kind's placeholder; every further one gets
            // a new owned band.
            if (found[static_cast<std::size_t>(k)].empty()) {
                b = pb.Bands[static_cast<std::size_t>(k)];
            } else {
                pb.Owned.push_back(std::make_unique<TfrBand>());
                b = pb.Owned.back().get();
                b->Page = &page;
                b->Kind = k;
            }
            found[static_cast<std::size_t>(k)].push_back(b);
            // Maps the design view to its runtime band so that ChildBand and group Master names,
            // looked up by object, can be turned into bands.
            bandOfView_[bv] = b;
            b->Left = bv->Left;
            b->Top = bv->Top;
            b->Width = bv->Width;
            b->Height = bv->Height;
            b->View = bv;
            b->Flags = bv->Flags;
            b->BandName = bv->Name;
            b->LocalCounter = 1;
            b->Stretched = bv->Flags & flStretched;
            b->PrintIfSubsetEmpty = bv->Flags & flBandPrintifSubsetEmpty;
            b->PrintChildIfInvisible = bv->Flags & flBandPrintChildIfInvisible;
            // A sub-report page prints inside another page's band: it neither breaks nor splits pages.
            b->NewPageAfter = !page.Skip && (bv->Flags & flBandNewPageAfter);
            b->PageBreak = !page.Skip && (bv->Flags & flBandBreaked);
            // The band view's Memo holds the band's own script, which is compiled into b->Script.
            if (!bv->Memo.empty()) CompileScript(bv->Memo, b->Script, bv->Name, bv->Memo);
            // Compiled in place above, like every object's script.
            b->ObjectScript = bv->Script;
            // For example, a stored condition " [Cust.Id] " becomes "Cust.Id".
            if (k == btGroupHeader) b->GroupCondition = GroupConditionText(bv->FormatString);
            else if (IsDataKind(k)) BindData(*b, bv->FormatString);
            // Both edges are inclusive. With Top 100 and Height 40, objects with Top from 100 to
            // 140 are taken and rebased to 0–40. An object exactly on a shared edge goes to
            // whichever band is processed first, in kind order.
            const int top = b->Top, bottom = b->Top + b->Height;
            auto take = [&](bool subreports) {
                for (const auto& op : page.Objects) {
                    TfrView* o = op.get();
                    if (!o->Unplaced || (o->TypeCode == gtSubReport) != subreports) continue;
                    if (o->Top < top || o->Top > bottom) continue;
                    o->Top -= top;
                    o->Unplaced = 0;
                    o->Parent = b;
                    b->Objects.push_back(o);
                }
            };
            // Ordinary objects come first, then cross cells, then sub-report views, so sub-reports
            // follow the other contents in b->Objects.
            take(false);
            // Cross cells are added to the band but keep their Parent; only the first band whose
            // span covers a cell takes it.
            for (TfrView*& o : crossCells) {
                if (!o || o->Top < top || o->Top > bottom) continue;
                o->Top -= top;
                b->Objects.push_back(o);
                b->HasCrossObjects = true;
                o = nullptr;  // a cell joins the first band that takes it
            }
            take(true);
        }
    }
    for (int k = 0; k < btNone; ++k) {
        auto& list = found[static_cast<std::size_t>(k)];
        if (list.empty()) continue;
        // Selection sort by Top: tops 300, 100, 200 become 100, 200, 300.
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::size_t m = i;
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (list[j]->Top < list[m]->Top) m = j;
            std::swap(list[i], list[m]);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i]->Prev = i > 0 ? list[i - 1] : nullptr;
            list[i]->Next = i + 1 < list.size() ? list[i + 1] : nullptr;
        }
        // The topmost band becomes the head of the kind, and only the head records Last.
        pb.Bands[static_cast<std::size_t>(k)] = list.front();
        list.front()->Last = list.back();
    }
    // Objects outside every band go to the btNone band at top 0, keeping their own Top.
    TfrBand* none = pb.Bands[btNone];
    none->Top = 0;
    for (const auto& op : page.Objects) {
        TfrView* o = op.get();
        if (!o->Unplaced) continue;
        o->Unplaced = 0;
        o->Parent = none;
        none->Objects.push_back(o);
    }

    // The first band of a kind that has band objects, else null.
    auto head = [&](int kind) -> TfrBand* {
        const auto k = static_cast<std::size_t>(kind);
        // Returns null when only the placeholder exists, since placeholders are never put in
        // found.
        return found[k].empty() ? nullptr : pb.Bands[k];
    };
    // Headers and footers of the three data levels.
    for (int l = 0; l < 3; ++l) {
        TfrBand* firstData = head(kDataKind[l]);
        if (!firstData) continue;
        // Each header is linked to the first data band of its level that starts strictly below its
        // bottom. For example, a header at 50 with height 20 takes the first data band with Top
        // greater than 70.
        for (TfrBand* h = head(kHeaderKind[l]); h; h = h->Next) {
            for (TfrBand* d = firstData; d; d = d->Next)
                if (d->Top > h->Top + h->Height) {
                    // A data band keeps the first header that reaches it; a later header reaching
                    // the same band stays unlinked.
                    if (!d->Header) {
                        d->Header = h;
                        h->LinkedData = d;
                    }
                    break;
                }
        }
        for (TfrBand* f = head(kFooterKind[l]); f; f = f->Next) {
            TfrBand* chosen = nullptr;
            TfrBand* d = firstData;
            // Finds the first data band whose bottom passes the footer's top; the footer belongs
            // to the band before it. With data at 100–130 and 200–230 and a footer at 150, the
            // second band is found and the first gets the footer. A footer above all data finds a
            // band with no Prev and stays unlinked.
            for (; d; d = d->Next)
                if (d->Top + d->Height > f->Top) break;
            // No data band reaches below the footer's top, so the footer belongs to the last data
            // band.
            if (!d) chosen = firstData->Last;
            else chosen = d->Prev;
            if (chosen && !chosen->Footer) {
                chosen->Footer = f;
                f->LinkedData = chosen;
            }
        }
    }
    // Group headers with group footers, innermost first.
    {
        auto& hs = found[btGroupHeader];
        auto& fs = found[btGroupFooter];
        // Headers are taken from the bottom up and footers from the top down. With headers
        // H1<H2<H3 and footers F1<F2 by Top, H3 pairs with F1 and H2 with F2, while H1 gets no
        // footer.
        for (std::size_t i = 0; i < hs.size() && i < fs.size(); ++i) hs[hs.size() - 1 - i]->Footer = fs[i];
    }
    BindCrossDataSets(page, pb);
    // Child bands.
    for (const auto& owned : pb.Owned) {
        // Placeholders have a null View, so the cast yields null and they are skipped.
        auto* bv = dynamic_cast<TfrBandView*>(owned->View);
        if (!bv || bv->ChildBand.empty()) continue;
        TfrView* o = page.FindObject(bv->ChildBand);
        auto it = bandOfView_.find(o);
        // A child name that matches no object, or a non-band object, or the band itself, leaves
        // ChildBand unset.
        if (o && it != bandOfView_.end() && it->second != owned.get()) owned->ChildBand = it->second;
    }
    // Groups hang from a master-data band.
    if (!found[btMasterData].empty()) {
        // Group headers join, in Top order, the NextGroup chain of the master-data band named by
        // Master. A blank Master means the first master-data band, and an unknown name drops the
        // group.
        for (TfrBand* g = head(btGroupHeader); g; g = g->Next) {
            // Every band in the group-header list came from a TfrBandView, so the static cast
            // holds.
            auto* bv = static_cast<TfrBandView*>(g->View);
            TfrBand* d = nullptr;
            if (Trim(bv->Master).empty()) {
                d = pb.Bands[btMasterData];
            } else if (TfrView* o = page.FindObject(Trim(bv->Master))) {
                auto it = bandOfView_.find(o);
                if (it != bandOfView_.end()) d = it->second;
            }
            if (!d) continue;
            g->GroupMaster = d;
            if (!d->FirstGroup) {
                d->FirstGroup = d->LastGroup = g;
            } else {
                d->LastGroup->NextGroup = g;
                g->PrevGroup = d->LastGroup;
                d->LastGroup = g;
            }
        }
    }
    // A page column count below 1 is treated as one column.
    pb.ColumnCount = std::max(1, page.ColumnCount);
    pb.ColumnWidth = page.ColumnWidth();
    recordIndex_ = 1;
    page.Initialized = true;
}

// A memo (unless text-only) or picture view whose text is one bracketed reference to a BLOB-type
// query field is bound to that field. Its content then comes from blobs_ through LoadBoundField
// instead of the expanded text.
void TfrBandEngine::BindBlobFields(TfrPage& page)
{
    for (const auto& vp : page.Objects) {
        TfrView* v = vp.get();
        if (v->TypeCode == gtBand || v->Memo.empty()) continue;
        auto* memo = dynamic_cast<TfrMemoView*>(v);
        if (memo && (memo->Flags & flTextOnly)) continue;
        if (!memo && !dynamic_cast<TfrPictureView*>(v)) continue;
        const std::string text = JoinLines(v->Memo);
        // The text must start with '[' and be longer than two characters. The inner part runs up
        // to the last ']', so "[Items.Photo]" yields "Items.Photo".
        if (text.size() <= 2 || text[0] != '[') continue;
        const std::size_t close = text.rfind(']');
        if (close == std::string::npos || close < 1) continue;
        const std::string inner = text.substr(1, close - 1);
        // A reference without its own dataset resolves against the dataset of the view's section
        // band, or else the master-data band.
        TfrBand* section = BandOfSection(v->Parent);
        if (!section) section = Band(btMasterData);
        TfrFieldSource* defaultSource = section && section->DataSet() ? SourceOf(section->DataSet()) : nullptr;
        TfrCacheItem item;
        try {
            item = report_.Dictionary.ResolveFieldRef(inner, defaultSource, this);
        } catch (const Error&) {
            continue;  // not a field reference: the text is expanded as usual
        }
        auto* qs = dynamic_cast<QuerySource*>(item.dataset);
        if (!qs || item.field.empty()) continue;
        // The query is opened so FindField can see its fields.
        if (!qs->Query().Active()) qs->Query().Open();
        TField* f = qs->Query().FindField(item.field);
        // The check relies on the field type enumeration placing the BLOB kinds between ftBlob and
        // ftTypedBinary.
        if (!f || f->DataType() < ftBlob || f->DataType() > ftTypedBinary) continue;
        v->BoundField = item.field;
        blobs_[v] = f;
    }
}

// Makes the page current and binds BLOB fields. For each data band, it then gathers the aggregate
// calls written in the footers of the kinds AggregateFooterKinds gives and registers them with
// that data band as their source. The same is done for the cross-data band and its footer.
void TfrBandEngine::PrepareObjects(TfrPage& page)
{
    PageBands& pb = pages_[&page];
    pb_ = &pb;
    page_ = &page;
    BindBlobFields(page);
    std::vector<std::string> none;
    for (int l = 0; l < 3; ++l) {
        for (TfrBand* d = pb.Bands[static_cast<std::size_t>(kDataKind[l])]; d; d = d->Next) {
            if (!d->View) continue;
            for (int fk : AggregateFooterKinds(d->Kind)) {
                for (TfrBand* f = pb.Bands[static_cast<std::size_t>(fk)]; f; f = f->Next) {
                    if (!f->View) continue;
                    std::vector<std::string> calls;
                    TAggregateFunctionsSplitter split(calls, &report_.Dictionary.VarList);
                    for (TfrView* o : f->Objects) {
                        // Skips objects whose parent is some other non-vertical band; cross cells
                        // stay in even though their parent is not this footer.
                        if (o->Parent != f && !(o->Parent && IsVerticalBand(o->Parent->Kind))) continue;
                        if (dynamic_cast<TfrMemoView*>(o) && !(o->Flags & flTextOnly)) split.SplitText(o->Memo);
                        split.SplitScript(o->Script);
                    }
                    split.SplitScript(f->Script);
                    // The footer's own script and the script of its band view are scanned as well
                    // as its objects.
                    split.SplitScript(f->ObjectScript);
                    if (calls.empty()) continue;
                    // currentBand_ points at the footer only while its aggregates are registered
                    // and is cleared at the end.
                    currentBand_ = f;
                    RegisterAggregates(session_.Script.Aggregates, *d, *f, calls, session_.Script.Parser, &lookup_);
                }
            }
        }
    }
    // A cross footer totals the columns of its row.
    TfrBand* cd = pb.Bands[btCrossData];
    TfrBand* cf = pb.Bands[btCrossFooter];
    // A null View means the placeholder alone stands for that kind, so no cross aggregates are
    // registered.
    if (cd->View && cf->View) {
        std::vector<std::string> calls;
        TAggregateFunctionsSplitter split(calls, &report_.Dictionary.VarList);
        for (TfrView* o : cf->Objects) {
            if (dynamic_cast<TfrMemoView*>(o) && !(o->Flags & flTextOnly)) split.SplitText(o->Memo);
            split.SplitScript(o->Script);
        }
        if (!calls.empty()) {
            currentBand_ = cf;
            RegisterAggregates(session_.Script.Aggregates, *cd, *cf, calls, session_.Script.Parser, &lookup_);
        }
    }
    currentBand_ = nullptr;
}

} // namespace vantaro
