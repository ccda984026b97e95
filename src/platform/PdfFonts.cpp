// The PDF canvas's fonts: installed faces found through fontconfig, text shaped with HarfBuzz into
// glyph runs, and each face embedded at the end as a subset with a map back to its characters.
#include "base/Error.h"
#include "platform/FontSubstitution.h"
#include "platform/PdfCanvasDetail.h"

#include <fontconfig/fontconfig.h>
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace vantaro {

using namespace pdf;

namespace {

std::once_flag fcOnce;

bool SameFamily(FcPattern* match, const std::string& family) {
    FcChar8* s = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(s), family.c_str()) == 0) return true;
    return false;
}

struct Match {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The installed face of a family nearest to the style; empty when the family is not installed (unless any is allowed).
bool MatchFamily(const std::string& family, bool bold, bool italic, bool anyFamily, Match& out, const char* lang = nullptr) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    bool ok = anyFamily || SameFamily(match, family);
    FcChar8* file = nullptr;
    if (ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &out.slant);
        // fontconfig's own synthetic styles mark a face that lacks them as bold or oblique already.
        FcBool embolden = FcFalse;
        if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) out.weight = FC_WEIGHT_REGULAR;
        FcMatrix* matrix = nullptr;
        if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0)
            out.slant = FC_SLANT_ROMAN;
    } else {
        ok = false;
    }
    FcPatternDestroy(match);
    return ok;
}

} // namespace

// Every canvas calls this before asking fontconfig; call_once makes FcInit run a single time even
// when canvases start on several threads at once.
void pdf::InitFontconfig() {
    std::call_once(fcOnce, [] { FcInit(); });
}

void PdfCanvas::BufferDeleter::operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }

// Each file and collection index is opened once and kept in faces_, so every FontSet that names
// the face shares it. Resource names follow creation order: the first face made is /F1, the third
// /F3. Throws when the file can't be read.
PdfCanvas::Face& PdfCanvas::FaceFor(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return *it->second;
    auto f = std::make_unique<Face>();
    f->file = file;
    f->index = index;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) throw Error("无法读取字体文件 " + file);
    // The face keeps its own reference to the blob, so the local one is released straight away.
    f->face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    f->upem = static_cast<int>(hb_face_get_upem(f->face));
    // A face reporting no units per em falls back to 1000 so the divisions below never divide by
    // zero.
    if (f->upem <= 0) f->upem = 1000;
    f->font = hb_font_create(f->face);
    // At a scale of upem every advance and position HarfBuzz gives is in design units, and
    // dividing by upem gives ems: an advance of 1229 in a 2048-unit face is 0.6 em.
    hb_font_set_scale(f->font, f->upem, f->upem);
    hb_font_extents_t ext{};
    // Without horizontal extents the defaults of 0.8 and 0.2 em stay. The descender is negative
    // below the baseline, so it is negated into a positive depth.
    if (hb_font_get_h_extents(f->font, &ext)) {
        f->ascent = static_cast<double>(ext.ascender) / f->upem;
        f->descent = static_cast<double>(-ext.descender) / f->upem;
    }
    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v)) f->underlinePos = static_cast<double>(v) / f->upem;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v) && v > 0) f->underlineSize = static_cast<double>(v) / f->upem;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &v)) f->strikePos = static_cast<double>(v) / f->upem;
    // A CFF table means PostScript outlines; WriteFont then writes a CIDFontType0 with FontFile3
    // instead of a CIDFontType2 with FontFile2.
    hb_blob_t* cff = hb_face_reference_table(f->face, HB_TAG('C', 'F', 'F', ' '));
    f->cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    // One flag per glyph of the face. Glyph 0 is marked from the start, so the subset and the
    // width array always hold it, even when nothing else is drawn.
    f->used.assign(hb_face_get_glyph_count(f->face), false);
    if (!f->used.empty()) f->used[0] = true;
    f->resource = "/F" + std::to_string(faces_.size() + 1);
    Face& ref = *f;
    // faces_ is ordered by file name, so faceOrder_ is what keeps the order in which faces were
    // first asked for.
    faceOrder_.push_back(f.get());
    faces_.emplace(std::move(key), std::move(f));
    return ref;
}

