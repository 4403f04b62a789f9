// Database helpers of the data library: opening a source (file or ODBC), table existence,
// the project-file test, the re-link of a moved data file, the key test and the class count.
#pragma once

#include "kdb/kdb.h"

#include <QString>
#include <cstdint>

namespace Utilities {
// Opens a data file or an "ODBC;" source; never raises. A failure shows its box ("Open
// Database (<n>)") and gives no database (IsOpen() false); a cancelled ODBC choice is silent.
kdb::Database OpenDb(const QString& name, bool readOnly);
// True when the database file has a table of that name (trimmed, ignoring case), linked
// tables included. Errors show the "Error In TableExists" box and answer False.
bool TableExists(const QString& dbFileName, const QString& tableName);
// True when the file is a project database: it holds the tables "Config" and "FieldConfig"
// (a project never configured included). Never shows a message; writes only to finish what a
// killed writer left (its journal). Raises 3051 with the reason when the file may not be opened
// at all (unreadable, no regular file, or left unfinished where it cannot be written) and naming
// what no project holds (a trigger, a view: another program's, never run nor read), 3045
// when another program is writing it, and 3049 naming the file damaged when its pages cannot be
// read (cut short, overwritten).
bool IsProjectFile(const QString& fileName);
// Re-points a project whose data file moved into the program folder's "data" folder. A
// project without a data file yet is left alone. A failure shows its box; answers false when
// the project file itself could not be read (damaged, locked), which no later step would
// read either.
bool CheckLink(const QString& projectFile);
}

namespace dbUtilities {
// True when the table has a single-field primary key (ODBC: a single-field unique index).
bool HasPrimaryKey(const QString& source, const QString& tableName);
// The same test of a table of an open database, a linked table included (of its source, as the
// link reaches it); raises what the database raises.
bool KeyedBySingleField(const kdb::Database& db, const QString& table);
// "Unable to use table: <name> " + line break + "This table requires a single field Primary Key."
QString UnusableTableText(const QString& tableName);
// The project's link table must still be keyed as the project was made over it: raises 3265 with
// UnusableTableText of the source's table when it lost its key (a table replaced by a view, a
// dropped primary key). Its rows would otherwise come in no fixed order, and the training and
// testing rows, taken by their place, be other rows at every read.
void RequireKeyedSource(const kdb::Database& project);
// Rows of the project's "Classes" table; -1 when the file or the table is missing.
int16_t ClassCount(const QString& projectFile);
// Every field of `fields` must be a field of the project's link table (letter case aside):
// raises 3265 naming those that are not, as "The source table <tableName> no longer has the
// field [a] that this project uses." Reading a lost field would otherwise give a text in its
// place, or fail one row at a time.
void RequireSourceFields(const kdb::Database& project, const QStringList& fields, const QString& tableName);
}
