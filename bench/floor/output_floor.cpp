// The least work a long output of a query's rows can take, as a yardstick for the program's own paths
// (bench/pairs.sh runs it beside them, whole process against whole process):
//
//   output_floor pdf  DATABASE SQLFILE OUT [ROWS_PER_PAGE]   (default 45 rows a page)
//   output_floor xlsx DATABASE SQLFILE OUT
//
// Both read every row of the statement in SQLFILE (UTF-8) through the sqlite3 C API, every value as the
// engine gives it, and write OUT; figures go to standard error.
//
// pdf counts: the rows read; each page's content stream laid out as the report's pages are (a title,
// the column headings, then per row a shading rectangle on every other row and, for each field, a move and
// a string shown in one of two fonts: one byte a character for plain ASCII, two bytes for the rest, as
// glyph numbers of a subset font would be); zlib level 1 of every page's content; the bytes written.
// Not counted: fonts (no shaping, measuring or subsetting: the character's number stands for its glyph),
// number formats beyond two decimals, breaking text, bands and scripts, the objects and cross-reference
// table of a PDF file. The file written is the compressed contents one after another, not a PDF.
//
// xlsx counts: the rows read; the worksheet's XML as the program's workbook writes it (numbers as
// values, date-times as day serials with a style, text as inline strings with XML escapes); its CRC-32
// and zlib level 1 (raw deflate, as in a zip entry); the bytes written. Not counted: the other parts of
// the package (styles, workbook, relations: a few hundred bytes), column widths, zip headers.
#include <sqlite3.h>
#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Put(std::string& out, long long n)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void PutFixed(std::string& out, double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void PutGeneral(std::string& out, double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Decodes one UTF-8 character at p (advancing p); malformed bytes come back as themselves.
char32_t NextChar(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t u = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    while (extra-- > 0 && p < end && (*p & 0xC0) == 0x80)
        u = (u << 6) | (*p++ & 0x3F);
    return u;
}

void PutPdfByte(std::string& out, unsigned char b)
{
    if (b == '(' || b == ')' || b == '\\')
        out.push_back('\\');
    out.push_back(static_cast<char>(b));
}

class Rows {
public:
    Rows(const std::string& database, const std::string& sql)
    {
        if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + database + ": " + sqlite3_errmsg(db_));
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("the statement does not prepare: ") + sqlite3_errmsg(db_));
    }
    ~Rows()
    {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    bool Next()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("reading the rows failed: ") + sqlite3_errmsg(db_));
        return false;
    }
    int Columns() const { return sqlite3_column_count(st_); }
    const char* Name(int i) const { return sqlite3_column_name(st_, i); }
    int Type(int i) const { return sqlite3_column_type(st_, i); }
    long long Int(int i) const { return sqlite3_column_int64(st_, i); }
    double Real(int i) const { return sqlite3_column_double(st_, i); }
    std::string_view Text(int i) const
    {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

class Output {
public:
    explicit Output(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
    {
        if (!file_)
            throw std::runtime_error("cannot write " + path);
    }
    ~Output()
    {
        if (file_)
            std::fclose(file_);
    }
    void Write(const unsigned char* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, file_) != size)
            throw std::runtime_error("writing the output failed");
        written_ += size;
    }
    void Close()
    {
        if (std::fclose(file_) != 0)
            throw std::runtime_error("writing the output failed");
        file_ = nullptr;
    }
    std::size_t Written() const { return written_; }

private:
    std::FILE* file_;
    std::size_t written_ = 0;
};

// ---- PDF page contents ------------------------------------------------------------------------------

// Shows one field's text at the current point: one byte a character in the ASCII font, two bytes in the
// CJK font, switching fonts only when the script changes, as the report's content does.
void ShowText(std::string& out, std::string_view text, int& font)
{
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    const int want = ascii ? 1 : 3;
    if (font != want) {
        out += want == 1 ? "/F1 61 Tf\n" : "/F3 61 Tf\n";
        font = want;
    }
    out.push_back('(');
    if (ascii) {
        for (unsigned char c : text)
            PutPdfByte(out, c);
    } else {
        auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            const char32_t u = NextChar(p, end);
            PutPdfByte(out, static_cast<unsigned char>((u >> 8) & 0xFF));
            PutPdfByte(out, static_cast<unsigned char>(u & 0xFF));
        }
    }
    out += ")Tj\n";
}

