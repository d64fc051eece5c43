// Storing, loading and deleting one coal of the catalogue (table meitan).
// Each operation opens and closes the connection itself. A false result
// means the database failed; Dbconnection::LastError() tells why.
#pragma once

#include "planner/core/mei.h"

namespace tolk {
class DbStatement;
}

namespace tolk::DaoFunction {

// Adds the coal (id 0; the new id is not read back) or overwrites row id.
// A row that no longer exists is a failure.
bool SaveMei(const Mei& coal);
// Row id in display form; an id without a row gives an empty record.
bool LoadMei(int32_t id, Mei* coal);
bool DeleteMei(int32_t id);
// The current row of a query over meitan as a record in display form (the
// price through NumToDouble); key and date are left unset.
Mei MeiFromRow(const DbStatement& st);

}  // namespace tolk::DaoFunction
