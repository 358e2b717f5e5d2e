// The end-to-end tests' entry. Each of them runs korvent in a pseudo terminal; where none can be
// opened (a build chroot without /dev/pts), every test is skipped with that reason, not failed.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class PseudoTerminals : public testing::Environment {
 public:
  void SetUp() override {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      std::string reason =
          std::string("no pseudo terminal can be opened here: ") + std::strerror(errno);
      // GoogleTest counts the tests as passed when their environment skips; ctest reads this
      // mark as a skip.
      std::printf("[  SKIPPED ] %s\n", reason.c_str());
      GTEST_SKIP() << reason;
    }
    close(master);
    close(slave);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new PseudoTerminals);  // owned by GoogleTest
  return RUN_ALL_TESTS();
}
