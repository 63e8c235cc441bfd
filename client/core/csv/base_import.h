#pragma once
// CQvBaseImport: the work behind the export and import objects. A table
// document is an XML item set:
//   Headers/ColumnNames/Col0..  the column names
//   DataRows/Row0../Values/Value0..  the values of each row
//   ResourceID  the file read (written by the import only)
// Empty or blank values travel in the file as "[<EMPTY VALUE>]".
//
// Failures are thrown as CGenException: 1004 for XML that does not parse,
// 16389 for a file that cannot be written.
#include "client/core/text/cbstr.h"

class CQvBaseImport {
 public:
  // Resource ids are paths in the stored form (made native here). An empty
  // resource id writes "D:\Temp\Exp.csv" (here "/Temp/Exp.csv").
  void ExportData(const CBstr& xmlData, const CBstr& resourceId);
  // The header row of the file as a table document of column names;
  // remembers the file for ImportData. False when the file cannot be read.
  bool GetColumnNames(const CBstr& resourceName, CBstr& columnsXml);
  // The rows of the remembered file, holding for each column asked for
  // the values of the header column of that name (empty values when the
  // header has no such column). An empty table when there is no file.
  CBstr ImportData(const CBstr& columnNamesXml);

 private:
  CBstr resourceName_;
};
