// Collects what the code under test prints through the console.
#pragma once

#include <string>

#include "platform/console.h"

inline std::string& captured_console() {
  static std::string text;
  return text;
}

struct console_capture {
  console_capture() {
    captured_console().clear();
    console_hooks h;
    h.text = [](const char* s, std::size_t n) { captured_console().append(s, n); };
    console_set_hooks(h);
    console_set_batch(true);
  }
  ~console_capture() { console_set_hooks(console_hooks{}); }
  const std::string& text() const { return captured_console(); }
};

// Writes `text` to a file in the test's scratch directory; returns its path.
std::string scratch_file(const std::string& name, const std::string& text);
