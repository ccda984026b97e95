#include "platform/PdfCanvas.h"

#include "base/Error.h"
#include "base/StringCache.h"
#include "platform/FontSubstitution.h"

#include <fontconfig/fontconfig.h>
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace vantaro {

// ---- fonts ----

// One installed font file (a face of a collection), its shaping font at design units, and what the
// document used of it.
struct PdfCanvas::Face {
    std::string file;
    int index = 0;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    int upem = 1000;
    double ascent = 0.8, descent = 0.2;  // fractions of the em
    double underlinePos = -0.1, underlineSize = 0.05, strikePos = 0.3;
    bool cff = false;
    bool bold = false, italic = false;
    int object = 0;                // the Type0 font object
    std::string resource;          // "/F1"
    std::vector<bool> used;        // glyphs drawn
    std::map<unsigned, std::u32string> unicode;  // glyph -> the characters it shows
    std::unordered_map<std::uint32_t, hb_codepoint_t> glyphs;  // character -> nominal glyph (0: none)

    ~Face() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
    }
    hb_codepoint_t Glyph(std::uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(font, cp, &g)) g = 0;
        glyphs.emplace(cp, g);
        return g;
    }
};

// A glyph run of one face, with the string operand as written into page content.
struct PdfCanvas::Shaped {
    struct Segment {
        Face* face;
        std::string operand;  // "(...)Tj" or "[...]TJ"
        double width = 0;     // in ems
        bool bold = false, italic = false;  // drawn emboldened or slanted: the face lacks the style
    };
    std::vector<Segment> segments;
    double width = 0;  // in ems
};

// The faces a Font draws with, best first: characters the first lacks come from the next that has them.
struct PdfCanvas::FontSet {
    std::vector<Face*> faces;
    std::vector<bool> syntheticBold, syntheticItalic;  // by face
    // Texts of digits and signs shaped so far; -1 once the first face is seen not to shape them to
    // their nominal glyphs and advances (see Nominal).
    int nominal = 0;
    // What such a text's characters draw: the glyph's bytes in a string operand (empty until the
    // character first comes) and its advance in ems, taken from the first face.
    struct NominalGlyph {
        std::string bytes;
        double advance = 0;
    };
    std::array<NominalGlyph, 128> nominalGlyphs;
    // A report repeats few strings often and many once; the bound only keeps a huge run from growing it.
    TStringCache<Shaped> shaped{20000};
};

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
bool MatchFamily(const std::string& family, bool bold, bool italic, bool anyFamily, Match& out) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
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

// Numbers as page content wants them: integers plain, others with at most three decimals.
void Num(std::string& s, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

void Num(std::string& s, int v) { Num(s, static_cast<long long>(v)); }

void Num(std::string& s, double v) {
    const long long k = std::llround(v * 1000);
    if (k % 1000 == 0) {
        Num(s, k / 1000);
        return;
    }
    if (k < 0) s += '-';
    const long long a = std::llabs(k);
    Num(s, a / 1000);
    s += '.';
    int frac = static_cast<int>(a % 1000);
    char d[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10)};
    int n = 3;
    while (n > 0 && d[n - 1] == '0') --n;
    s.append(d, static_cast<std::size_t>(n));
}

void ColorOperands(std::string& s, Color c) {
    const Color rgb = ResolveColor(c);
    Num(s, (rgb & 0xFF) / 255.0);
    s += ' ';
    Num(s, ((rgb >> 8) & 0xFF) / 255.0);
    s += ' ';
    Num(s, ((rgb >> 16) & 0xFF) / 255.0);
}

// Two bytes of a glyph id into a literal string; parentheses, backslash and CR escaped (a bare CR in a
// string reads as LF).
void GlyphBytes(std::string& s, unsigned gid) {
    for (unsigned char b : {static_cast<unsigned char>(gid >> 8), static_cast<unsigned char>(gid & 0xFF)}) {
        if (b == '(' || b == ')' || b == '\\') {
            s += '\\';
            s += static_cast<char>(b);
        } else if (b == '\r') {
            s += "\\r";
        } else {
            s += static_cast<char>(b);
        }
    }
}

std::u32string Utf8ToU32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > s.size()) n = s.size() - i;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

