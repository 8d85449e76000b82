// Pagiview's failures are the tool chain's one error type; its kinds
// (ErrorKind::kBadContainer, kCannotRead) are those the command-line run
// reports.
#pragma once

#include "platform/error.h"

namespace viewer {

using Error = platform::Error;
using ErrorKind = platform::ErrorKind;

}  // namespace viewer