// Builds the set once for each name, bold and italic triple. The families that SubstituteFamilies
// lists come first, in their order, and only those installed under that very name count. A face
// already in the set is skipped, so one face never sits twice in the list.
PdfCanvas::FontSet& PdfCanvas::Resolve(const Font& font) {
    auto key = std::make_tuple(font.name, font.bold, font.italic);
    auto it = fontSets_.find(key);
    if (it != fontSets_.end()) return *it->second;
    auto set = std::make_unique<FontSet>();
    std::vector<std::string> families = SubstituteFamilies(font.name);
    if (families.empty()) families.push_back(font.name);
    auto add = [&](const Match& m) {
        Face& f = FaceFor(m.file, m.index);
        if (std::find(set->faces.begin(), set->faces.end(), &f) != set->faces.end()) return;
        set->faces.push_back(&f);
        // Bold is drawn emboldened when the face found is lighter than demibold, for instance a
        // regular face standing in for a bold that isn't installed.
        set->syntheticBold.push_back(font.bold && m.weight < FC_WEIGHT_DEMIBOLD);
        // A roman face asked for as italic is drawn slanted; an oblique or italic face is used as
        // it is.
        set->syntheticItalic.push_back(font.italic && m.slant == FC_SLANT_ROMAN);
    };
    for (const std::string& fam : families) {
        Match m;
        if (MatchFamily(fam, font.bold, font.italic, false, m)) add(m);
    }
    if (set->faces.empty()) {
        // Nothing of the list is installed: whatever fontconfig offers for the first name.
        Match m;
        if (!MatchFamily(families[0], font.bold, font.italic, true, m)) throw Error("找不到字体 " + font.name);
        add(m);
    }
    // Characters none of these has (Chinese in the text of a Latin face, as a picture may hold) come
    // from the face fontconfig offers for Chinese.
    if (Match cjk; MatchFamily("sans-serif", font.bold, font.italic, true, cjk, "zh-cn")) add(cjk);
    // The set is owned through the unique_ptr, so this reference stays valid after the pointer
    // moves into the map.
    FontSet& ref = *set;
    fontSets_.emplace(std::move(key), std::move(set));
    return ref;
}

// Only name, bold and italic choose the set, so a change of size or colour keeps the resolved set
// and just replaces state_.font.
void PdfCanvas::SetFont(const Font& font) {
    if (!state_.fonts || font.name != state_.font.name || font.bold != state_.font.bold || font.italic != state_.font.italic)
        state_.fonts = &Resolve(font);
    state_.font = font;
}

namespace {
// Numbers, dates and times: mostly strings never seen before, and in most faces each of these
// characters is its own glyph with its own advance whatever stands beside it.
constexpr std::string_view kNominal = "0123456789.,:-/ ";
// Shaped the usual way before the face is checked: a font used for a few texts is never checked.
constexpr int kCheckAfter = 1000;

// Whether the text holds a character of a right-to-left script (Hebrew, Arabic and their neighbours).
bool HasRightToLeft(const std::string& text) {
    // Only multi-byte sequences are decoded, because ASCII holds no right-to-left character. A
    // sequence cut short at the end stops the scan, and the answer is then false.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size()) break;
        std::uint32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
            (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF))
            return true;
        i += n;
    }
    return false;
}

struct BidiRun {
    std::size_t from, to;  // bytes of the text
    bool rtl;
};

// The text's directional runs in the order they show from the left, by the Unicode bidirectional
// algorithm with the given base direction.
std::vector<BidiRun> VisualRuns(const std::string& text, bool rtl) {
    // ICU works in UTF-16, so the text is converted, and byteAt maps each unit back to its byte
    // offset. A surrogate pair gets two entries with the same offset, and the final entry gives
    // the end of a run that reaches the text's end. For "aé", byteAt is 0, 1, 3.
    std::u16string units;
    std::vector<std::size_t> byteAt;  // by UTF-16 unit, and one past the end
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size()) n = text.size() - i;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            byteAt.push_back(i);
            byteAt.push_back(i);
        } else {
            units += static_cast<char16_t>(cp);
            byteAt.push_back(i);
        }
        i += n;
    }
    byteAt.push_back(text.size());
    std::vector<BidiRun> runs;
    UErrorCode err = U_ZERO_ERROR;
    // The paragraph level is 1 for a right-to-left base and 0 for a left-to-right one. Any error
    // carried in err skips the calls after it.
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err);
    if (U_SUCCESS(err))
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                      rtl ? 1 : 0, nullptr, &err);
    const int32_t count = U_SUCCESS(err) ? ubidi_countRuns(bidi, &err) : 0;
    for (int32_t r = 0; U_SUCCESS(err) && r < count; ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection d = ubidi_getVisualRun(bidi, r, &start, &length);
        // The visual run's start and length are in UTF-16 units, and byteAt turns them into the
        // byte range that ShapeRun takes.
        runs.push_back({byteAt[static_cast<std::size_t>(start)], byteAt[static_cast<std::size_t>(start + length)],
                        d == UBIDI_RTL});
    }
    if (bidi) ubidi_close(bidi);
    // When ICU fails or the text is empty, the whole text becomes one run in the base direction.
    if (!U_SUCCESS(err) || runs.empty()) runs.assign(1, BidiRun{0, text.size(), rtl});
    return runs;
}
} // namespace

