// The type-code factory and registry of view classes, band kind names and stored font styles.
#include "report/engine/Views.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/ViewParts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace vantaro {

using namespace viewparts;

// Maps band kinds to display names, packs font style flags into a four-bit stored value and back,
// and creates views from a type code. Add-in classes (code 10) live in a registry keyed by
// upper-cased class name and guarded by a shared mutex. Registration takes the lock exclusively.
// Creation takes it shared only long enough to copy the factory. Each view the factory returns
// gets the next value of gObjectId.
const char* BandKindName(int kind) { return kind >= 0 && kind < kBandKindCount ? kBandNames[kind] : ""; }

int FontStyleToStored(const Font& f) {
    // A bold italic font stores 1 | 2 = 3; ApplyStoredFontStyle ignores bits above 8.
    return (f.italic ? 1 : 0) | (f.bold ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeOut ? 8 : 0);
}

void ApplyStoredFontStyle(Font& f, int stored) {
    f.italic = stored & 1;
    f.bold = stored & 2;
    f.underline = stored & 4;
    f.strikeOut = stored & 8;
}

void frRegisterObject(const std::string& className, TfrViewFactory factory) {
    std::unique_lock guard(gRegistryLock);
    // Registering the same name again, in any case, replaces the earlier factory.
    Registry()[Upper(className)] = std::move(factory);
}

std::unique_ptr<TfrView> frCreateObject(int typeCode, const std::string& className) {
    std::unique_ptr<TfrView> v;
    switch (typeCode) {
    case gtMemo: v = std::make_unique<TfrMemoView>(); break;
    case gtPicture: v = std::make_unique<TfrPictureView>(); break;
    case gtBand: v = std::make_unique<TfrBandView>(); break;
    case gtSubReport: v = std::make_unique<TfrSubReportView>(); break;
    case gtLine: v = std::make_unique<TfrLineView>(); break;
    case gtAddIn: {
        TfrViewFactory factory;
        {
            std::shared_lock guard(gRegistryLock);
            auto it = Registry().find(Upper(className));
            if (it == Registry().end()) throw ClassNotFoundError(className);
            // The factory is copied so that it runs after the shared lock is released; a factory
            // that registers a class would otherwise block on its own thread.
            factory = it->second;
        }
        v = factory();
        break;
    }
    default: throw Error("未知的报表对象类型: " + std::to_string(typeCode));
    }
    // The id is taken only after construction succeeded, so an unknown code or class consumes
    // none.
    v->ObjectId = ++gObjectId;
    return v;
}

} // namespace vantaro
