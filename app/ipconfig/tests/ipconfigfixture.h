// A dialog under test with a clean channel IP store for channels 0 and 1.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <memory>

#include "ipconfigtest.h"
#include "ipvideoconfig.h"

namespace ipconfigtest {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QIPVideoConfig* make(bool standAlone);
  template <class T>
  T* get(const char* name) {
    return child<T>(m_dialog.get(), name);
  }
  // Selects the item of a named box whose data is value.
  void select(const char* box, unsigned value);
  // Every value of the store's IP keys back to its reading default.
  static void clearStore();

  std::unique_ptr<QIPVideoConfig> m_dialog;
};

}  // namespace ipconfigtest
