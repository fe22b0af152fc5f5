// Calling the resident database service: every operation followed by the error check and its
// retry prompt, and the DOS memory blocks the service reads and writes through.
#pragma once

#include <cstdint>
#include <string>

#include "dbmake/database_builder.hpp"

namespace kv::dbmake {

// The error check after one result code; true when the operation is to be called again.
// Sets `declined` when the user turned down the exit question after a failure.
bool error_check(DatabaseBuilder& b, int result_code);

// Runs `operation` (which returns the result code) until the error check lets it go: success,
// a failure the check ignores, or a failure the user chose to go on after.
template <class Operation>
void service_call(DatabaseBuilder& b, Operation&& operation) {
  while (error_check(b, operation())) {
  }
}

// The same for an operation the new database cannot do without (a file made or opened, a
// record read or appended, a memo copied, the new file closed): going on after its failure
// would leave data out of a result that then replaces the old database, so declining the exit
// question calls it again rather than carrying on.
template <class Operation>
void essential_call(DatabaseBuilder& b, Operation&& operation) {
  while (error_check(b, operation()) || b.declined) {
  }
}

// The message of the retry prompt for a location word and the database descriptions; `retry`
// says whether "R" is offered.
struct FailureMessage {
  std::string text;
  bool retry = false;
};
FailureMessage failure_message(const SharedBlock& shared, int location_word);

// A block of `bytes` (rounded to paragraphs); on refusal "Not enough memory to allocate buffer
// space.." and the way out without a question.
std::uint16_t allocate_block(DatabaseBuilder& b, std::size_t bytes);
// Frees a block whose segment is not 0 and sets it to 0.
void release_block(DatabaseBuilder& b, std::uint16_t& segment);

}  // namespace kv::dbmake