std::string Utf16Hex(const std::u32string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    auto unit = [&](unsigned u) {
        for (int sh = 12; sh >= 0; sh -= 4) out += hex[(u >> sh) & 0xF];
    };
    for (char32_t c : s) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

} // namespace

PdfCanvas::PdfCanvas(Sink sink, double unitsPerInch) : sink_(std::move(sink)), scale_(72.0 / unitsPerInch) {
    std::call_once(fcOnce, [] { FcInit(); });
    offsets_.assign(4, 0);  // 1 catalog, 2 page tree, 3 shared resources
    Out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfCanvas::~PdfCanvas() = default;

int PdfCanvas::NewObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
}

void PdfCanvas::Out(std::string_view s) {
    out_.append(s);
    written_ += s.size();
    if (out_.size() >= (1u << 18)) {
        sink_(out_);
        out_.clear();
    }
}

void PdfCanvas::BeginObject(int number) {
    offsets_[static_cast<std::size_t>(number)] = written_;
    std::string s;
    Num(s, number);
    s += " 0 obj\n";
    Out(s);
}

void PdfCanvas::BufferDeleter::operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }

void PdfCanvas::Compressor::Deleter::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

std::string_view PdfCanvas::Compressor::Compress(std::string_view data) {
    // One compressor for the document: making one allocates and clears its tables.
    if (!state) {
        state.reset(libdeflate_alloc_compressor(1));
        if (!state) throw Error("内存不足");
    }
    out.resize(libdeflate_zlib_compress_bound(state.get(), data.size()));
    out.resize(libdeflate_zlib_compress(state.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

void PdfCanvas::WriteStream(int number, std::string_view data, const std::string& extraDict, bool compress) {
    std::string_view body = compress ? compressor_.Compress(data) : data;
    BeginObject(number);
    std::string head = "<< /Length ";
    Num(head, static_cast<long long>(body.size()));
    if (compress) head += " /Filter /FlateDecode";
    head += extraDict;
    head += " >>\nstream\n";
    Out(head);
    Out(body);
    Out("\nendstream\nendobj\n");
}

PdfCanvas::Face& PdfCanvas::FaceFor(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return *it->second;
    auto f = std::make_unique<Face>();
    f->file = file;
    f->index = index;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) throw Error("无法读取字体文件 " + file);
    f->face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    f->upem = static_cast<int>(hb_face_get_upem(f->face));
    if (f->upem <= 0) f->upem = 1000;
    f->font = hb_font_create(f->face);
    hb_font_set_scale(f->font, f->upem, f->upem);
    hb_font_extents_t ext{};
    if (hb_font_get_h_extents(f->font, &ext)) {
        f->ascent = static_cast<double>(ext.ascender) / f->upem;
        f->descent = static_cast<double>(-ext.descender) / f->upem;
    }
    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v)) f->underlinePos = static_cast<double>(v) / f->upem;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v) && v > 0) f->underlineSize = static_cast<double>(v) / f->upem;
    if (hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &v)) f->strikePos = static_cast<double>(v) / f->upem;
    hb_blob_t* cff = hb_face_reference_table(f->face, HB_TAG('C', 'F', 'F', ' '));
    f->cff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    f->used.assign(hb_face_get_glyph_count(f->face), false);
    if (!f->used.empty()) f->used[0] = true;
    f->resource = "/F" + std::to_string(faces_.size() + 1);
    Face& ref = *f;
    faceOrder_.push_back(f.get());
    faces_.emplace(std::move(key), std::move(f));
    return ref;
}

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
        set->syntheticBold.push_back(font.bold && m.weight < FC_WEIGHT_DEMIBOLD);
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
    FontSet& ref = *set;
    fontSets_.emplace(std::move(key), std::move(set));
    return ref;
}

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
} // namespace

hb_buffer_t* PdfCanvas::Buffer() {
    if (!buffer_) {
        buffer_.reset(hb_buffer_create());
        if (!hb_buffer_allocation_successful(buffer_.get())) throw Error("内存不足");
    }
    return buffer_.get();
}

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
        for (char c : kNominal)
            if (face.Glyph(static_cast<unsigned char>(c)) == 0) return false;
        hb_buffer_t* buf = Buffer();
        auto nominal = [&](const std::string& s) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
            hb_buffer_guess_segment_properties(buf);
            hb_shape(face.font, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            if (n != s.size()) return false;
            for (unsigned i = 0; i < n; ++i)
                if (info[i].codepoint != face.Glyph(static_cast<unsigned char>(s[i])) || info[i].cluster != i ||
                    pos[i].x_advance != hb_font_get_glyph_h_advance(face.font, info[i].codepoint))
                    return false;
            return true;
        };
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

