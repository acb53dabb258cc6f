#pragma once

// korv preview: writes the preview image a drawing file carries as a PNG.
//
//   korv preview DRAWING IMAGE.png
//
// A drawing that cannot be read, or that has no preview, fails with the
// file and the cause; an image that cannot be written too (nothing is left
// behind).

#include <string>

namespace CLI {
class App;
}

namespace Korv::Cli {

class PreviewCommand {
 public:
  explicit PreviewCommand(CLI::App& app);
  PreviewCommand(PreviewCommand const&) = delete;
  PreviewCommand& operator=(PreviewCommand const&) = delete;

  bool Parsed() const;
  // The exit status; throws Failure with the file and the cause.
  int Run() const;

 private:
  CLI::App* preview_;
  std::string drawing_;
  std::string image_;
};

}  // namespace Korv::Cli
