#include "book/book_error.h"

#include "platform/error.h"

namespace book {

void FailBook(const std::string& message) { throw platform::Error(kBookErrorKind, message); }

}  // namespace book