const PdfCanvas::Shaped& PdfCanvas::Shape(FontSet& fs, const std::string& text) {
    // A right-aligned or centred text is measured and then drawn: the second asks for the same string.
    if (last_.set == &fs && last_.text == text) return *last_.shaped;
    if (Nominal(fs, text)) {
        // What shaping gives, without shaping; kept aside rather than filling the cache with numbers.
        Face& face = *fs.faces[0];
        if (face.object == 0) face.object = NewObject();
        if (!scratch_) scratch_ = std::make_unique<Shaped>();
        Shaped& sh = *scratch_;
        sh.segments.resize(1);
        Shaped::Segment& seg = sh.segments[0];
        seg.face = &face;
        seg.operand.assign(1, '(');
        double width = 0;
        for (char c : text) {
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
        last_.Set(fs, text, &sh);
        return sh;
    }
    if (const Shaped* found = fs.shaped.Find(text)) {
        last_.Set(fs, text, found);
        return *found;
    }
    Shaped sh;
    // Split into runs of the first face that has each character, shaped one by one in the text's context.
    struct Run {
        std::size_t from, to;
        std::size_t face;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size()) n = text.size() - i;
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
    hb_buffer_t* buf = Buffer();
    double width = 0;
    for (const Run& run : runs) {
        Face& face = *fs.faces[run.face];
        if (face.object == 0) face.object = NewObject();
        const double before = width;
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.from),
                           static_cast<int>(run.to - run.from));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(face.font, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        std::string plain = "(", kerned = "[(";
        bool needKern = false;
        for (unsigned g = 0; g < count; ++g) {
            const unsigned gid = info[g].codepoint;
            if (gid < face.used.size()) face.used[gid] = true;
            if (face.unicode.find(gid) == face.unicode.end()) {
                std::size_t from = info[g].cluster, to = run.to;
                for (unsigned k = g + 1; k < count; ++k)
                    if (info[k].cluster != info[g].cluster) {
                        to = std::max<std::size_t>(from, info[k].cluster);
                        break;
                    }
                if (g > 0 && info[g - 1].cluster == info[g].cluster) to = from;
                if (to > from) face.unicode.emplace(gid, Utf8ToU32(std::string_view(text).substr(from, to - from)));
            }
            const int nominal = hb_font_get_glyph_h_advance(face.font, gid);
            GlyphBytes(plain, gid);
            GlyphBytes(kerned, gid);
            const int adjust = nominal - pos[g].x_advance;
            if (adjust != 0) {
                needKern = true;
                kerned += ")";
                Num(kerned, static_cast<long long>(std::lround(adjust * 1000.0 / face.upem)));
                kerned += "(";
            }
            width += static_cast<double>(pos[g].x_advance) / face.upem;
        }
        sh.segments.push_back({&face, needKern ? kerned + ")]TJ" : plain + ")Tj", width - before,
                               fs.syntheticBold[run.face], fs.syntheticItalic[run.face]});
    }
    sh.width = width;
    const Shaped& kept = fs.shaped.Insert(text, std::move(sh));
    last_.Set(fs, text, &kept);
    return kept;
}

int PdfCanvas::TextWidth(const std::string& text) {
    if (text.empty()) return 0;
    if (!state_.fonts) SetFont(state_.font);
    return static_cast<int>(std::lround(Shape(*state_.fonts, text).width * state_.font.PixelHeight()));
}

FontMetrics PdfCanvas::GetFontMetrics() {
    FontMetrics m;
    if (!state_.fonts) SetFont(state_.font);
    const Face& f = *state_.fonts->faces[0];
    const int px = state_.font.PixelHeight();
    m.ascent = static_cast<int>(std::lround(f.ascent * px));
    m.descent = static_cast<int>(std::lround(f.descent * px));
    m.height = m.ascent + m.descent;
    return m;
}

// ---- pages ----

