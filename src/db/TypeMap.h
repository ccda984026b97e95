// Maps the column types each driver reports onto TFieldType codes, from one table, and tells the
// defined size of a text column where the driver gives one.
#pragma once

#include "db/FieldType.h"

#include <string_view>

namespace vantaro {

enum class TDriverKind { Sqlite, Odbc, Postgres, Mysql };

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
// MySQL / MariaDB: the column type code of the client library (MYSQL_TYPE_*). Text and binary
// columns share the blob codes; `binary` tells them apart (the binary character set).
TFieldType MapMysqlType(int code, bool binary);
// The declared length in characters of a MySQL text column, from the byte length the client reports
// in the connection's character set (utf8mb4: 4 bytes a character); 0 for TEXT columns, which are
// sized by their longest value.
int MysqlTextSize(int code, int byteLength);

} // namespace vantaro
