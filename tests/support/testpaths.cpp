// The build's paths, given by the build as definitions of this file alone.
#include "support/testutil.h"

namespace testutil {

std::string zuvo_bin() { return ZUVO_BIN; }
std::string fixture_bin() { return ZUVO_FIXTURE_BIN; }
std::string tool(const std::string &name) { return std::string(ZUVO_TOOLS_DIR) + "/" + name; }
std::string source_dir() { return ZUVO_SOURCE_DIR; }
std::string test_tmp_dir() { return ZUVO_TEST_TMP; }

}  // namespace testutil