void PdfCanvas::BeginPage(int width, int height) {
    if (inPage_) EndPage();
    inPage_ = true;
    pageHeight_ = height;
    // Whole points, as other writers give paper sizes; the drawing keeps its top-left corner.
    pageWidthPt_ = std::round(width * scale_);
    pageHeightPt_ = std::round(height * scale_);
    content_.clear();
    rules_.clear();
    inText_ = false;
    pdf_ = PdfState{};
    pdfStack_.clear();
    clipDepth_ = 0;
    stack_.clear();
    state_ = State{};
    SetFont(state_.font);
    // Drawing units with y downwards from the top-left corner.
    Num(content_, scale_);
    content_ += " 0 0 ";
    Num(content_, -scale_);
    content_ += " 0 ";
    Num(content_, pageHeightPt_);
    content_ += " cm\n";
}

void PdfCanvas::EndPage() {
    if (!inPage_) return;
    EndText();
    FlushRules();
    while (!pdfStack_.empty()) {
        content_ += "Q\n";
        pdfStack_.pop_back();
    }
    const int contents = NewObject();
    WriteStream(contents, content_, "");
    const int page = NewObject();
    BeginObject(page);
    std::string s = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    Num(s, pageWidthPt_);
    s += ' ';
    Num(s, pageHeightPt_);
    s += "] /Resources 3 0 R /Contents ";
    Num(s, contents);
    s += " 0 R >>\nendobj\n";
    Out(s);
    pageObjects_.push_back(page);
    content_.clear();
    rules_.clear();
    inPage_ = false;
}

