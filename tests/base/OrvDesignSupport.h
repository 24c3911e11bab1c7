#pragma once
// What the tests of the design-time units share: finding a dialog's controls by name, comparing
// a dialog's form resource with what the form writes, and a design root with a designer.
#include "platform/designide/DesignIde.h"
#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

#include <string>

namespace designtest {

// The control of that name on the form (a failure when there is none).
template <class T>
T* Ctl(vcl::TComponent* form, const char16_t* name) {
  vcl::TComponent* found = form->FindComponent(name);
  EXPECT_NE(found, nullptr) << vcl::StringToUtf8(name);
  return vcl::As<T>(found);
}

// The text form the form writes of itself, and that of the file in the source tree.
std::string WrittenText(vcl::TComponent* form);
std::string SourceFile(const std::string& relativeName);

// Placement and caption of a control, as a dialog's layout table gives them.
struct Placement {
  const char16_t* Name;
  const char16_t* Parent;
  vcl::Integer Left, Top, Width, Height; // Width -1: a label that sizes itself
  const char16_t* Caption;
  vcl::Integer TabOrder; // -1: no windowed control
};
void ExpectPlacements(vcl::TComponent* form, std::initializer_list<Placement> placements);

// A root component in the designer, with the application's modal handler and help hook reset
// after each test.
class DesignTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  vcl::Owned<vcl::TDataModule> FRoot;
  vcl::Owned<vcl::TDesigner> FDesigner;
};

} // namespace designtest
