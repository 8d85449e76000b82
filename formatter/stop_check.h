// How a long pass lets its run end it early (a stop signal, a worker beside
// it that failed) without knowing why: the pass calls StopIfWanted every so
// often, which throws to end it. Between two calls the pass does a bounded
// amount of work, so that a stop is noticed within milliseconds whatever the
// text's shape.
#pragma once

namespace formatter {

class StopCheck {
 public:
  virtual ~StopCheck() = default;
  // Throws the run's failure when the pass is to end; else returns at once.
  virtual void StopIfWanted() = 0;
};

}  // namespace formatter