int Pdf(Rows& rows, Output& out, int rowsPerPage)
{
    const int columns = rows.Columns();
    constexpr int kLeft = 236, kTop = 390, kRowHeight = 92, kColumnWidth = 354;
    std::string page, field;
    std::vector<unsigned char> packed;
    long long count = 0, pages = 0, contentBytes = 0;
    int onPage = 0, font = 0;

    auto startPage = [&] {
        page.clear();
        page += "0.12 0 0 -0.12 0 595 cm\n0 0 0 rg\nBT\n1 0 0 -1 0 0 Tm\n3030 -281 Td\n/F3 157 Tf\n";
        font = 3;
        ShowText(page, "门诊就诊明细", font);
        page += "ET\nBT\n1 0 0 -1 0 0 Tm\n";
        Put(page, kLeft);
        page += " -";
        Put(page, kTop - kRowHeight);
        page += " Td\n";
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                Put(page, kColumnWidth);
                page += " 0 Td\n";
            }
            ShowText(page, rows.Name(c), font);
        }
        page += "ET\n";
    };
    auto finishPage = [&] {
        uLongf size = compressBound(static_cast<uLong>(page.size()));
        packed.resize(size);
        if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(page.data()),
                      static_cast<uLong>(page.size()), 1) != Z_OK)
            throw std::runtime_error("deflate failed");
        out.Write(packed.data(), size);
        contentBytes += static_cast<long long>(page.size());
        ++pages;
        onPage = 0;
    };

    while (rows.Next()) {
        if (onPage == 0)
            startPage();
        const int y = kTop + onPage * kRowHeight;
        if (onPage % 2 == 1) {
            page += "0.753 0.753 0.753 rg\n131 ";
            Put(page, y - 75);
            page += " 6762 93 re f\n0 0 0 rg\n";
        }
        page += "BT\n1 0 0 -1 0 0 Tm\n";
        Put(page, kLeft);
        page += " -";
        Put(page, y);
        page += " Td\n";
        font = 0;
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                Put(page, kColumnWidth);
                page += " 0 Td\n";
            }
            field.clear();
            switch (rows.Type(c)) {
            case SQLITE_INTEGER: Put(field, rows.Int(c)); break;
            case SQLITE_FLOAT: PutFixed(field, rows.Real(c), 2); break;
            case SQLITE_NULL: break;
            default: field = rows.Text(c);
            }
            ShowText(page, field, font);
        }
        page += "ET\n";
        ++count;
        if (++onPage == rowsPerPage)
            finishPage();
    }
    if (onPage > 0)
        finishPage();
    out.Close();
    std::fprintf(stderr, "floor pdf: %lld rows, %lld pages, %.0f bytes of content a page, %.0f compressed\n", count,
                 pages, pages ? double(contentBytes) / double(pages) : 0.0,
                 pages ? double(out.Written()) / double(pages) : 0.0);
    return 0;
}

// ---- XLSX worksheet ---------------------------------------------------------------------------------

void PutCellRef(std::string& out, int column, long long row)
{
    char letters[4];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0)
        out.push_back(letters[--n]);
    Put(out, row);
}

void PutXmlText(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
}

