// cmdSquozen: packs one file into one packed file. See packer/squozen_run.h.
#include "packer/squozen_run.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::StdoutConsole console;
  return packer::RunSqueezer(argc, argv, console);
}
