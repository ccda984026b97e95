// Maps the column types each driver reports onto TFieldType codes, from one table, and tells the
// defined size of a text column where the driver gives one.
#pragma once

#include "db/FieldType.h"

#include <string_view>

namespace vantaro {

enum class TDriverKind { Sqlite, Odbc, Postgres };

struct TMappedType {
    TFieldType DataType = ftUnknown;
    int Size = 0; // declared length of text columns (0 when none is declared)
};

// SQLite: the declared type text of a column ("varchar(20)", "DATETIME", "money"). An empty text
// (a computed column) gives ftUnknown: the loader then decides from the values.
TMappedType MapSqliteDeclaredType(std::string_view declared);
// ODBC: the SQL type code of the column (SQL_VARCHAR, SQL_TYPE_TIMESTAMP, ...).
TFieldType MapOdbcType(int sqlType);
// PostgreSQL: the type OID of the column.
TFieldType MapPostgresType(int oid);

} // namespace vantaro
