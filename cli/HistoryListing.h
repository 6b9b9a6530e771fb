#pragma once
#include "files/UpdateRecord.h"

#include <string>
#include <vector>

// rq880 history's two forms of the records: a table for a person (the
// texts shown printable), or one JSON array of the records as the history
// file holds them.
std::string HistoryTable(const std::vector<UpdateRecord>& records);
std::string HistoryJson(const std::vector<UpdateRecord>& records);
