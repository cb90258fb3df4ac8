// Tests of the save file, whose name is fixed, each run in a fresh working
// directory of their own; the old one comes back and the fresh one goes when
// the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    char dir[] = "/tmp/brimdell-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::filesystem::path home_, dir_;
};
