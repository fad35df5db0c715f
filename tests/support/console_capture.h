// Test helper: catches what the code under test prints through the console
// and counts its key waits. While one is alive, key waits return at once
// (batch mode).
#pragma once

#include <cstddef>
#include <string>

#include "platform/console.h"

class console_capture {
 public:
  console_capture() {
    text_().clear();
    waits_() = 0;
    console_hooks h;
    h.text = [](const char* s, std::size_t n) { text_().append(s, n); };
    h.before_wait = [] { ++waits_(); };
    console_set_hooks(h);
    console_set_batch(true);
  }
  ~console_capture() {
    console_set_hooks(console_hooks{});
    console_set_batch(false);
  }
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

  const std::string& text() const { return text_(); }
  int waits() const { return waits_(); }
  void clear() {
    text_().clear();
    waits_() = 0;
  }

 private:
  static std::string& text_() {
    static std::string t;
    return t;
  }
  static int& waits_() {
    static int w = 0;
    return w;
  }
};
