// Which files count as the program's own traces: the column row as the first
// line and a companion that names the program, or the earlier form's first
// comment line. Anything else, or what cannot be read, does not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "stats/trace.h"
#include "stats/trace_columns.h"

namespace {

// Each recognition case is laid out as real files in a fresh temporary folder, put to
// is_quorlan_trace and removed again before the next. The companion is placed through
// trace_metadata_path, whose naming the second test pins separately.
const char* const no_file = nullptr;

struct recognition_case {
  const char* name;
  const char* csv;        // nullptr: no file; "/": a folder of that name
  const char* companion;  // nullptr: no companion
  bool is_trace;
};

// Returns void because ASSERT_NE leaves the function with a plain return; that ends only this
// helper, and the calling test runs on.
void write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

TEST(TraceRecognition, ColumnRowAndCompanionOrTheEarlierForm) {
  const std::string row = trace_column_row();
  const std::string columns = row + "\n1,1,0,445,445,445,0.5\n";
  const std::string mark = trace_metadata_mark;
  const std::string companion = mark + "  \"url\": \"t.csv\"\n}\n";
  const std::string other = "{\n  \"@context\": \"http://www.w3.org/ns/csvw\",\n  \"generator\": \"other\",\n}\n";
  const std::string cut = mark.substr(0, mark.size() - 1);
  // ",iteration" is 10 characters long, so the text resumes right after it: a row opening
  // "trial,iteration" gains one blank and is otherwise unchanged.
  const std::string blanks = "trial, iteration" + columns.substr(columns.find(",iteration") + 10);
  // The cases borrow their text through c_str(), so the strings above must stay alive and
  // unmodified while the loop runs.
  const recognition_case cases[] = {
      {"the pair", columns.c_str(), companion.c_str(), true},
      {"the column row alone", columns.c_str(), no_file, false},
      {"another program's companion", columns.c_str(), other.c_str(), false},
      {"the companion cut short", columns.c_str(), cut.c_str(), false},
      {"another CSV", "a,b\n1,2\n", companion.c_str(), false},
      {"the column row with blanks", blanks.c_str(), companion.c_str(), false},
      {"the column row without its end of line", row.c_str(), companion.c_str(), false},
      {"the earlier form", "# quorlan trace\n# instance: eil51.tsp\n", no_file, true},
      {"an empty file", "", companion.c_str(), false},
      {"no file", no_file, companion.c_str(), false},
      {"a folder", "/", companion.c_str(), false},
  };
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char folder_template[] = "/tmp/quorlan-recognition-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  int number = 0;
  for (const recognition_case& c : cases) {
    const std::string path = folder + "/case" + std::to_string(++number) + ".csv";
    if (c.csv != nullptr && std::string(c.csv) == "/")
      mkdir(path.c_str(), 0700);
    else if (c.csv != nullptr)
      write_file(path, c.csv);
    if (c.companion != nullptr) write_file(trace_metadata_path(path), c.companion);
    // EXPECT rather than ASSERT, so a mismatch still reaches the removal below and the remaining
    // cases.
    EXPECT_EQ(is_quorlan_trace(path), c.is_trace) << c.name;
    unlink(trace_metadata_path(path).c_str());
    // rmdir takes away the folder case and unlink a plain file; whichever does not apply just
    // fails. Leftovers would keep the final rmdir from succeeding.
    rmdir(path.c_str());
    unlink(path.c_str());
  }
  rmdir(folder.c_str());
}

TEST(TraceRecognition, TheCompanionIsNamedAfterTheCsv) {
  // The suffix follows the whole path, with ".csv" and any folder kept.
  EXPECT_EQ(trace_metadata_path("trace.csv"), "trace.csv-metadata.json");
  EXPECT_EQ(trace_metadata_path("runs/a.csv"), "runs/a.csv-metadata.json");
}

}  // namespace
