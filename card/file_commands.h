// The file commands every record reading sends.
#pragma once

#include <cstdint>

namespace webatm {

// SELECT the elementary file (hex text, "1001"): 00 A4 02 00 02 <fid>.
int32_t selectFile(const char* fileId);

// READ RECORD of the current file (hex text, "0A"): 00 B2 <nn> 04 00.
int32_t readRecord(const char* recordNo);

// SELECT the file, then READ RECORD 1 to records in order, handing the
// number of each record that came with data (a response longer than its
// status word) to store, which finds the record in RecvBuffer. A status word
// alone means the card lacks the record: nothing is stored. Gives the status
// of the first failed exchange, where the reading stops, or 0.
int32_t readRecords(const char* fileId, int records, void (*store)(int record));

// The record number n (1 to 255) as the hex text READ RECORD takes.
const char* recordNumberHex(int n);

}  // namespace webatm