// "yyyy-mm-dd hh:mm:ss" (the time optional) as a spreadsheet day serial; false for other text.
bool DaySerial(std::string_view t, double& serial)
{
    auto digits = [&](std::size_t at, std::size_t n, int& v) {
        if (at + n > t.size())
            return false;
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, m, d, hh = 0, mm = 0, ss = 0;
    if ((t.size() != 10 && t.size() != 19) || t[4] != '-' || t[7] != '-' || !digits(0, 4, y) ||
        !digits(5, 2, m) || !digits(8, 2, d))
        return false;
    if (t.size() == 19 && (t[10] != ' ' || t[13] != ':' || t[16] != ':' || !digits(11, 2, hh) ||
                           !digits(14, 2, mm) || !digits(17, 2, ss)))
        return false;
    // Days from 1899-12-30 (civil-from-days arithmetic).
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468 + 25569;
    serial = double(days) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

int Xlsx(Rows& rows, Output& out)
{
    const int columns = rows.Columns();
    std::string xml;
    std::vector<unsigned char> packed(1 << 17);
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate failed");
    uLong crc = crc32(0, nullptr, 0);
    long long xmlBytes = 0;

    auto flush = [&](int mode) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size()));
        xmlBytes += static_cast<long long>(xml.size());
        z.next_in = reinterpret_cast<Bytef*>(xml.data());
        z.avail_in = static_cast<uInt>(xml.size());
        int rc;
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            rc = deflate(&z, mode);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            out.Write(packed.data(), packed.size() - z.avail_out);
        } while (z.avail_out == 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
        xml.clear();
    };

    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">";
    for (int c = 0; c < columns; ++c) {
        xml += "<c r=\"";
        PutCellRef(xml, c, 1);
        xml += "\" s=\"1\" t=\"inlineStr\"><is><t>";
        PutXmlText(xml, rows.Name(c));
        xml += "</t></is></c>";
    }
    xml += "</row>";
    long long row = 1;
    while (rows.Next()) {
        ++row;
        xml += "<row r=\"";
        Put(xml, row);
        xml += "\">";
        for (int c = 0; c < columns; ++c) {
            const int type = rows.Type(c);
            if (type == SQLITE_NULL)
                continue;
            xml += "<c r=\"";
            PutCellRef(xml, c, row);
            double serial;
            if (type == SQLITE_INTEGER) {
                xml += "\"><v>";
                Put(xml, rows.Int(c));
                xml += "</v></c>";
            } else if (type == SQLITE_FLOAT) {
                xml += "\"><v>";
                PutGeneral(xml, rows.Real(c));
                xml += "</v></c>";
            } else if (DaySerial(rows.Text(c), serial)) {
                xml += "\" s=\"2\"><v>";
                PutGeneral(xml, serial);
                xml += "</v></c>";
            } else {
                xml += "\" t=\"inlineStr\"><is><t>";
                PutXmlText(xml, rows.Text(c));
                xml += "</t></is></c>";
            }
        }
        xml += "</row>";
        if (xml.size() >= (1 << 16))
            flush(Z_NO_FLUSH);
    }
    xml += "</sheetData></worksheet>";
    flush(Z_FINISH);
    deflateEnd(&z);
    out.Close();
    std::fprintf(stderr, "floor xlsx: %lld rows, %lld bytes of sheet XML, %zu deflated, crc %08lx\n", row - 1,
                 xmlBytes, out.Written(), static_cast<unsigned long>(crc));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 5 || (mode != "pdf" && mode != "xlsx") || (mode == "xlsx" && argc != 5) || argc > 6) {
        std::fprintf(stderr, "usage: output_floor pdf DATABASE SQLFILE OUT [ROWS_PER_PAGE]\n"
                             "       output_floor xlsx DATABASE SQLFILE OUT\n");
        return 2;
    }
    try {
        std::ifstream file(argv[3], std::ios::binary);
        if (!file)
            throw std::runtime_error(std::string("cannot read ") + argv[3]);
        std::stringstream sql;
        sql << file.rdbuf();
        Rows rows(argv[2], sql.str());
        Output out(argv[4]);
        if (mode == "xlsx")
            return Xlsx(rows, out);
        const int perPage = argc == 6 ? std::atoi(argv[5]) : 45;
        if (perPage <= 0)
            throw std::runtime_error("rows a page must be a positive number");
        return Pdf(rows, out, perPage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "output_floor: %s\n", e.what());
        return 1;
    }
}
