// Each source's __RemoveAllEventHandlers names its events one by one; an
// event left out would keep a receiver's handlers after the receiver went,
// and nothing at run time would show it. So the list is checked against the
// source's declarations: every `Event<...> name;` member of each source
// header must be unhooked in that source's __RemoveAllEventHandlers, and
// nothing else.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Read(fs::path const& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Matches(std::string const& text, std::regex const& pattern) {
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// The body of the source's __RemoveAllEventHandlers; empty when absent.
std::string RemoveAllBody(std::string const& source) {
  std::size_t const start = source.find("::__RemoveAllEventHandlers(");
  if (start == std::string::npos) return {};
  std::size_t const open = source.find('{', start);
  int depth = 0;
  for (std::size_t i = open; i < source.size(); ++i) {
    if (source[i] == '{') ++depth;
    if (source[i] == '}' && --depth == 0) return source.substr(open, i - open + 1);
  }
  return {};
}

TEST(RemoveAllEventHandlers, EverySourceUnhooksEachOfItsDeclaredEvents) {
  fs::path const folder = fs::path(KORV_SOURCE_DIR) / "xrefservice" / "events";
  std::regex const declared(R"(^\s*Event<[^;]*>\s+(\w+)\s*;)", std::regex::multiline);
  std::regex const unhooked(R"((\w+)\.RemoveReceiver\(receiver\))");
  int sources = 0;
  for (auto const& entry : fs::directory_iterator(folder)) {
    fs::path const header = entry.path();
    if (header.extension() != ".h") continue;
    std::string const declarations = Read(header);
    if (declarations.find("void __RemoveAllEventHandlers(") == std::string::npos) continue;
    ++sources;
    fs::path source = header;
    source.replace_extension(".cpp");
    std::string const body = RemoveAllBody(Read(source));
    ASSERT_FALSE(body.empty()) << source << " does not define __RemoveAllEventHandlers";
    std::set<std::string> const events = Matches(declarations, declared);
    EXPECT_FALSE(events.empty()) << header;
    EXPECT_EQ(Matches(body, unhooked), events) << "the events of " << header.filename()
                                               << " and those its __RemoveAllEventHandlers unhooks";
  }
  EXPECT_GE(sources, 6) << "the sources were not found in " << folder;
}

}  // namespace