void PdfCanvas::WriteFont(Face& face) {
    const int cid = NewObject(), descriptor = NewObject(), file = NewObject(), toUnicode = NewObject();
    // The subset keeps glyph ids, so the content's glyph ids are the embedded font's.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw Error("内存不足");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::size_t g = 0; g < face.used.size(); ++g)
        if (face.used[g]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t* subset = hb_subset_or_fail(face.face, input);
    hb_subset_input_destroy(input);
    if (!subset) throw Error("无法嵌入字体 " + face.file);
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    std::string fontData(data ? data : "", len);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);

    char name[128] = "";
    unsigned nameLen = sizeof name;
    hb_ot_name_get_utf8(face.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &nameLen, name);
    std::string ps;
    for (const char* p = name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-') ps += *p;
    if (ps.empty()) ps = "Font" + std::to_string(face.object);
    // Subset fonts carry a six-letter tag of their own.
    std::string tag;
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

    auto em = [&](double v) { return static_cast<long long>(std::lround(v * 1000)); };
    BeginObject(cid);
    s = std::string("<< /Type /Font /Subtype ") + (face.cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont " + base +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    Num(s, descriptor);
    s += " 0 R";
    if (!face.cff) s += " /CIDToGIDMap /Identity";
    s += " /DW 1000 /W [";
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
    WriteStream(file, fontData, face.cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(fontData.size()));

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
        "<FFFF>\nendcodespacerange\n";
    std::vector<std::pair<unsigned, std::u32string>> entries(face.unicode.begin(), face.unicode.end());
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            unsigned g = entries[k].first;
            cmap += '<';
            for (int sh = 12; sh >= 0; sh -= 4) cmap += hex[(g >> sh) & 0xF];
            cmap += "> <" + Utf16Hex(entries[k].second) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(toUnicode, cmap, "");
}

void PdfCanvas::Finish() {
    if (finished_) return;
    if (inPage_) EndPage();
    finished_ = true;
    for (Face* f : faceOrder_)
        if (f->object) WriteFont(*f);
    std::string s;
    BeginObject(3);
    s = "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
    for (Face* f : faceOrder_) {
        if (!f->object) continue;
        s += ' ' + f->resource + ' ';
        Num(s, f->object);
        s += " 0 R";
    }
    s += " >> /XObject <<";
    for (const auto& [name, obj] : images_) {
        s += " /" + name + ' ';
        Num(s, obj);
        s += " 0 R";
    }
    s += " >> >>\nendobj\n";
    Out(s);
    BeginObject(2);
    s = "<< /Type /Pages /Count ";
    Num(s, static_cast<long long>(pageObjects_.size()));
    s += " /Kids [";
    Out(s);
    s.clear();
    for (int p : pageObjects_) {
        Num(s, p);
        s += " 0 R ";
        if (s.size() > 65536) {
            Out(s);
            s.clear();
        }
    }
    s += "] >>\nendobj\n";
    Out(s);
    BeginObject(1);
    Out("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    const int info = NewObject();
    BeginObject(info);
    Out("<< /Creator (Vantaro) /Producer (Vantaro) >>\nendobj\n");
    const std::uint64_t xref = written_;
    s = "xref\n0 ";
    Num(s, static_cast<long long>(offsets_.size()));
    s += "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
        s += line;
        if (s.size() > 65536) {
            Out(s);
            s.clear();
        }
    }
    s += "trailer\n<< /Size ";
    Num(s, static_cast<long long>(offsets_.size()));
    s += " /Root 1 0 R /Info ";
    Num(s, info);
    s += " 0 R >>\nstartxref\n";
    Num(s, static_cast<long long>(xref));
    s += "\n%%EOF\n";
    Out(s);
    if (!out_.empty()) sink_(out_);
    out_.clear();
}

// ---- drawing ----

void PdfCanvas::BeginText() {
    if (inText_) return;
    content_ += "BT\n";
    inText_ = true;
    textX_ = textY_ = 0;
    // Text space is flipped back upright; the line start is then moved with Td.
    content_ += "1 0 0 -1 0 0 Tm\n";
}

void PdfCanvas::EndText() {
    if (!inText_) return;
    content_ += "ET\n";
    inText_ = false;
}

void PdfCanvas::SetFill(Color c) {
    c = ResolveColor(c);
    if (pdf_.fill == c) return;
    ColorOperands(content_, c);
    content_ += " rg\n";
    pdf_.fill = c;
}

void PdfCanvas::SetStroke(Color c) {
    c = ResolveColor(c);
    if (pdf_.stroke == c) return;
    ColorOperands(content_, c);
    content_ += " RG\n";
    pdf_.stroke = c;
}

void PdfCanvas::Push() {
    EndText();
    content_ += "q\n";
    pdfStack_.push_back(pdf_);
}

void PdfCanvas::Save() { stack_.push_back(state_), state_.clipped = false; }

void PdfCanvas::Restore() {
    if (stack_.empty()) return;
    if (state_.clipped && !pdfStack_.empty()) {
        EndText();
        // Rules collected under the clip are written under it.
        FlushRules();
        content_ += "Q\n";
        pdf_ = pdfStack_.back();
        pdfStack_.pop_back();
        --clipDepth_;
    }
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void PdfCanvas::IntersectClip(const Rect& r) {
    if (!inPage_) return;
    FlushRules();
    if (!state_.clipped) {
        Push();
        state_.clipped = true;
        ++clipDepth_;
    }
    EndText();
    Num(content_, static_cast<long long>(r.left));
    content_ += ' ';
    Num(content_, static_cast<long long>(r.top));
    content_ += ' ';
    Num(content_, static_cast<long long>(std::max(0, r.Width())));
    content_ += ' ';
    Num(content_, static_cast<long long>(std::max(0, r.Height())));
    content_ += " re W n\n";
}

void PdfCanvas::Fill(int x, int y, int w, int h, Color color) {
    if (w <= 0 || h <= 0 || !inPage_) return;
    EndText();
    SetFill(color);
    Num(content_, static_cast<long long>(x));
    content_ += ' ';
    Num(content_, static_cast<long long>(y));
    content_ += ' ';
    Num(content_, static_cast<long long>(w));
    content_ += ' ';
    Num(content_, static_cast<long long>(h));
    content_ += " re f\n";
}

PdfCanvas::Rule::Rule(Color color, bool horizontal, int across, int thickness, int from, int to)
    : line((static_cast<std::uint64_t>(color & 0xFFFFFF) << 33) | (static_cast<std::uint64_t>(horizontal) << 32) |
           (static_cast<std::uint32_t>(across) ^ 0x80000000u)),
      run((static_cast<std::uint64_t>(static_cast<std::uint32_t>(thickness)) << 32) |
          (static_cast<std::uint32_t>(from) ^ 0x80000000u)),
      to(to) {}

void PdfCanvas::SortRules() {
    // Rules arrive cell by cell: a page has a few dozen lines, and each line's runs come mostly in
    // order already. Rules are grouped by line (one pass through a small open-addressed table), the
    // groups put in order, and only each group's runs sorted, where that is needed at all.
    RuleOrder& o = ruleOrder_;
    const std::size_t n = rules_.size();
    o.groupOf.resize(n);
    o.groups.clear();
    std::size_t bits = 6;
    o.table.assign(std::size_t{1} << bits, 0);
    auto slotOf = [&](std::uint64_t line) {
        const std::size_t mask = o.table.size() - 1;
        std::size_t i = static_cast<std::size_t>((line * 0x9E3779B97F4A7C15ull) >> (64 - bits));
        while (o.table[i] != 0 && o.groups[o.table[i] - 1].line != line) i = (i + 1) & mask;
        return i;
    };
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint64_t line = rules_[r].line;
        std::size_t i = slotOf(line);
        if (o.table[i] == 0) {
            o.groups.push_back({line, 0, 0});
            o.table[i] = static_cast<std::uint32_t>(o.groups.size());
            if (o.groups.size() * 2 > o.table.size()) {
                ++bits;
                o.table.assign(std::size_t{1} << bits, 0);
                for (std::size_t g = 0; g < o.groups.size(); ++g)
                    o.table[slotOf(o.groups[g].line)] = static_cast<std::uint32_t>(g + 1);
                i = slotOf(line);
            }
        }
        const std::uint32_t g = o.table[i] - 1;
        o.groupOf[r] = g;
        ++o.groups[g].count;
    }
    o.order.resize(o.groups.size());
    for (std::size_t g = 0; g < o.groups.size(); ++g) o.order[g] = static_cast<std::uint32_t>(g);
    std::sort(o.order.begin(), o.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return o.groups[a].line < o.groups[b].line; });
    std::uint32_t start = 0;
    for (std::uint32_t g : o.order) {
        o.groups[g].next = start;
        start += o.groups[g].count;
    }
    // Grown only when a page has more rules than any before; the swap below hands back the last
    // page's room.
    if (o.sorted.size() < n) o.sorted.resize(n, rules_.front());
    for (std::size_t r = 0; r < n; ++r) o.sorted[o.groups[o.groupOf[r]].next++] = rules_[r];
    auto byRun = [](const Rule& a, const Rule& b) { return a.run < b.run; };
    auto first = o.sorted.begin();
    for (std::uint32_t g : o.order) {
        const auto last = first + static_cast<long>(o.groups[g].count);
        if (!std::is_sorted(first, last, byRun)) std::sort(first, last, byRun);
        first = last;
    }
    rules_.swap(o.sorted);
    rules_.resize(n, rules_.front());
}

void PdfCanvas::FlushRules() {
    if (rules_.empty()) return;
    EndText();
    SortRules();
    Color filled = 0xFFFFFFFF;
    for (std::size_t i = 0; i < rules_.size();) {
        const Rule& r = rules_[i];
        const int thickness = r.thickness(), from = r.from(), across = r.across();
        int to = r.to;
        std::size_t j = i + 1;
        while (j < rules_.size() && rules_[j].line == r.line && rules_[j].thickness() == thickness && rules_[j].from() <= to) {
            to = std::max(to, rules_[j].to);
            ++j;
        }
        if (r.color() != filled) {
            if (filled != 0xFFFFFFFF) content_ += "f\n";
            SetFill(r.color());
            filled = r.color();
        }
        if (r.horizontal()) {
            Num(content_, static_cast<long long>(from));
            content_ += ' ';
            Num(content_, static_cast<long long>(across));
            content_ += ' ';
            Num(content_, static_cast<long long>(to - from));
            content_ += ' ';
            Num(content_, static_cast<long long>(thickness));
        } else {
            Num(content_, static_cast<long long>(across));
            content_ += ' ';
            Num(content_, static_cast<long long>(from));
            content_ += ' ';
            Num(content_, static_cast<long long>(thickness));
            content_ += ' ';
            Num(content_, static_cast<long long>(to - from));
        }
        content_ += " re\n";
        i = j;
    }
    if (filled != 0xFFFFFFFF) content_ += "f\n";
    rules_.clear();
}

void PdfCanvas::Line(int x1, int y1, int x2, int y2) {
    if (state_.pen.style == PenStyle::Clear || !inPage_) return;
    const int w = std::max(1, state_.pen.width);
    if (x1 != x2 && y1 != y2) {
        EndText();
        SetStroke(state_.pen.color);
        if (pdf_.lineWidth != w) {
            Num(content_, static_cast<long long>(w));
            content_ += " w\n";
            pdf_.lineWidth = w;
        }
        const std::vector<int> dash = PenDashRuns(state_.pen.style);
        if (!dash.empty()) {
            // The screen's dash pattern, in pen widths as Qt scales it.
            content_ += "q [";
            static const std::vector<std::vector<int>> pen = {{6, 2}, {1, 1}, {6, 2, 1, 2}, {6, 2, 1, 2, 1, 2}};
            const auto& p = pen[static_cast<int>(state_.pen.style) - 1];
            for (int d : p) {
                Num(content_, static_cast<long long>(d * w));
                content_ += ' ';
            }
            content_ += "] 0 d ";
        }
        Num(content_, x1 + 0.5);
        content_ += ' ';
        Num(content_, y1 + 0.5);
        content_ += " m ";
        Num(content_, x2 + 0.5);
        content_ += ' ';
        Num(content_, y2 + 0.5);
        content_ += " l S\n";
        if (!dash.empty()) content_ += "Q\n";
        return;
    }
    // Horizontal and vertical lines are filled pixel runs, the end point left out, thick pens centred.
    const bool horizontal = y1 == y2;
    int a = horizontal ? x1 : y1, b = horizontal ? x2 : y2;
    if (a == b) return;
    const int from = a < b ? a : b + 1;
    const int to = a < b ? b : a + 1;
    const int across = (horizontal ? y1 : x1) - (w - 1) / 2;
    const Color color = ResolveColor(state_.pen.color);
    auto run = [&](int s, int e) {
        if (e > s) rules_.emplace_back(color, horizontal, across, w, s, e);
    };
    const std::vector<int> pattern = PenDashRuns(state_.pen.style);
    if (pattern.empty()) {
        run(from, to);
        return;
    }
    std::size_t i = 0;
    for (int pos = from; pos < to; i = (i + 1) % pattern.size()) {
        const int len = pattern[i];
        if (i % 2 == 0) run(pos, std::min(pos + len, to));
        pos += len;
    }
}

void PdfCanvas::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return;
    if (state_.brush.style != BrushStyle::Clear) Fill(r.left, r.top, r.Width(), r.Height(), state_.brush.color);
    if (state_.pen.style == PenStyle::Clear) return;
    Line(r.left, r.top, r.right, r.top);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(r.left, r.top, r.left, r.bottom);
    Line(r.right - 1, r.top, r.right - 1, r.bottom);
}