// Created on first use and reused for every string afterwards; each use clears it first. Throws
// when HarfBuzz could not allocate it.
hb_buffer_t* PdfCanvas::Buffer() {
    if (!buffer_) {
        buffer_.reset(hb_buffer_create());
        if (!hb_buffer_allocation_successful(buffer_.get())) throw Error("内存不足");
    }
    return buffer_.get();
}

// Counts the texts made only of kNominal characters and answers false for the first kCheckAfter of
// them. The next such text runs the check once: a failure leaves nominal at -1, so the answer
// stays false from then on, and a pass sets kCheckAfter + 1, so every later text of these
// characters answers true.
bool PdfCanvas::Nominal(FontSet& fs, const std::string& text) {
    if (fs.nominal < 0 || text.empty()) return false;
    for (char c : text)
        if (kNominal.find(c) == std::string_view::npos) return false;
    if (fs.nominal < kCheckAfter) {
        ++fs.nominal;
        return false;
    }
    if (fs.nominal == kCheckAfter) {
        // Every pair and triple of the characters must shape to their nominal glyphs, one per
        // character, each with its nominal advance.
        fs.nominal = -1;
        Face& face = *fs.faces[0];
        // Each of the characters needs a glyph of its own in the first face, or the operand would
        // hold glyph 0.
        for (char c : kNominal)
            if (face.Glyph(static_cast<unsigned char>(c)) == 0) return false;
        hb_buffer_t* buf = Buffer();
        auto nominal = [&](const std::string& s) {
            hb_buffer_clear_contents(buf);
            // The characters are all ASCII, so the clusters HarfBuzz gives are byte offsets equal
            // to each character's index.
            hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
            hb_buffer_guess_segment_properties(buf);
            hb_shape(face.font, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            // A ligature or a decomposition changes the glyph count, and that alone fails the
            // check.
            if (n != s.size()) return false;
            for (unsigned i = 0; i < n; ++i)
                if (info[i].codepoint != face.Glyph(static_cast<unsigned char>(s[i])) || info[i].cluster != i ||
                    pos[i].x_advance != hb_font_get_glyph_h_advance(face.font, info[i].codepoint))
                    return false;
            return true;
        };
        // With 16 characters this shapes 256 pairs and 4096 triples, once per set, stopping at the
        // first one that differs.
        for (char a : kNominal)
            for (char b : kNominal) {
                const std::string ab{a, b};
                if (!nominal(ab)) return false;
                for (char c : kNominal)
                    if (!nominal(ab + c)) return false;
            }
        fs.nominal = kCheckAfter + 1;
    }
    return true;
}

// Tried in this order: the string shaped last, then the nominal shortcut (left-to-right base
// only), then the cache for the direction, and last real shaping.
const PdfCanvas::Shaped& PdfCanvas::Shape(FontSet& fs, const std::string& text, bool rtl) {
    // A right-aligned or centred text is measured and then drawn: the second asks for the same string.
    if (last_.set == &fs && last_.rtl == rtl && last_.text == text) return *last_.shaped;
    if (!rtl && Nominal(fs, text)) {
        // What shaping gives, without shaping; kept aside rather than filling the cache with numbers.
        Face& face = *fs.faces[0];
        // The face's Type0 font object number is reserved the first time the face draws anything.
        if (face.object == 0) face.object = NewObject();
        // A single scratch Shaped is overwritten by each nominal text, so the reference returned
        // is good only until the next one; last_ points at it and is updated along with it.
        if (!scratch_) scratch_ = std::make_unique<Shaped>();
        Shaped& sh = *scratch_;
        sh.segments.resize(1);
        Shaped::Segment& seg = sh.segments[0];
        seg.face = &face;
        seg.operand.assign(1, '(');
        double width = 0;
        for (char c : text) {
            // A character's bytes and advance are worked out the first time the set meets it. That
            // same first time marks its glyph as used and gives it a ToUnicode entry, unless the
            // glyph already has one.
            FontSet::NominalGlyph& g = fs.nominalGlyphs[static_cast<unsigned char>(c)];  // ASCII, see kNominal
            if (g.bytes.empty()) {
                const hb_codepoint_t gid = face.Glyph(static_cast<unsigned char>(c));
                if (gid < face.used.size()) face.used[gid] = true;
                if (face.unicode.find(gid) == face.unicode.end()) face.unicode.emplace(gid, std::u32string(1, static_cast<char32_t>(c)));
                GlyphBytes(g.bytes, gid);
                g.advance = static_cast<double>(hb_font_get_glyph_h_advance(face.font, gid)) / face.upem;
            }
            seg.operand += g.bytes;
            width += g.advance;
        }
        seg.operand += ")Tj";
        seg.width = width;
        seg.bold = fs.syntheticBold[0];
        seg.italic = fs.syntheticItalic[0];
        sh.width = width;
        last_.Set(fs, text, rtl, &sh);
        return sh;
    }
    // Each direction has its own cache, since the same string shaped under another base direction
    // can give other runs.
    TStringCache<Shaped>& cache = rtl ? fs.shapedRtl : fs.shaped;
    if (const Shaped* found = cache.Find(text)) {
        last_.Set(fs, text, rtl, found);
        return *found;
    }
    Shaped sh;
    double width = 0;
    // Only a right-to-left base or text that holds a right-to-left character goes through the bidi
    // split; anything else is shaped as one left-to-right run.
    if (rtl || HasRightToLeft(text)) {
        // Runs of either direction in the order they show, from the left.
        for (const BidiRun& run : VisualRuns(text, rtl)) ShapeRun(fs, text, run.from, run.to, run.rtl, sh, width);
    } else {
        ShapeRun(fs, text, 0, text.size(), false, sh, width);
    }
    sh.width = width;
    // Insert returns the copy held by the cache, and last_ keeps a pointer to that copy.
    const Shaped& kept = cache.Insert(text, std::move(sh));
    last_.Set(fs, text, rtl, &kept);
    return kept;
}

// A character goes to the first face of the set that has a glyph for it. A space or no-break space
// joins the run before it, so spaces don't break runs. A character no face has goes to face 0. For
// "Total 合计" with a Latin face first and a Chinese face third, the runs are "Total " on face 0 and
// "合计" on face 2.
void PdfCanvas::ShapeRun(FontSet& fs, const std::string& text, std::size_t from, std::size_t to, bool rtl, Shaped& sh,
                         double& width) {
    // Split into runs of the first face that has each character, shaped one by one in the text's context;
    // a right-to-left run shows its last piece leftmost.
    struct Run {
        std::size_t from, to;
        std::size_t face;
    };
    std::vector<Run> runs;
    for (std::size_t i = from; i < to;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A sequence cut short by the run's end is clamped to the bytes that are left.
        if (i + n > to) n = to - i;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        std::size_t face = 0;
        const bool space = cp == ' ' || cp == 0xA0;
        if (space && !runs.empty()) {
            face = runs.back().face;
        } else {
            for (std::size_t f = 0; f < fs.faces.size(); ++f)
                if (fs.faces[f]->Glyph(cp) != 0) {
                    face = f;
                    break;
                }
        }
        if (!runs.empty() && runs.back().face == face) runs.back().to = i + n;
        else runs.push_back({i, i + n, face});
        i += n;
    }
    if (rtl) std::reverse(runs.begin(), runs.end());
    hb_buffer_t* buf = Buffer();
    std::vector<unsigned> clusters;
    for (const Run& run : runs) {
        Face& face = *fs.faces[run.face];
        if (face.object == 0) face.object = NewObject();
        const double before = width;
        hb_buffer_clear_contents(buf);
        // The whole text goes in with the run given as offset and length, so HarfBuzz sees the
        // characters around the run as context while shaping only the run's own characters.
        // Clusters stay byte offsets into the whole text.
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.from),
                           static_cast<int>(run.to - run.from));
        hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(face.font, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        // Where each cluster's characters end: at the next cluster in the text, whichever way the glyphs run.
        clusters.clear();
        // Sorted and unique cluster starts give each cluster's end whether the glyphs come in text
        // order or reversed.
        for (unsigned g = 0; g < count; ++g) clusters.push_back(info[g].cluster);
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        std::string plain = "(", kerned = "[(";
        bool needKern = false;
        for (unsigned g = 0; g < count; ++g) {
            const unsigned gid = info[g].codepoint;
            if (gid < face.used.size()) face.used[gid] = true;
            // The characters of a cluster go to its first glyph.
            if (face.unicode.find(gid) == face.unicode.end() && !(g > 0 && info[g - 1].cluster == info[g].cluster)) {
                const std::size_t start = info[g].cluster;
                const auto next = std::upper_bound(clusters.begin(), clusters.end(), info[g].cluster);
                // The last cluster ends at the run's end. An "ffi" ligature at cluster 0 followed
                // by cluster 3 maps to the three characters "ffi".
                const std::size_t end = next == clusters.end() ? run.to : *next;
                // A glyph that already has an entry keeps its first one, so a glyph that shows
                // several different strings extracts as the first it drew.
                if (end > start) face.unicode.emplace(gid, Utf8ToU32(std::string_view(text).substr(start, end - start)));
            }
            const int nominal = hb_font_get_glyph_h_advance(face.font, gid);
            GlyphBytes(plain, gid);
            GlyphBytes(kerned, gid);
            // TJ subtracts a number in thousandths of an em from the position. With a nominal
            // advance of 600 and a shaped advance of 550 in a 1000-unit face, adjust is 50 and
            // "(..)50(" pulls the next glyph 0.05 em left.
            const int adjust = nominal - pos[g].x_advance;
            if (adjust != 0) {
                needKern = true;
                kerned += ")";
                Num(kerned, static_cast<long long>(std::lround(adjust * 1000.0 / face.upem)));
                kerned += "(";
            }
            width += static_cast<double>(pos[g].x_advance) / face.upem;
        }
        // The TJ form is written only when some glyph moved from its nominal advance. The
        // segment's width is what this run added to the running width.
        sh.segments.push_back({&face, needKern ? kerned + ")]TJ" : plain + ")Tj", width - before,
                               fs.syntheticBold[run.face], fs.syntheticItalic[run.face]});
    }
}

