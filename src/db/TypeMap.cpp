#include "db/TypeMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace vantaro {

namespace {

// One row per native type. SQLite rows match the declared type name (the words before any "(" in
// lower case); ODBC rows match the SQL type code; PostgreSQL rows match the type OID.
struct TypeRow {
    TDriverKind Driver;
    const char* Name; // SQLite only
    int Code;         // ODBC / PostgreSQL only
    TFieldType DataType;
};

constexpr TypeRow kTypes[] = {
    // SQLite: declared types, written as the saved schemas write them (SQL Server names).
    {TDriverKind::Sqlite, "int", 0, ftInteger},
    {TDriverKind::Sqlite, "integer", 0, ftInteger},
    {TDriverKind::Sqlite, "mediumint", 0, ftInteger},
    {TDriverKind::Sqlite, "smallint", 0, ftSmallint},
    {TDriverKind::Sqlite, "tinyint", 0, ftSmallint},
    {TDriverKind::Sqlite, "bigint", 0, ftLargeint},
    {TDriverKind::Sqlite, "int8", 0, ftLargeint},
    {TDriverKind::Sqlite, "bit", 0, ftBoolean},
    {TDriverKind::Sqlite, "bool", 0, ftBoolean},
    {TDriverKind::Sqlite, "boolean", 0, ftBoolean},
    {TDriverKind::Sqlite, "real", 0, ftFloat},
    {TDriverKind::Sqlite, "float", 0, ftFloat},
    {TDriverKind::Sqlite, "double", 0, ftFloat},
    {TDriverKind::Sqlite, "double precision", 0, ftFloat},
    {TDriverKind::Sqlite, "money", 0, ftCurrency},
    {TDriverKind::Sqlite, "smallmoney", 0, ftCurrency},
    // Decimals read as floats, as the engine did with BCD mode off: the grid's float mask and
    // the reports' float format then apply to amounts.
    {TDriverKind::Sqlite, "decimal", 0, ftFloat},
    {TDriverKind::Sqlite, "numeric", 0, ftFloat},
    {TDriverKind::Sqlite, "char", 0, ftString},
    {TDriverKind::Sqlite, "nchar", 0, ftString},
    {TDriverKind::Sqlite, "character", 0, ftString},
    {TDriverKind::Sqlite, "varchar", 0, ftString},
    {TDriverKind::Sqlite, "nvarchar", 0, ftString},
    {TDriverKind::Sqlite, "varying character", 0, ftString},
    {TDriverKind::Sqlite, "text", 0, ftString},
    {TDriverKind::Sqlite, "ntext", 0, ftMemo},
    {TDriverKind::Sqlite, "clob", 0, ftMemo},
    {TDriverKind::Sqlite, "memo", 0, ftMemo},
    {TDriverKind::Sqlite, "date", 0, ftDate},
    {TDriverKind::Sqlite, "time", 0, ftTime},
    {TDriverKind::Sqlite, "datetime", 0, ftDateTime},
    {TDriverKind::Sqlite, "smalldatetime", 0, ftDateTime},
    {TDriverKind::Sqlite, "datetime2", 0, ftDateTime},
    {TDriverKind::Sqlite, "timestamp", 0, ftDateTime},
    {TDriverKind::Sqlite, "blob", 0, ftBlob},
    {TDriverKind::Sqlite, "image", 0, ftGraphic},
    {TDriverKind::Sqlite, "binary", 0, ftBytes},
    {TDriverKind::Sqlite, "varbinary", 0, ftVarBytes},
    {TDriverKind::Sqlite, "uniqueidentifier", 0, ftGuid},

    // ODBC SQL type codes (sql.h / sqlext.h).
    {TDriverKind::Odbc, nullptr, 1, ftString},        // SQL_CHAR
    {TDriverKind::Odbc, nullptr, 12, ftString},       // SQL_VARCHAR
    {TDriverKind::Odbc, nullptr, -8, ftString},       // SQL_WCHAR
    {TDriverKind::Odbc, nullptr, -9, ftString},       // SQL_WVARCHAR
    {TDriverKind::Odbc, nullptr, -1, ftMemo},         // SQL_LONGVARCHAR (text)
    {TDriverKind::Odbc, nullptr, -10, ftMemo},        // SQL_WLONGVARCHAR (ntext)
    {TDriverKind::Odbc, nullptr, 2, ftFloat},         // SQL_NUMERIC
    {TDriverKind::Odbc, nullptr, 3, ftFloat},         // SQL_DECIMAL (also money through FreeTDS)
    {TDriverKind::Odbc, nullptr, 4, ftInteger},       // SQL_INTEGER
    {TDriverKind::Odbc, nullptr, 5, ftSmallint},      // SQL_SMALLINT
    {TDriverKind::Odbc, nullptr, -6, ftSmallint},     // SQL_TINYINT
    {TDriverKind::Odbc, nullptr, -5, ftLargeint},     // SQL_BIGINT
    {TDriverKind::Odbc, nullptr, -7, ftBoolean},      // SQL_BIT
    {TDriverKind::Odbc, nullptr, 6, ftFloat},         // SQL_FLOAT
    {TDriverKind::Odbc, nullptr, 7, ftFloat},         // SQL_REAL
    {TDriverKind::Odbc, nullptr, 8, ftFloat},         // SQL_DOUBLE
    {TDriverKind::Odbc, nullptr, 9, ftDate},          // SQL_DATE (ODBC 2)
    {TDriverKind::Odbc, nullptr, 10, ftTime},         // SQL_TIME (ODBC 2)
    {TDriverKind::Odbc, nullptr, 11, ftDateTime},     // SQL_TIMESTAMP (ODBC 2)
    {TDriverKind::Odbc, nullptr, 91, ftDate},         // SQL_TYPE_DATE
    {TDriverKind::Odbc, nullptr, 92, ftTime},         // SQL_TYPE_TIME
    {TDriverKind::Odbc, nullptr, 93, ftDateTime},     // SQL_TYPE_TIMESTAMP
    {TDriverKind::Odbc, nullptr, -2, ftBytes},        // SQL_BINARY
    {TDriverKind::Odbc, nullptr, -3, ftVarBytes},     // SQL_VARBINARY
    {TDriverKind::Odbc, nullptr, -4, ftBlob},         // SQL_LONGVARBINARY (image)
    {TDriverKind::Odbc, nullptr, -11, ftGuid},        // SQL_GUID

    // PostgreSQL type OIDs (pg_type).
    {TDriverKind::Postgres, nullptr, 16, ftBoolean},  // bool
    {TDriverKind::Postgres, nullptr, 17, ftBlob},     // bytea
    {TDriverKind::Postgres, nullptr, 18, ftString},   // "char"
    {TDriverKind::Postgres, nullptr, 19, ftString},   // name
    {TDriverKind::Postgres, nullptr, 20, ftLargeint}, // int8
    {TDriverKind::Postgres, nullptr, 21, ftSmallint}, // int2
    {TDriverKind::Postgres, nullptr, 23, ftInteger},  // int4
    {TDriverKind::Postgres, nullptr, 25, ftString},   // text: sized by its longest value
    {TDriverKind::Postgres, nullptr, 26, ftInteger},  // oid
    {TDriverKind::Postgres, nullptr, 700, ftFloat},   // float4
    {TDriverKind::Postgres, nullptr, 701, ftFloat},   // float8
    {TDriverKind::Postgres, nullptr, 790, ftCurrency},// money
    {TDriverKind::Postgres, nullptr, 1042, ftString}, // bpchar
    {TDriverKind::Postgres, nullptr, 1043, ftString}, // varchar
    {TDriverKind::Postgres, nullptr, 1082, ftDate},   // date
    {TDriverKind::Postgres, nullptr, 1083, ftTime},   // time
    {TDriverKind::Postgres, nullptr, 1114, ftDateTime}, // timestamp
    {TDriverKind::Postgres, nullptr, 1184, ftDateTime}, // timestamptz
    {TDriverKind::Postgres, nullptr, 1266, ftTime},   // timetz
    {TDriverKind::Postgres, nullptr, 1700, ftFloat},  // numeric
    {TDriverKind::Postgres, nullptr, 2950, ftGuid},   // uuid

    // MySQL / MariaDB column types (mysql_com.h, enum_field_types).
    {TDriverKind::Mysql, nullptr, 0, ftFloat},        // DECIMAL (old)
    {TDriverKind::Mysql, nullptr, 1, ftSmallint},     // TINYINT
    {TDriverKind::Mysql, nullptr, 2, ftSmallint},     // SMALLINT
    {TDriverKind::Mysql, nullptr, 3, ftInteger},      // INT
    {TDriverKind::Mysql, nullptr, 4, ftFloat},        // FLOAT
    {TDriverKind::Mysql, nullptr, 5, ftFloat},        // DOUBLE
    {TDriverKind::Mysql, nullptr, 7, ftDateTime},     // TIMESTAMP
    {TDriverKind::Mysql, nullptr, 8, ftLargeint},     // BIGINT
    {TDriverKind::Mysql, nullptr, 9, ftInteger},      // MEDIUMINT
    {TDriverKind::Mysql, nullptr, 10, ftDate},        // DATE
    {TDriverKind::Mysql, nullptr, 11, ftTime},        // TIME
    {TDriverKind::Mysql, nullptr, 12, ftDateTime},    // DATETIME
    {TDriverKind::Mysql, nullptr, 13, ftSmallint},    // YEAR
    {TDriverKind::Mysql, nullptr, 14, ftDate},        // NEWDATE
    {TDriverKind::Mysql, nullptr, 15, ftString},      // VARCHAR
    {TDriverKind::Mysql, nullptr, 16, ftBoolean},     // BIT
    {TDriverKind::Mysql, nullptr, 246, ftFloat},      // NEWDECIMAL: amounts, and every SUM
    {TDriverKind::Mysql, nullptr, 247, ftString},     // ENUM
    {TDriverKind::Mysql, nullptr, 248, ftString},     // SET
    {TDriverKind::Mysql, nullptr, 249, ftBlob},       // TINYBLOB / TINYTEXT
    {TDriverKind::Mysql, nullptr, 250, ftBlob},       // MEDIUMBLOB / MEDIUMTEXT
    {TDriverKind::Mysql, nullptr, 251, ftBlob},       // LONGBLOB / LONGTEXT
    {TDriverKind::Mysql, nullptr, 252, ftBlob},       // BLOB / TEXT
    {TDriverKind::Mysql, nullptr, 253, ftString},     // VAR_STRING
    {TDriverKind::Mysql, nullptr, 254, ftString},     // CHAR
};

TFieldType FindCode(TDriverKind driver, int code)
{
    for (const TypeRow& row : kTypes)
        if (row.Driver == driver && row.Code == code)
            return row.DataType;
    return ftUnknown;
}

// SQLite's own affinity rules, for declared names the table does not list.
TFieldType SqliteAffinity(const std::string& name)
{
    if (name.find("int") != std::string::npos)
        return ftInteger;
    if (name.find("char") != std::string::npos || name.find("clob") != std::string::npos
        || name.find("text") != std::string::npos)
        return ftString;
    if (name.find("blob") != std::string::npos)
        return ftBlob;
    if (name.find("real") != std::string::npos || name.find("floa") != std::string::npos
        || name.find("doub") != std::string::npos)
        return ftFloat;
    return ftFloat; // NUMERIC affinity
}

} // namespace

