#include "run/atomic_file.h"

#include <cstdio>
#include <cstdlib>

#include "files/output_file.h"
#include "platform/console.h"

namespace {

[[noreturn]] void cannot_write(const std::string& name, const char* kind, const std::string& why,
                               const char* after = " (the earlier file is kept)") {
  std::fflush(stdout);
  std::fprintf(stderr, "\nkorvel: cannot write the %s '%s': %s%s\n", kind, printable(name).c_str(), why.c_str(),
               after);
  std::exit(2);
}

}  // namespace

void replace_file(const std::string& name, const std::string& text, const char* kind) {
  std::string why;
  if (!replace_output_file(name, text, why)) cannot_write(name, kind, why);
}

void replace_file_unflushed(const std::string& name, const std::string& text, const char* kind) {
  std::string why;
  if (!replace_output_file(name, text, disk_flush::later, why)) cannot_write(name, kind, why);
}

void flush_file(const std::string& name, const char* kind) {
  std::string why;
  if (!flush_to_disk(name, why)) cannot_write(name, kind, why, "");
}
