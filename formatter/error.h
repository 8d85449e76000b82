// The formatter's failures are the tool chain's one error type; its kinds
// ("EConvertError", "EFOpenError", ...) are those the failure report names.
#pragma once

#include "platform/error.h"

namespace formatter {

using Error = platform::Error;

}  // namespace formatter