// The width in ems times the font's pixel height, rounded. An empty string answers 0 without
// shaping or resolving a font.
int PdfCanvas::TextWidth(const std::string& text) {
    if (text.empty()) return 0;
    // Resolves the set of the current font when no SetFont has happened yet.
    if (!state_.fonts) SetFont(state_.font);
    return static_cast<int>(std::lround(Shape(*state_.fonts, text, state_.font.rightToLeft).width * state_.font.PixelHeight()));
}

FontMetrics PdfCanvas::GetFontMetrics() {
    FontMetrics m;
    if (!state_.fonts) SetFont(state_.font);
    // Ascent and descent come from the set's first face only, even when later faces draw some of
    // the characters.
    const Face& f = *state_.fonts->faces[0];
    const int px = state_.font.PixelHeight();
    m.ascent = static_cast<int>(std::lround(f.ascent * px));
    m.descent = static_cast<int>(std::lround(f.descent * px));
    m.height = m.ascent + m.descent;
    return m;
}

// Needs the glyphs and characters that shaping collected, so it runs after the drawing. It
// reserves four objects and writes the Type0 font under face.object, then its CIDFont, the
// descriptor, the subset file stream and the ToUnicode CMap.
void PdfCanvas::WriteFont(Face& face) {
    const int cid = NewObject(), descriptor = NewObject(), file = NewObject(), toUnicode = NewObject();
    // The subset keeps glyph ids, so the content's glyph ids are the embedded font's.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw Error("内存不足");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::size_t g = 0; g < face.used.size(); ++g)
        if (face.used[g]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    // With glyph ids kept, an unused glyph stays in the subset as an empty slot, so the two-byte
    // codes in the content still point at the right glyphs.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t* subset = hb_subset_or_fail(face.face, input);
    hb_subset_input_destroy(input);
    if (!subset) throw Error("无法嵌入字体 " + face.file);
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    // The bytes are copied before the blob and the subset face are released.
    std::string fontData(data ? data : "", len);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);

    char name[128] = "";
    unsigned nameLen = sizeof name;
    // nameLen goes in as the buffer's size. The name is then reduced to letters, digits and
    // hyphens, and falls back to Font plus the object number when nothing is left.
    hb_ot_name_get_utf8(face.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &nameLen, name);
    std::string ps;
    for (const char* p = name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') ps += *p;
    if (ps.empty()) ps = "Font" + std::to_string(face.object);
    // Subset fonts carry a six-letter tag of their own.
    std::string tag;
    // The tag comes from the object number through a multiplication and six base-26 digits, so a
    // given object number always gets the same letters.
    unsigned h = static_cast<unsigned>(face.object) * 2654435761u;
    for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
    const std::string base = "/" + tag + "+" + ps;

    std::string s;
    BeginObject(face.object);
    s = "<< /Type /Font /Subtype /Type0 /BaseFont " + base + " /Encoding /Identity-H /DescendantFonts [";
    Num(s, cid);
    s += " 0 R] /ToUnicode ";
    Num(s, toUnicode);
    s += " 0 R >>\nendobj\n";
    Out(s);

    // Ems to thousandths of an em, the unit of PDF glyph space: an ascent of 0.8 gives 800.
    auto em = [&](double v) { return static_cast<long long>(std::lround(v * 1000)); };
    BeginObject(cid);
    s = std::string("<< /Type /Font /Subtype ") + (face.cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont " + base +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    Num(s, descriptor);
    s += " 0 R";
    // A TrueType CIDFont maps each code to the glyph of the same id; the CFF form writes no such
    // map.
    if (!face.cff) s += " /CIDToGIDMap /Identity";
    s += " /DW 1000 /W [";
    // One width per used glyph in thousandths of an em: glyph 36 with an advance of 1229 in a
    // 2048-unit face is written "36 [600]".
    for (std::size_t g = 0; g < face.used.size(); ++g) {
        if (!face.used[g]) continue;
        Num(s, static_cast<long long>(g));
        s += " [";
        Num(s, static_cast<long long>(std::lround(hb_font_get_glyph_h_advance(face.font, static_cast<hb_codepoint_t>(g)) * 1000.0 / face.upem)));
        s += "] ";
    }
    s += "] >>\nendobj\n";
    Out(s);

    BeginObject(descriptor);
    s = "<< /Type /FontDescriptor /FontName " + base + " /Flags 4 /FontBBox [-1000 ";
    Num(s, -em(face.descent));
    s += " 2000 ";
    Num(s, em(face.ascent));
    s += "] /ItalicAngle 0 /Ascent ";
    Num(s, em(face.ascent));
    s += " /Descent ";
    Num(s, -em(face.descent));
    s += " /CapHeight ";
    Num(s, em(face.ascent));
    s += " /StemV 80 ";
    s += face.cff ? "/FontFile3 " : "/FontFile2 ";
    Num(s, file);
    s += " 0 R >>\nendobj\n";
    Out(s);
    // A TrueType file carries its length as Length1, while a CFF-based one is marked as OpenType.
    WriteStream(file, fontData, face.cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(fontData.size()));

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
        "<FFFF>\nendcodespacerange\n";
    // Entries come in glyph order from the map and go out in bfchar blocks of at most 100, so 250
    // entries give blocks of 100, 100 and 50.
    std::vector<std::pair<unsigned, std::u32string>> entries(face.unicode.begin(), face.unicode.end());
    static const char* const hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            unsigned g = entries[k].first;
            cmap += '<';
            for (int sh = 12; sh >= 0; sh -= 4) cmap += hex[(g >> sh) & 0xF];
            // The glyph id goes out as four hex digits and its characters as UTF-16 in hex, a pair
            // of surrogates for each character beyond the basic plane.
            cmap += "> <" + Utf16Hex(entries[k].second) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(toUnicode, cmap, "");
}
} // namespace vantaro
