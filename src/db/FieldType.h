// Field data-type codes of the database layer. The numeric values are stored and compared by the
// grid, the report engine and the exporters, so they are fixed.
#pragma once

#include <string_view>

namespace vantaro {

enum TFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
};

// Groups used by the field accessors to decide how a stored value reads.
bool IsIntegerType(TFieldType t);   // Smallint, Integer, Word, AutoInc, Largeint
bool IsFloatType(TFieldType t);     // Float, Currency, BCD, FMTBcd
bool IsDateTimeType(TFieldType t);  // Date, Time, DateTime, TimeStamp
bool IsStringType(TFieldType t);    // String, FixedChar, WideString, Guid
bool IsBlobType(TFieldType t);      // Blob, Memo, Graphic, FmtMemo, the OLE and Ora blobs, Bytes, VarBytes, TypedBinary

// The enumerator's name ("ftString"), "ftUnknown" for codes outside the list.
std::string_view FieldTypeName(TFieldType t);

} // namespace vantaro
