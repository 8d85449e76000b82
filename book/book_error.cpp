/*
 * Turns a message into a thrown BookError, so it never returns.
 */
#include "book/book_error.h"

namespace book {

void FailBook(const std::string& message) { throw BookError(message); }

}  // namespace book
