#pragma once
#include <string>

namespace appserver {

// An answer body made while it is sent: each call appends the next piece of
// the answer to `out` and says whether more follows. The pieces are sent as
// they come, so the server holds one piece at a time, whatever the size of
// the whole answer. An exception ends the answer early: the connection is
// closed without the final chunk, so the client sees a cut answer.
class AnswerStream {
public:
    virtual ~AnswerStream() = default;
    virtual bool next(std::string& out) = 0;
};

}  // namespace appserver
