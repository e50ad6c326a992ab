#pragma once
#include <istream>
#include <string>
#include <vector>

namespace appserver {

// Records of a CSV file as spreadsheets write it (RFC 4180): fields split
// at the separator, a field in double quotes may hold separators, line
// breaks and doubled quotes. The separator is the header's: ";" when the
// first line has one outside quotes (a spreadsheet under a Spanish
// regional setting), "," otherwise. A UTF-8 byte order mark is dropped.
class CsvReader {
public:
    explicit CsvReader(std::istream& in);

    // The next record into `fields`; false at the end of the file. Throws
    // std::runtime_error for a quote left open.
    bool next(std::vector<std::string>& fields);
    // The line of the file where the last record read began (from 1).
    int line() const { return recordLine_; }

private:
    int get();
    std::istream& in_;
    char separator_ = ',';
    bool first_ = true;
    int nextLine_ = 1;
    int recordLine_ = 0;
};

}  // namespace appserver
