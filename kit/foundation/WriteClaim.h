#pragma once
#include <functional>

namespace kit {

// Writers and clean-ups keep out of each other's way. A writer of files that a clean-up may
// remove (a save, layer thumbnails, temporary files) holds a WriteClaim while it writes; taking
// one waits for a clean-up step that is running, and a clean-up step runs only while no writer
// holds one. Any thread may take claims and run steps.
class WriteClaim {
 public:
  WriteClaim();
  ~WriteClaim();
  WriteClaim(const WriteClaim&) = delete;
  WriteClaim& operator=(const WriteClaim&) = delete;

  // Runs one clean-up step unless a writer holds a claim; false (and nothing run) then.
  static bool runUnlessWriting(const std::function<void()>& step);
  static bool isWriting();
};

}  // namespace kit
