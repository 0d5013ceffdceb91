// kalvenor_lisp_worker: evaluates LISP for the desktop program over framed standard streams.
#include "lisp/worker/lisp_worker.h"
#include "platform/process/std_streams.h"

int main() {
  kv::platform::ignoreBrokenPipeSignal();
  static kv::LispWorker worker;
  return worker.run();
}