TMappedType MapSqliteDeclaredType(std::string_view declared)
{
    TMappedType result;
    std::string name;
    std::size_t paren = declared.find('(');
    for (char c : declared.substr(0, paren))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Collapse blanks so "double  precision" and trailing blanks match the table.
    std::string collapsed;
    for (char c : name) {
        bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (collapsed.empty() || collapsed.back() == ' '))
            continue;
        collapsed += blank ? ' ' : c;
    }
    while (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    if (collapsed.empty())
        return result;

    result.DataType = ftUnknown;
    for (const TypeRow& row : kTypes)
        if (row.Driver == TDriverKind::Sqlite && collapsed == row.Name) {
            result.DataType = row.DataType;
            break;
        }
    if (result.DataType == ftUnknown)
        result.DataType = SqliteAffinity(collapsed);

    if (IsStringType(result.DataType) && paren != std::string_view::npos) {
        long n = std::strtol(std::string(declared.substr(paren + 1)).c_str(), nullptr, 10);
        if (n > 0 && n < (1L << 30))
            result.Size = static_cast<int>(n);
    }
    return result;
}

TFieldType MapOdbcType(int sqlType) { return FindCode(TDriverKind::Odbc, sqlType); }

TFieldType MapPostgresType(int oid) { return FindCode(TDriverKind::Postgres, oid); }

