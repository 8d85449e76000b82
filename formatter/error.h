// The formatter's failures are the tool chain's one error type; its kinds
// (ErrorKind::kConvertError, kFOpenError, ...) are those the failure report
// names.
#pragma once

#include "platform/error.h"

namespace formatter {

using Error = platform::Error;
using ErrorKind = platform::ErrorKind;

}  // namespace formatter