void PdfCanvas::FillRect(const Rect& r, Color color) {
    if (r.IsEmpty()) return;
    Fill(r.left, r.top, r.Width(), r.Height(), color);
}

void PdfCanvas::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    if (text.empty() || !inPage_) return;
    if (!state_.fonts) SetFont(state_.font);
    FontSet& fs = *state_.fonts;
    const Shaped& sh = Shape(fs, text);
    const int px = state_.font.PixelHeight();
    const Face& primary = *fs.faces[0];
    const double width = sh.width * px;
    const int baseline = y + static_cast<int>(std::lround(primary.ascent * px));
    const bool rotated = state_.font.angle != 0;
    // Only text that would cross its clipping rectangle is clipped.
    bool clipNeeded = false;
    if (clip) {
        const double bottom = y + (primary.ascent + primary.descent) * px;
        clipNeeded = rotated || x < clip->left || y < clip->top || x + width > clip->right || bottom > clip->bottom;
    }
    if (clipNeeded) {
        // A clip of the text's own, which leaves the page's collected rules where they are.
        Push();
        Num(content_, static_cast<long long>(clip->left));
        content_ += ' ';
        Num(content_, static_cast<long long>(clip->top));
        content_ += ' ';
        Num(content_, static_cast<long long>(std::max(0, clip->Width())));
        content_ += ' ';
        Num(content_, static_cast<long long>(std::max(0, clip->Height())));
        content_ += " re W n\n";
    }
    SetFill(state_.font.color);
    auto renderMode = [&](bool bold) {
        if (bold) {
            SetStroke(state_.font.color);
            const int lw = std::max(1, px / 60);
            if (pdf_.lineWidth != lw) {
                Num(content_, lw);
                content_ += " w\n";
                pdf_.lineWidth = lw;
            }
            if (pdf_.render != 2) content_ += "2 Tr\n", pdf_.render = 2;
        } else if (pdf_.render != 0) {
            content_ += "0 Tr\n";
            pdf_.render = 0;
        }
    };
    auto selectFont = [&](const Shaped::Segment& seg) {
        if (pdf_.font != seg.face || pdf_.fontSize != px) {
            content_ += seg.face->resource;
            content_ += ' ';
            Num(content_, px);
            content_ += " Tf\n";
            pdf_.font = seg.face;
            pdf_.fontSize = px;
        }
    };
    const bool ownMatrix = rotated || std::any_of(sh.segments.begin(), sh.segments.end(), [](const auto& g) { return g.italic; });
    if (ownMatrix) {
        // Rotation about the text's top-left corner, the baseline an ascent below it; each run placed
        // along the baseline with its own matrix, slanted where its face has no italic.
        EndText();
        content_ += "BT\n";
        const double a = state_.font.angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        const double asc = primary.ascent * px;
        double advance = 0;
        for (const Shaped::Segment& seg : sh.segments) {
            renderMode(seg.bold);
            selectFont(seg);
            const double skew = seg.italic ? 0.2 : 0.0;
            Num(content_, c);
            content_ += ' ';
            Num(content_, -s);
            content_ += ' ';
            Num(content_, -s + skew * c);
            content_ += ' ';
            Num(content_, -c - skew * s);
            content_ += ' ';
            Num(content_, x + s * asc + c * advance);
            content_ += ' ';
            Num(content_, y + c * asc - s * advance);
            content_ += " Tm\n";
            content_ += seg.operand;
            content_ += '\n';
            advance += seg.width * px;
        }
        content_ += "ET\n";
    } else {
        BeginText();
        Num(content_, x - textX_);
        content_ += ' ';
        Num(content_, textY_ - baseline);
        content_ += " Td\n";
        textX_ = x;
        textY_ = baseline;
        for (const Shaped::Segment& seg : sh.segments) {
            renderMode(seg.bold);
            selectFont(seg);
            content_ += seg.operand;
            content_ += '\n';
        }
    }
    if ((state_.font.underline || state_.font.strikeOut) && !rotated) {
        const int thick = std::max(1, static_cast<int>(std::lround(primary.underlineSize * px)));
        const int w = static_cast<int>(std::lround(width));
        if (state_.font.underline)
            Fill(x, baseline - static_cast<int>(std::lround(primary.underlinePos * px)), w, thick, state_.font.color);
        if (state_.font.strikeOut)
            Fill(x, baseline - static_cast<int>(std::lround(primary.strikePos * px)), w, thick, state_.font.color);
    }
    if (clipNeeded) {
        EndText();
        content_ += "Q\n";
        pdf_ = pdfStack_.back();
        pdfStack_.pop_back();
    }
}

