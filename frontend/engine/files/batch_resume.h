// What an earlier, interrupted run of a batch left for the run that resumes it:
// the rows its table holds for the items it finished.
#pragma once

#include <map>
#include <string>

#include "files/batch_table.h"

namespace zpr {

// The rows that the files of `table` (BatchData.txt and, when the table has
// one, BatchData.csv) hold for the items `names` (index -> the name the row
// starts with, the test file's name without ".tst"), as they were written. An
// item is left out unless both files hold its row; a file that is missing or
// not such a table holds none.
std::map<int, BatchTable::RowTexts> EarlierRows(const BatchTable& table, const std::map<int, std::string>& names);

}  // namespace zpr
