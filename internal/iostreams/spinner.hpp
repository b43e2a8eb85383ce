#pragma once
// The progress spinner that IOStreams::StartSpinner starts. Apart from
// iostreams.hpp, which every command includes, so that its thread and lock
// headers reach only the commands that show a spinner.

#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "internal/iostreams/iostreams.hpp"

namespace iostreams {

// Draws a frame and the message every 80 ms on its own thread until Stop,
// which clears the line and joins the thread; the destructor stops it too.
class Spinner {
 public:
  Spinner(std::ostream& out, bool enabled, std::string message);
  ~Spinner();
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  // Shows with the next frame.
  void Update(std::string message);
  // May be called more than once; a non-empty final text is written as a line.
  void Stop(std::string_view final_text = {});

 private:
  void Tick();

  std::ostream& out_;
  bool enabled_;
  std::mutex mu_;
  std::condition_variable stop_signal_;
  std::string msg_;
  bool stop_ = false;
  std::thread ticker_;
};

}  // namespace iostreams