void PdfCanvas::DrawImage(const Image& image, const Rect& target) {
    if (image.IsEmpty() || target.IsEmpty() || !inPage_) return;
    EndText();
    FlushRules();
    std::string rgb, alpha;
    rgb.reserve(image.pixels.size() * 3);
    bool transparent = false;
    for (std::uint32_t p : image.pixels) {
        rgb += static_cast<char>((p >> 16) & 0xFF);
        rgb += static_cast<char>((p >> 8) & 0xFF);
        rgb += static_cast<char>(p & 0xFF);
        alpha += static_cast<char>(p >> 24);
        if ((p >> 24) != 0xFF) transparent = true;
    }
    std::string dims = " /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                       std::to_string(image.height) + " /BitsPerComponent 8";
    int mask = 0;
    if (transparent) {
        mask = NewObject();
        WriteStream(mask, alpha, dims + " /ColorSpace /DeviceGray");
    }
    const int obj = NewObject();
    WriteStream(obj, rgb, dims + " /ColorSpace /DeviceRGB" + (mask ? " /SMask " + std::to_string(mask) + " 0 R" : std::string()));
    const std::string name = "Im" + std::to_string(images_.size() + 1);
    images_.emplace_back(name, obj);
    content_ += "q ";
    Num(content_, static_cast<long long>(target.Width()));
    content_ += " 0 0 ";
    Num(content_, static_cast<long long>(-target.Height()));
    content_ += ' ';
    Num(content_, static_cast<long long>(target.left));
    content_ += ' ';
    Num(content_, static_cast<long long>(target.bottom));
    content_ += " cm /" + name + " Do Q\n";
}

} // namespace vantaro