int MysqlTextSize(int code, int byteLength)
{
    if (code >= 249 && code <= 252)
        return 0;
    return byteLength > 0 ? byteLength / 4 : 0;
}

TFieldType MapMysqlType(int code, bool binary)
{
    const TFieldType t = FindCode(TDriverKind::Mysql, code);
    // TEXT is a blob type in a character set: it reads as text, sized by its longest value, as
    // PostgreSQL's text does.
    if (t == ftBlob && !binary)
        return ftString;
    if (IsStringType(t) && binary)
        return code == 254 ? ftBytes : ftVarBytes;
    return t;
}

bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd; }

bool IsDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

bool IsStringType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid; }

bool IsBlobType(TFieldType t)
{
    switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
        return true;
    default:
        return false;
    }
}

std::string_view FieldTypeName(TFieldType t)
{
    switch (t) {
    case ftString: return "ftString";
    case ftSmallint: return "ftSmallint";
    case ftInteger: return "ftInteger";
    case ftWord: return "ftWord";
    case ftBoolean: return "ftBoolean";
    case ftFloat: return "ftFloat";
    case ftCurrency: return "ftCurrency";
    case ftBCD: return "ftBCD";
    case ftDate: return "ftDate";
    case ftTime: return "ftTime";
    case ftDateTime: return "ftDateTime";
    case ftBytes: return "ftBytes";
    case ftVarBytes: return "ftVarBytes";
    case ftAutoInc: return "ftAutoInc";
    case ftBlob: return "ftBlob";
    case ftMemo: return "ftMemo";
    case ftGraphic: return "ftGraphic";
    case ftFmtMemo: return "ftFmtMemo";
    case ftParadoxOle: return "ftParadoxOle";
    case ftDBaseOle: return "ftDBaseOle";
    case ftTypedBinary: return "ftTypedBinary";
    case ftFixedChar: return "ftFixedChar";
    case ftWideString: return "ftWideString";
    case ftLargeint: return "ftLargeint";
    case ftOraBlob: return "ftOraBlob";
    case ftOraClob: return "ftOraClob";
    case ftGuid: return "ftGuid";
    case ftTimeStamp: return "ftTimeStamp";
    case ftFMTBcd: return "ftFMTBcd";
    default: return "ftUnknown";
    }
}

} // namespace vantaro
